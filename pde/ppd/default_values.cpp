// Shows the PPD's default option in each of the pane's controls, remembers
// it for keywords the ticket does not mention, and reads which options the
// installed equipment leaves available.
#include <pde/option_model.h>
#include <pde/session_tickets.h>
#include <pde/ticket_sync.h>

static void _MySetRowDefault(PPDContextViel* ppd, PDECTRLTBL* row) {
    PPDUIHeader header = {};
    ppdGetUIHeader(ppd, row->mainIndex, &header);
    const SInt16 defaultOption = header.defaultOption;
    if (defaultOption == 0) return; // the PPD names no default: nothing to show

    const SInt32 positions = Common_UsablePositions(row);
    for (SInt32 p = 0; p < positions; ++p) {
        if (row->optionIndex[p] != defaultOption) continue;
        const SInt16 value = static_cast<SInt16>(row->menu != nullptr ? p + 1 : p);
        if (row->control != nullptr) SetControlValue(row->control, value);
        row->defValue = value;
        row->defOption = defaultOption;
        row->curOption = defaultOption;
        return;
    }
}

OSStatus Common_SetDefaultValues(MyContextBlock* context, PMPrintSession session) {
    if (context == nullptr) return kPDEErrNoContext;

    PDESessionPPD opened;
    const OSStatus status = Common_OpenSessionPPD(session, &opened);
    if (status != noErr) return status;
    // A library that opens without a context gives nothing to read.
    if (opened.ppd == nullptr) return kPDEErrNoContext;
    PPDContextViel* ppd = opened.ppd;

    // The defaults and the option states change behind the pass's back.
    Common_NoteRowsChanged(context);
    for (SInt32 i = 0; context->ctrlTable != nullptr && i < context->ctrlCount; ++i) {
        PDECTRLTBL* row = &context->ctrlTable[i];
        if (row->mainIndex != 0) _MySetRowDefault(ppd, row);
    }

    setInstallableOptions(ppd, opened.printerInfo);
    _MyUpdatePaperSettings(context, ppd, session);

    // The equipment's verdict replaces the paper marks just made; the update
    // pass applies the paper rules again on top of it.
    for (SInt32 i = 0; context->ctrlTable != nullptr && i < context->ctrlCount; ++i) {
        PDECTRLTBL* row = &context->ctrlTable[i];
        if (row->mainIndex != 0) Common_ReadOptionStates(ppd, row);
    }

    return Common_CloseSessionPPD(&opened);
}
