// Placeholder until the real implementation lands.
#include <pde/constraints.h>

OSStatus _MyGetOtherPDEDialogSetting(PMTicketRef ticket, PDECTRLTBL* firstRow, const KEYTABLE_PPD* keyTable, SInt32 firstRowNumber) {
    (void)ticket;
    (void)firstRow;
    (void)keyTable;
    (void)firstRowNumber;
    return 0;
}
