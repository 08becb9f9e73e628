// The control-hit handlers: one on every placed control, which records the
// user's choice and re-applies the constraints, and one on the dialog's
// Print button, which lets the pane's print hook hold a click back. Neither
// stops an event it does not mean to, so the dialog's own handling still
// runs.
#include <pde/pane_ui.h>

static ControlRef _MyHitControl(EventRef event, OSStatus* status) {
    ControlRef control = nullptr;
    *status = GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr,
                                sizeof control, nullptr, &control);
    return control;
}

static PDECTRLTBL* _MyRowOfControl(MyContextBlock* context, ControlRef control) {
    // Embedding stores each control's row as its main index in the
    // control's reference.
    const SInt16 mainIndex = static_cast<SInt16>(GetControlReference(control) & 0xFFFF);
    if (mainIndex == 0 || !context->ctrlTable) return nullptr;
    for (SInt32 i = 0; i < context->ctrlCount; i++) {
        if (context->ctrlTable[i].mainIndex == mainIndex) return &context->ctrlTable[i];
    }
    return nullptr;
}

OSStatus Common_PDEEventHandler(EventHandlerCallRef callRef, EventRef event, void* userData) {
    (void)callRef;
    MyContextBlock* context = static_cast<MyContextBlock*>(userData);
    if (!context) return eventNotHandledErr;
    OSStatus status;
    ControlRef control = _MyHitControl(event, &status);
    if (!control) return eventNotHandledErr;
    PDECTRLTBL* row = _MyRowOfControl(context, control);
    if (!row) return eventNotHandledErr;

    const SInt16 value = GetControlValue(control);
    const SInt32 position = row->menu ? value - 1 : value;
    // A value outside the row's positions shows no option.
    row->curOption = position >= 0 && position < kPDEMaxPositions ? row->optionIndex[position] : 0;
    MyUpdateControls(context, kQZUpdateControlsOnly);
    return eventNotHandledErr;
}

EventHandlerUPP Common_GetControlHitUPP() {
    static const EventHandlerUPP upp = NewEventHandlerUPP(Common_PDEEventHandler);
    return upp;
}

OSStatus Common_PrintButtonEventHandler(EventHandlerCallRef callRef, EventRef event,
                                        void* userData) {
    (void)callRef;
    MyContextBlock* context = static_cast<MyContextBlock*>(userData);
    if (GetEventClass(event) != kEventClassControl || GetEventKind(event) != kEventControlHit)
        return eventNotHandledErr;
    OSStatus status;
    ControlRef control = _MyHitControl(event, &status);
    if (status != noErr || !control || !context || control != context->printButton)
        return eventNotHandledErr;
    return MyPrint(context) != noErr ? noErr : eventNotHandledErr;
}
