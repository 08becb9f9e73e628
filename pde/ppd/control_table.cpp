// Placeholder until the real implementation lands.
#include <pde/option_model.h>

OSStatus Common_CreatePDECtrlTable(MyContextBlock* context, PPDContextViel* ppd, PMPrintSession session) {
    (void)context;
    (void)ppd;
    (void)session;
    return 0;
}

OSStatus Common_InitPDECtrlTable(MyContextBlock* context, PPDContextViel* ppd, PMPrintSession session, const KEYTABLE_PPD* keyTable, SInt32 firstRow) {
    (void)context;
    (void)ppd;
    (void)session;
    (void)keyTable;
    (void)firstRow;
    return 0;
}

OSStatus Common_FillCtrlRowFromPPD(PPDContextViel* ppd, const KEYTABLE_PPD* key, PDECTRLTBL* row) {
    (void)ppd;
    (void)key;
    (void)row;
    return 0;
}
