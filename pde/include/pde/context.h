/* The pane context: one per pane instance, handed to the dialog as the PDE
 * context and passed back to every entry point. */
#ifndef PDE_CONTEXT_H
#define PDE_CONTEXT_H

#include <pde/control_table.h>
#include <pde/key_tables.h>
#include <platform/pde_interface.h>

PLATFORM_EXTERN_C_BEGIN

/* Statuses of the panes' own. */
enum {
    kPDEErrNoContext =
        -9530, /* null context or session, no memory for a context, no constraint list */
    kPDEErrNoMemory = -108,
    kPDEErrNotSupported = -30891, /* a ticket missing from the session, or a PPD of another model */
    kPDEErrNoPaper = -9589,
    kPDEErrEventNotHandled = -9874
};

typedef struct {
    UInt32 reserved;
} MyCustomContextBlock;

struct PDEConstraintIndex; /* the update pass's rule index, built once per context */

typedef struct {
    CFBundleRef bundle;          /* not owned */
    CFStringRef title;           /* owned */
    PMPrintSession printSession; /* not owned */
    PMTicketRef settingsTicket;  /* not owned */
    PDECTRLTBL* ctrlTable;       /* owned */
    SInt32 ctrlCount;
    PDECTRLTBL* otherCtrlTable; /* owned */
    SInt32 otherCtrlCount;
    UIConstraintList* constraints;       /* owned */
    WindowRef window;                    /* not owned */
    ControlRef userPane;                 /* not owned */
    ControlRef printButton;              /* not owned */
    MyCustomContextBlock* customContext; /* owned */
    /* Derived from constraints by the update pass; owned, freed with the
     * context. Holds nothing the rules do not already say. */
    struct PDEConstraintIndex* constraintIndex;
} MyContextBlock;

typedef enum { kQZUpdateControlsOnly = 0, kQZUpdateFromTicket = 1 } QZUpdateFlag;

/* ---- Per-pane hooks ---- */
MyCustomContextBlock* MyCreateCustomContext(void);
void MyReleaseCustomContext(MyCustomContextBlock* record);
OSStatus MyEmbedControls(MyContextBlock* context, ControlRef paneControl, WindowRef nibWindow,
                         const KEYTABLE_PPD* keyTable, PPDContextViel* ppd);
OSStatus MySetDefaultValues(MyContextBlock* context, PMPrintSession session);
OSStatus MyCreateSummaryText(MyContextBlock* context, CFMutableArrayRef titles,
                             CFMutableArrayRef summaries);
OSStatus MyOpen(MyContextBlock* context);
OSStatus MyClose(MyContextBlock* context);
OSStatus MyTerminate(MyContextBlock* context, OSStatus status);
OSStatus MyPrint(MyContextBlock* context);
OSStatus MyUpdateControls(MyContextBlock* context, QZUpdateFlag flag);
OSStatus MySyncPaneFromTicket(MyContextBlock* context, CFMutableDictionaryRef ppdDict);
OSStatus MySyncTicketFromPane(MyContextBlock* context, CFMutableDictionaryRef ppdDict);

/* ---- Context ---- */
SInt16 Common_CreateMyContext(MyContextBlock** context);
void Common_TerminateMyContext(MyContextBlock* context);

PLATFORM_EXTERN_C_END

#endif
