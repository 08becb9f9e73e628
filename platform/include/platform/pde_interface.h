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

/* The factory every pane plug-in exports under this name: a new instance
 * for typeID (the dialog-extension type), NULL for any other type. */
typedef void* (*PDEPluginFactoryProcPtr)(CFAllocatorRef allocator, CFUUIDRef typeID);

PLATFORM_EXTERN_C_END

#endif
