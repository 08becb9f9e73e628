// The pane context: one per pane instance, handed to the dialog as the PDE
// context and passed back to every entry point.
#ifndef PDE_CONTEXT_H
#define PDE_CONTEXT_H

#include <pde/control_table.h>
#include <pde/key_tables.h>
#include <platform/pde_interface.h>

PLATFORM_EXTERN_C_BEGIN

// Statuses of the panes' own, as <pane_facts/press.h> tells them to the
// programs around the panes.
enum {
    // A null context or session, no memory for a context, no constraint list.
    kPDEErrNoContext = pane_facts::kPaneErrNoContext,
    kPDEErrNoMemory = pane_facts::kPaneErrNoMemory,
    // A ticket missing from the session, or a PPD of another model.
    kPDEErrNotSupported = pane_facts::kPaneErrNotSupported,
    // No paper named by the tickets.
    kPDEErrNoPaper = pane_facts::kPaneErrNoPaper,
    kPDEErrEventNotHandled = pane_facts::kPaneErrEventNotHandled
};

typedef struct {
    UInt32 reserved;
} MyCustomContextBlock;

struct PDEConstraintIndex; // the update pass's rule index, built once per context
struct PDEReasonLog;       // why the last update pass disabled what it did
struct PDEPaperRules;      // the rules that mark options on a paper, built once per context

typedef struct {
    CFBundleRef bundle;          // not owned
    CFStringRef title;           // owned
    PMPrintSession printSession; // not owned
    PMTicketRef settingsTicket;  // not owned
    PDECTRLTBL* ctrlTable;       // owned
    SInt32 ctrlCount;
    PDECTRLTBL* otherCtrlTable; // owned; its rows are laid out as control_table.h says
    SInt32 otherCtrlCount;
    UIConstraintList* constraints;       // owned
    WindowRef window;                    // not owned
    ControlRef userPane;                 // not owned
    ControlRef printButton;              // not owned
    MyCustomContextBlock* customContext; // owned
    // Derived from constraints by the update pass; owned, freed with the
    // context. Holds nothing the rules do not already say.
    struct PDEConstraintIndex* constraintIndex;
    // Written by every update pass; owned, freed with the context.
    struct PDEReasonLog* reasons;
    // Derived from constraints when the paper is first looked up; owned,
    // freed with the context.
    struct PDEPaperRules* paperRules;
    // Set by whatever changes the rows' options, their states or defaults
    // outside an update pass (Common_NoteRowsChanged); the next pass works
    // every row out afresh and clears it.
    Boolean rowsChanged;
} MyContextBlock;

typedef enum { kQZUpdateControlsOnly = 0, kQZUpdateFromTicket = 1 } QZUpdateFlag;

// ---- Per-pane hooks ----

// A new custom record with its word 0; null when memory runs out, which the
// context bears without it.
MyCustomContextBlock* MyCreateCustomContext();
// Frees a record of MyCreateCustomContext; null is fine.
void MyReleaseCustomContext(MyCustomContextBlock* record);
// Common_EmbedControls with the pane's own key table, whatever keyTable says;
// its status.
OSStatus MyEmbedControls(MyContextBlock* context, ControlRef paneControl, WindowRef nibWindow,
                         const KEYTABLE_PPD* keyTable, PPDContextViel* ppd);
// Common_SetDefaultValues; its status.
OSStatus MySetDefaultValues(MyContextBlock* context, PMPrintSession session);
// Common_CreateSummaryText with the pane's own key table; its status.
OSStatus MyCreateSummaryText(MyContextBlock* context, CFMutableArrayRef titles,
                             CFMutableArrayRef summaries);
// A full update pass (kQZUpdateFromTicket); its status.
OSStatus MyOpen(MyContextBlock* context);
// Does nothing; noErr.
OSStatus MyClose(MyContextBlock* context);
// Frees the context with everything it owns; noErr, whatever status says.
OSStatus MyTerminate(MyContextBlock* context, OSStatus status);
// The print hook: noErr lets the Print click through, any other status holds
// it back. Every pane lets it through.
OSStatus MyPrint(MyContextBlock* context);
// Common_UpdateControls with the same flag; its status.
OSStatus MyUpdateControls(MyContextBlock* context, QZUpdateFlag flag);
// Loads the pane from the PPD dictionary, then runs a full update pass when
// the load succeeded; the status of the load (the pass's is not looked at).
OSStatus MySyncPaneFromTicket(MyContextBlock* context, CFMutableDictionaryRef ppdDict);
// Runs a full update pass, then saves the pane into the PPD dictionary; the
// status of the save (the pass's is not looked at).
OSStatus MySyncTicketFromPane(MyContextBlock* context, CFMutableDictionaryRef ppdDict);

// ---- Context ----

// The rows' options, their states or defaults were changed outside an update
// pass: marks the context so that the next pass works every row out afresh.
// Cannot fail; a null context is fine.
inline void Common_NoteRowsChanged(MyContextBlock* context) {
    if (context) context->rowsChanged = true;
}

// noErr and *context a new, zeroed context with its bundle and custom
// record; kPDEErrNoContext when memory runs out (*context is then null).
SInt16 Common_CreateMyContext(MyContextBlock** context);
// Frees the context and everything it owns; a null context is fine.
void Common_TerminateMyContext(MyContextBlock* context);

PLATFORM_EXTERN_C_END

#endif
