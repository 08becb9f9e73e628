// The control tables: one row of run-time state per key-table row, for the
// pane's own keywords and for the common and other panes' keywords.
#include <pde/option_model.h>
#include <pde/session_tickets.h>

#include <cstdlib>

static PDECTRLTBL* _MyAllocateRows(SInt32 count) {
    return static_cast<PDECTRLTBL*>(
        std::calloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(PDECTRLTBL)));
}

OSStatus Common_CreatePDECtrlTable(MyContextBlock* context, PPDContextViel* ppd,
                                   PMPrintSession session) {
    (void)ppd;
    (void)session;
    context->ctrlCount = Common_GetPPDKeyTableSize(kCurrentPPDKeyTable);
    context->ctrlTable = _MyAllocateRows(context->ctrlCount);
    if (context->ctrlTable == nullptr) return kPDEErrNoMemory;

    context->otherCtrlCount = Common_GetPPDKeyTableSize(kCommonPPDKeyTable) +
                              Common_GetPPDKeyTableSize(kOtherPPDKeyTables[0]) +
                              Common_GetPPDKeyTableSize(kOtherPPDKeyTables[1]);
    context->otherCtrlTable = _MyAllocateRows(context->otherCtrlCount);
    if (context->otherCtrlTable == nullptr) {
        std::free(context->ctrlTable);
        context->ctrlTable = nullptr;
        return kPDEErrNoMemory;
    }
    return noErr;
}

OSStatus Common_FillCtrlRowFromPPD(PPDContextViel* ppd, const KEYTABLE_PPD* key, PDECTRLTBL* row,
                                   Boolean* walked) {
    if (walked != nullptr) *walked = false;
    // The keyword is copied up to its first zero byte; the key tables keep
    // every byte after the characters zero.
    Str255 keyword = {};
    for (size_t i = 0; i < sizeof(keyword) && key->keyword[i] != 0; ++i)
        keyword[i] = key->keyword[i];

    row->mainIndex = ppdGetMainIndex(ppd, keyword);
    if (row->mainIndex == 0) return noErr;
    if (row->optionList != nullptr) CFRelease(row->optionList);
    row->optionList = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    OSStatus status = Common_GetUIListFromPPD(ppd, keyword, &row->optionList, &row->optionCount,
                                              row->optionIndex);
    if (walked != nullptr) *walked = true;
    if (row->optionCount == 0) row->mainIndex = 0;
    return status;
}

OSStatus Common_InitPDECtrlTable(MyContextBlock* context, PPDContextViel* ppd,
                                 PMPrintSession session, const KEYTABLE_PPD* keyTable,
                                 SInt32 firstRow) {
    PMTicketRef printerInfo = kPMNoTicket;
    OSStatus status = Common_GetTicketFromSession(session, kPDE_PMPrinterInfoRef, &printerInfo);
    if (status != noErr) return status;
    // The states read below must reflect the installed equipment.
    (void)setInstallableOptions(ppd, printerInfo);

    // Only the last row whose keyword the PPD has decides the status.
    status = noErr;
    for (SInt32 k = 0; keyTable[k].index != -1; ++k) {
        if (firstRow + k < 0 || firstRow + k >= context->otherCtrlCount) break;
        PDECTRLTBL* row = &context->otherCtrlTable[firstRow + k];
        Boolean walked = false;
        OSStatus rowStatus = Common_FillCtrlRowFromPPD(ppd, &keyTable[k], row, &walked);
        if (walked) status = rowStatus;
        if (row->mainIndex == 0) continue;
        PPDUIHeader header = {};
        (void)ppdGetUIHeader(ppd, row->mainIndex, &header);
        row->defOption = header.defaultOption;
        Common_ReadOptionStates(ppd, row);
    }
    return status;
}
