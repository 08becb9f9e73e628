// The per-pane hooks that the entry points call: they reach the common code
// through these, which add the pane's own key table where it is needed. The
// two hooks that the event handlers call live elsewhere: the update hook
// with the update pass, the print hook in ui/print_hook.cpp.
#include <pde/constraints.h>
#include <pde/option_model.h>
#include <pde/pane_ui.h>
#include <pde/ticket_sync.h>

#include <cstdlib>

MyCustomContextBlock* MyCreateCustomContext() {
    MyCustomContextBlock* record =
        static_cast<MyCustomContextBlock*>(std::malloc(sizeof(MyCustomContextBlock)));
    if (record != nullptr) record->reserved = 0;
    return record;
}

void MyReleaseCustomContext(MyCustomContextBlock* record) {
    std::free(record);
}

OSStatus MyEmbedControls(MyContextBlock* context, ControlRef paneControl, WindowRef nibWindow,
                         const KEYTABLE_PPD* keyTable, PPDContextViel* ppd) {
    (void)keyTable; // the pane only ever places its own keywords
    return Common_EmbedControls(context, paneControl, nibWindow, kCurrentPPDKeyTable, ppd);
}

OSStatus MySetDefaultValues(MyContextBlock* context, PMPrintSession session) {
    return Common_SetDefaultValues(context, session);
}

OSStatus MyCreateSummaryText(MyContextBlock* context, CFMutableArrayRef titles,
                             CFMutableArrayRef summaries) {
    return Common_CreateSummaryText(context, titles, summaries, kCurrentPPDKeyTable);
}

OSStatus MyOpen(MyContextBlock* context) {
    return Common_UpdateControls(context, kQZUpdateFromTicket);
}

OSStatus MyClose(MyContextBlock* context) {
    (void)context;
    return noErr;
}

OSStatus MyTerminate(MyContextBlock* context, OSStatus status) {
    (void)status;
    Common_TerminateMyContext(context);
    return noErr;
}

OSStatus MySyncPaneFromTicket(MyContextBlock* context, CFMutableDictionaryRef ppdDict) {
    OSStatus status = Common_LoadTicketSettings(context, ppdDict, kCurrentPPDKeyTable);
    if (status == noErr) (void)Common_UpdateControls(context, kQZUpdateFromTicket);
    return status;
}

OSStatus MySyncTicketFromPane(MyContextBlock* context, CFMutableDictionaryRef ppdDict) {
    // What is saved must have passed the constraints first.
    (void)Common_UpdateControls(context, kQZUpdateFromTicket);
    return Common_SaveUISettings(context, ppdDict);
}
