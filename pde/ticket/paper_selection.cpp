// Placeholder until the real implementation lands.
#include <pde/ticket_sync.h>

OSStatus Common_GetCurrentPaperIndex(MyContextBlock* context, PPDContextViel* ppd, PMPrintSession session, SInt16* paperMainIndex, SInt16* paperOptionIndex) {
    (void)context;
    (void)ppd;
    (void)session;
    (void)paperMainIndex;
    (void)paperOptionIndex;
    return 0;
}

Boolean _MyUpdatePaperSettings(MyContextBlock* context, PPDContextViel* ppd, PMPrintSession session) {
    (void)context;
    (void)ppd;
    (void)session;
    return false;
}
