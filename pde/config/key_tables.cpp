// Placeholder until the real implementation lands.
#include <pde/key_tables.h>

SInt32 Common_GetPPDKeyTableSize(const KEYTABLE_PPD* table) {
    (void)table;
    return 0;
}
