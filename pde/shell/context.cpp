// Placeholder until the real implementation lands.
#include <pde/context.h>

SInt16 Common_CreateMyContext(MyContextBlock** context) {
    (void)context;
    return 0;
}

void Common_TerminateMyContext(MyContextBlock* context) {
    (void)context;
}

OSStatus Common_GetTicketFromSession(PMPrintSession session, CFStringRef name, PMTicketRef* ticket) {
    (void)session;
    (void)name;
    (void)ticket;
    return 0;
}
