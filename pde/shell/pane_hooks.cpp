// Placeholder until the real implementation lands.
#include <pde/context.h>

MyCustomContextBlock* MyCreateCustomContext(void) {
    return nullptr;
}

void MyReleaseCustomContext(MyCustomContextBlock* record) {
    (void)record;
}

OSStatus MyEmbedControls(MyContextBlock* context, ControlRef paneControl, WindowRef nibWindow, const KEYTABLE_PPD* keyTable, PPDContextViel* ppd) {
    (void)context;
    (void)paneControl;
    (void)nibWindow;
    (void)keyTable;
    (void)ppd;
    return 0;
}

OSStatus MySetDefaultValues(MyContextBlock* context, PMPrintSession session) {
    (void)context;
    (void)session;
    return 0;
}

OSStatus MyCreateSummaryText(MyContextBlock* context, CFMutableArrayRef titles, CFMutableArrayRef summaries) {
    (void)context;
    (void)titles;
    (void)summaries;
    return 0;
}

OSStatus MyOpen(MyContextBlock* context) {
    (void)context;
    return 0;
}

OSStatus MyClose(MyContextBlock* context) {
    (void)context;
    return 0;
}

OSStatus MyTerminate(MyContextBlock* context, OSStatus status) {
    (void)context;
    (void)status;
    return 0;
}

OSStatus MyPrint(MyContextBlock* context) {
    (void)context;
    return 0;
}

OSStatus MyUpdateControls(MyContextBlock* context, QZUpdateFlag flag) {
    (void)context;
    (void)flag;
    return 0;
}

OSStatus MySyncPaneFromTicket(MyContextBlock* context, CFMutableDictionaryRef ppdDict) {
    (void)context;
    (void)ppdDict;
    return 0;
}

OSStatus MySyncTicketFromPane(MyContextBlock* context, CFMutableDictionaryRef ppdDict) {
    (void)context;
    (void)ppdDict;
    return 0;
}
