// What the dialog does when a person clicks a control.
#include "toolbox_objects.h"

using px::toolbox::isLiveControl;

extern "C" {

OSStatus PXSimulateControlHit(ControlRef control, SInt16 newValue) {
    if (!isLiveControl(control) || control->kind == kPXControlKindRoot) return paramErr;
    if (!control->enabled) return paramErr;
    if (control->kind == kPXControlKindPopupButton &&
        !IsMenuItemEnabled(control->menu, static_cast<MenuItemIndex>(newValue < 1 ? 0 : newValue)))
        return paramErr;

    EventRef event = nullptr;
    OSStatus status =
        CreateEvent(kCFAllocatorDefault, kEventClassControl, kEventControlHit, 0, 0, &event);
    if (status != noErr) return status;
    status = SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof(ControlRef),
                               &control);
    if (status != noErr) {
        ReleaseEvent(event);
        return status;
    }
    SetControlValue(control, newValue);
    // The handlers may dispose of the control: it is not touched afterwards.
    status = SendEventToEventTarget(event, control->target);
    ReleaseEvent(event);
    return status;
}

} // extern "C"
