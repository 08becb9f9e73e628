/* The print dialog's extension (PDE) plug-in interface: what a print dialog
 * and a pane plug-in agree on. The plug-in's factory makes an IUnknown
 * instance; asked for kPDE_InterfaceIDStr it hands out an object whose first
 * word points to the ten-slot function table below. */
#ifndef PLATFORM_PDE_INTERFACE_H
#define PLATFORM_PDE_INTERFACE_H

#include <platform/print_session.h>
#include <platform/toolbox.h>

PLATFORM_EXTERN_C_BEGIN

/* The dialog-extension plug-in type and the PDE interface. */
#define kPDE_PlugInTypeIDStr "BDB091F4-E57F-11D3-B5CC-0050E4603277"
#define kPDE_InterfaceIDStr "A996FD7E-B738-11D3-8519-0050E4603277"

/* The creator code every pane hands back from Prologue: 'pde '. */
enum { kPDE_Creator = PLATFORM_FOURCC('p', 'd', 'e', ' ') };

typedef struct OpaquePMPDEContext* PMPDEContext;
typedef void* PMPDERef;
typedef UInt32 PMPDEFlags;

typedef struct {
    UInt32 buildVersionMajor;
    UInt32 buildVersionMinor;
    UInt32 baseVersionMajor;
    UInt32 baseVersionMinor;
} PMPlugInAPIVersion;

typedef struct PMPlugInHeader PMPlugInHeader;
typedef struct {
    const PMPlugInHeader* vtable;
} PMPlugInHeaderInterface;

struct PMPlugInHeader {
    /* One reference more to the instance; noErr. */
    OSStatus (*Retain)(PMPlugInHeaderInterface* obj);
    /* One reference less; the last frees the instance. noErr. */
    OSStatus (*Release)(PMPlugInHeaderInterface** objPtr);
    /* The interface version the pane was built for; noErr. */
    OSStatus (*GetAPIVersion)(PMPlugInHeaderInterface* obj, PMPlugInAPIVersion* versionPtr);
};

/* In each slot, a status other than noErr is the pane's failure, which the
 * dialog reports. */
/* The pane's own context, its creator (kPDE_Creator), kind, title and
 * largest size; a failure keeps the pane out of the dialog. */
typedef OSStatus (*PDEPrologueProcPtr)(PMPDEContext* context, OSType* creator,
                                       CFStringRef* paneKind, CFStringRef* title, UInt32* maxH,
                                       UInt32* maxV);
/* Builds the pane's controls inside parentUserPane from the session's
 * tickets; a failure keeps the pane out of the dialog. */
typedef OSStatus (*PDEInitializeProcPtr)(PMPDEContext context, PMPDEFlags* flags, PMPDERef ref,
                                         ControlRef parentUserPane, PMPrintSession printSession);
/* The pane from the tickets (reinitializePlugin true) or the tickets from
 * the pane (false); a failure of the latter stops the print. */
typedef OSStatus (*PDESyncProcPtr)(PMPDEContext context, PMPrintSession printSession,
                                   Boolean reinitializePlugin);
/* Titles and values of the pane's settings, two arrays of one length
 * handed to the dialog, which releases them. */
typedef OSStatus (*PDEGetSummaryTextProcPtr)(PMPDEContext context, CFArrayRef* titleArray,
                                             CFArrayRef* summaryArray);
/* The pane is about to show. */
typedef OSStatus (*PDEOpenProcPtr)(PMPDEContext context);
/* The pane is about to hide. */
typedef OSStatus (*PDECloseProcPtr)(PMPDEContext context);
/* Frees the pane's context; status says how the dialog ended. */
typedef OSStatus (*PDETerminateProcPtr)(PMPDEContext context, OSStatus status);

/* The ten slots, in this order. */
typedef struct {
    PMPlugInHeader plugInHeader;
    PDEPrologueProcPtr Prologue;
    PDEInitializeProcPtr Initialize;
    PDESyncProcPtr Sync;
    PDEGetSummaryTextProcPtr GetSummaryText;
    PDEOpenProcPtr Open;
    PDECloseProcPtr Close;
    PDETerminateProcPtr Terminate;
} PlugInIntfVTable;

typedef struct {
    const PlugInIntfVTable* vtable;
} PlugInIntf;

/* ---- Why a choice is disabled ------------------------------------------
 * Asked for kPDE_ReasonsInterfaceIDStr, a pane's plug-in instance hands out
 * an object whose first word points to a PDEReasonsVTable; a plug-in that
 * does not offer it answers E_NOINTERFACE. The dialog uses it to show which
 * PPD keyword each control stands for and why a control or item is
 * disabled. The pane context is the one Prologue made. */
#define kPDE_ReasonsInterfaceIDStr "FA6EDAE1-5AFF-4135-9D8D-2F7ED46CC560"

/* Keys of one reason, a dictionary of strings and numbers. Every reason has
 * the first three; the rest as their comments say. */
/* the disabled control's PPD keyword */
#define kPDEReasonKeywordKey CFSTR("Keyword")
/* number: the position of the option ruled out (from 0), -1 for every option */
#define kPDEReasonPositionKey CFSTR("Position")
/* what holds the state behind it: "pane" (a control of this pane),
 * "other-pane" (what another pane stored), "assumed" (the value assumed for a
 * pane that stored nothing), "dialog" (paper, duplex, collation, feed),
 * "equipment", "choices" (fewer than two items left) */
#define kPDEReasonSourceKey CFSTR("Source")
/* the option ruled out, when one is */
#define kPDEReasonOptionKey CFSTR("Option")
/* number: the rule (from 0) in the PPD's list of constraints; absent for
 * "choices" and for equipment whose rule is unknown */
#define kPDEReasonRuleKey CFSTR("Rule")
/* the rule as a PPD line */
#define kPDEReasonRuleTextKey CFSTR("RuleText")
/* the file that holds the rule */
#define kPDEReasonFileKey CFSTR("File")
/* number: its line, from 1 */
#define kPDEReasonLineKey CFSTR("Line")
/* the rule's first keyword */
#define kPDEReasonConstrainingKeywordKey CFSTR("ConstrainingKeyword")
/* the option it holds */
#define kPDEReasonConstrainingOptionKey CFSTR("ConstrainingOption")
/* the option the rule names for it; "" when any option but its default holds */
#define kPDEReasonRuleOptionKey CFSTR("RuleOption")
/* the constraining keyword's default, "" when none */
#define kPDEReasonDefaultOptionKey CFSTR("DefaultOption")
/* "assumed" only: "default", or "last" when the last option available
 * was assumed */
#define kPDEReasonAssumedKey CFSTR("Assumed")

typedef OSStatus (*PDECopyControlKeywordsProcPtr)(PMPDEContext context, ControlRef control,
                                                  CFStringRef* keyword, CFArrayRef* options);
typedef OSStatus (*PDECopyReasonsProcPtr)(PMPDEContext context, ControlRef control,
                                          CFArrayRef* reasons);

typedef struct {
    PMPlugInHeader plugInHeader;
    /* The PPD keyword the pane's control shows, and the option keyword of
     * each of its positions (a popup's items in order; a checkbox's off and
     * on). noErr, errUnknownControl for a control the pane did not place,
     * kPDEErr... (-9530) for a null context; the caller releases both. */
    PDECopyControlKeywordsProcPtr CopyControlKeywords;
    /* Why the control, or one of its options, is disabled after the last
     * update pass: an array of reasons in the order the pass found them, for
     * every control of the pane when control is null. noErr and an empty
     * array when nothing is disabled; errUnknownControl for a control the
     * pane did not place, -9530 for a null context, or the failure to open
     * the PPD. The caller releases the array. */
    PDECopyReasonsProcPtr CopyReasons;
} PDEReasonsVTable;

typedef struct {
    const PDEReasonsVTable* vtable;
} PDEReasonsIntf;

/* The factory every pane plug-in exports under this name: a new instance
 * for typeID (the dialog-extension type), NULL for any other type. */
typedef void* (*PDEPluginFactoryProcPtr)(CFAllocatorRef allocator, CFUUIDRef typeID);

PLATFORM_EXTERN_C_END

#endif
