// The kinds of control, each created inside a window's root.
#include "toolbox_objects.h"

using px::toolbox::isLiveWindow;

namespace {

// A new control, last in window's root; paramErr for a window that is gone
// or no bounds. *control is set only for a control that is complete.
OSStatus create(PXControlKind kind, WindowRef window, const Rect* bounds, CFStringRef title,
                ControlRef* control) {
    if (!control) return paramErr;
    *control = nullptr;
    if (!isLiveWindow(window) || !bounds) return paramErr;
    ControlRef created = px::toolbox::newControl(kind, window, bounds);
    if (title) created->title = static_cast<CFStringRef>(CFRetain(title));
    *control = created;
    return noErr;
}

} // namespace

extern "C" {

OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32 features,
                               ControlRef* control) try {
    OSStatus status = create(kPXControlKindUserPane, window, bounds, nullptr, control);
    if (status == noErr) (*control)->features = features;
    return status;
} catch (...) {
    return memFullErr;
}

OSStatus CreatePushButtonControl(WindowRef window, const Rect* bounds, CFStringRef title,
                                 ControlRef* control) try {
    return create(kPXControlKindPushButton, window, bounds, title, control);
} catch (...) {
    return memFullErr;
}

OSStatus CreateCheckBoxControl(WindowRef window, const Rect* bounds, CFStringRef title,
                               SInt32 initialValue, Boolean autoToggle, ControlRef* control) try {
    OSStatus status = create(kPXControlKindCheckBox, window, bounds, title, control);
    if (status != noErr) return status;
    ControlRef checkBox = *control;
    checkBox->minimum = 0;
    checkBox->maximum = 1;
    checkBox->value = initialValue > 1   ? 1
                      : initialValue < 0 ? 0
                                         : static_cast<SInt16>(initialValue);
    checkBox->autoToggle = autoToggle != 0;
    return noErr;
} catch (...) {
    return memFullErr;
}

OSStatus CreateStaticTextControl(WindowRef window, const Rect* bounds, CFStringRef text,
                                 const void* style, ControlRef* control) try {
    (void)style; // one text style only
    return create(kPXControlKindStaticText, window, bounds, text, control);
} catch (...) {
    return memFullErr;
}

OSStatus CreatePopupButtonControl(WindowRef window, const Rect* bounds, CFStringRef title,
                                  SInt16 menuID, Boolean variableWidth, SInt16 titleWidth,
                                  SInt16 titleJustification, UInt32 titleStyle,
                                  ControlRef* control) try {
    (void)variableWidth;
    (void)titleWidth;
    (void)titleJustification;
    (void)titleStyle;
    OSStatus status = create(kPXControlKindPopupButton, window, bounds, title, control);
    if (status != noErr) return status;
    try {
        // Nothing chosen from an empty menu; whoever fills it sets the range.
        (*control)->menu = px::toolbox::newMenu(menuID);
    } catch (...) {
        // A popup without its menu is no popup.
        px::toolbox::destroyControl(*control);
        *control = nullptr;
        throw;
    }
    return noErr;
} catch (...) {
    return memFullErr;
}

} // extern "C"
