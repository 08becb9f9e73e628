// Placeholder until the real implementation lands.
#include <pde/ticket_sync.h>

OSStatus Common_SetDefaultValues(MyContextBlock* context, PMPrintSession session) {
    (void)context;
    (void)session;
    return 0;
}
