// The kinds of control, each created inside a window's root.
#include "toolbox_objects.h"

using toolbox::isLiveWindow;

static OSStatus create(PXControlKind kind, WindowRef window, const Rect* bounds, CFStringRef title,
                       ControlRef* control) {
    if (!control) return paramErr;
    *control = nullptr;
    if (!isLiveWindow(window) || !bounds) return paramErr;
    ControlRef c = toolbox::newControl(kind, window, bounds);
    if (title) c->title = (CFStringRef)CFRetain(title);
    *control = c;
    return noErr;
}

OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32 features,
                               ControlRef* control) {
    OSStatus status = create(kPXControlKindUserPane, window, bounds, nullptr, control);
    if (status == noErr) (*control)->features = features;
    return status;
}

OSStatus CreatePushButtonControl(WindowRef window, const Rect* bounds, CFStringRef title,
                                 ControlRef* control) {
    return create(kPXControlKindPushButton, window, bounds, title, control);
}

OSStatus CreateCheckBoxControl(WindowRef window, const Rect* bounds, CFStringRef title,
                               SInt32 initialValue, Boolean autoToggle, ControlRef* control) {
    OSStatus status = create(kPXControlKindCheckBox, window, bounds, title, control);
    if (status != noErr) return status;
    ControlRef c = *control;
    c->minimum = 0;
    c->maximum = 1;
    c->value = initialValue > 1 ? 1 : initialValue < 0 ? 0 : (SInt16)initialValue;
    c->autoToggle = autoToggle != 0;
    return noErr;
}

OSStatus CreateStaticTextControl(WindowRef window, const Rect* bounds, CFStringRef text,
                                 const void* style, ControlRef* control) {
    (void)style; // one text style only
    return create(kPXControlKindStaticText, window, bounds, text, control);
}

OSStatus CreatePopupButtonControl(WindowRef window, const Rect* bounds, CFStringRef title,
                                  SInt16 menuID, Boolean variableWidth, SInt16 titleWidth,
                                  SInt16 titleJustification, UInt32 titleStyle,
                                  ControlRef* control) {
    (void)variableWidth;
    (void)titleWidth;
    (void)titleJustification;
    (void)titleStyle;
    OSStatus status = create(kPXControlKindPopupButton, window, bounds, title, control);
    if (status != noErr) return status;
    // Nothing chosen from an empty menu; whoever fills it sets the range.
    (*control)->menu = toolbox::newMenu(menuID);
    return noErr;
}
