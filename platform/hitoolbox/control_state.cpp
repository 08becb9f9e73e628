// Bounds, values, enabling, visibility and the reference of a control. These
// are the control's own states: a container's state is not consulted.
#include "toolbox_objects.h"

using px::toolbox::isLiveControl;

namespace px::toolbox {

// Works only while minimum is not above maximum, which is why the two range setters below move the
// other limit before calling this. With a range of 1 to 3, a value of 7 becomes 3 and a value of 0
// becomes 1.
void pinValue(ControlRef control) {
    if (control->value < control->minimum) control->value = control->minimum;
    if (control->value > control->maximum) control->value = control->maximum;
}

} // namespace px::toolbox

extern "C" {

// Returns the caller's own pointer, so the call can be used inside an expression. A control that
// is gone gives an empty rectangle, and a null bounds comes back as null.
Rect* GetControlBounds(ControlRef control, Rect* bounds) {
    if (!bounds) return bounds;
    *bounds = isLiveControl(control) ? control->bounds : Rect{0, 0, 0, 0};
    return bounds;
}

void SetControlBounds(ControlRef control, const Rect* bounds) {
    if (isLiveControl(control) && bounds) control->bounds = *bounds;
}

OSStatus SetControlVisibility(ControlRef control, Boolean visible, Boolean draw) {
    (void)draw; // nothing is drawn
    if (!isLiveControl(control)) return paramErr;
    control->visible = visible != 0;
    return noErr;
}

Boolean IsControlVisible(ControlRef control) {
    return isLiveControl(control) && control->visible;
}

SInt16 GetControlValue(ControlRef control) {
    return isLiveControl(control) ? control->value : 0;
}

// Out-of-range values are pinned, not refused, and the caller is not told; read the value back to
// learn what was stored.
void SetControlValue(ControlRef control, SInt16 value) {
    if (!isLiveControl(control)) return;
    control->value = value;
    px::toolbox::pinValue(control);
}

SInt16 GetControlMinimum(ControlRef control) {
    return isLiveControl(control) ? control->minimum : 0;
}

// A minimum above the maximum drags the maximum up with it, so the range never turns inside out.
void SetControlMinimum(ControlRef control, SInt16 minimum) {
    if (!isLiveControl(control)) return;
    control->minimum = minimum;
    if (control->maximum < minimum) control->maximum = minimum;
    px::toolbox::pinValue(control);
}

SInt16 GetControlMaximum(ControlRef control) {
    return isLiveControl(control) ? control->maximum : 0;
}

// The mirror of SetControlMinimum. With a range of 0 to 10 and a value of 4, a maximum of -5 also
// moves the minimum to -5, and pinning then leaves the value at -5.
void SetControlMaximum(ControlRef control, SInt16 maximum) {
    if (!isLiveControl(control)) return;
    control->maximum = maximum;
    if (control->minimum > maximum) control->minimum = maximum;
    px::toolbox::pinValue(control);
}

OSStatus EnableControl(ControlRef control) {
    if (!isLiveControl(control)) return paramErr;
    control->enabled = true;
    return noErr;
}

OSStatus DisableControl(ControlRef control) {
    if (!isLiveControl(control)) return paramErr;
    control->enabled = false;
    return noErr;
}

Boolean IsControlEnabled(ControlRef control) {
    return isLiveControl(control) && control->enabled;
}

void SetControlReference(ControlRef control, SInt32 data) {
    if (isLiveControl(control)) control->reference = data;
}

SInt32 GetControlReference(ControlRef control) {
    return isLiveControl(control) ? control->reference : 0;
}

// The menu still belongs to the control and is destroyed with it, so the caller must not keep it
// longer than the control.
MenuRef GetControlPopupMenuHandle(ControlRef control) {
    return isLiveControl(control) ? control->menu : nullptr;
}

EventTargetRef GetControlEventTarget(ControlRef control) {
    return isLiveControl(control) ? control->target : nullptr;
}

} // extern "C"
