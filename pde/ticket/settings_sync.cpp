// Placeholder until the real implementation lands.
#include <pde/ticket_sync.h>

OSStatus Common_LoadTicketSettings(MyContextBlock* context, CFMutableDictionaryRef ppdDict, const KEYTABLE_PPD* keyTable) {
    (void)context;
    (void)ppdDict;
    (void)keyTable;
    return 0;
}

OSStatus Common_SaveUISettings(MyContextBlock* context, CFMutableDictionaryRef ppdDict) {
    (void)context;
    (void)ppdDict;
    return 0;
}
