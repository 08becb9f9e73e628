// Placeholder until the real implementation lands.
#include <pde/ticket_sync.h>

OSStatus Common_CreateSummaryText(MyContextBlock* context, CFMutableArrayRef titles, CFMutableArrayRef summaries, const KEYTABLE_PPD* keyTable) {
    (void)context;
    (void)titles;
    (void)summaries;
    (void)keyTable;
    return 0;
}
