// Titles of buttons and checkboxes, and the text of a static text, which is
// the same string seen through the control-data interface.
#include "toolbox_objects.h"

#include <cstring>

using px::toolbox::isLiveControl;

namespace {

bool isString(CFStringRef text) {
    return text && CFGetTypeID(text) == CFStringGetTypeID();
}

void replaceTitle(ControlRef control, CFStringRef text) {
    CFRetain(text);
    if (control->title) CFRelease(control->title);
    control->title = text;
}

// Callers written for 32-bit references pass 4 as the size of a reference;
// either size means "one CFStringRef at data".
bool isReferenceSize(Size size) {
    return size == 4 || size == static_cast<Size>(sizeof(CFStringRef));
}

} // namespace

extern "C" {

OSStatus SetControlTitleWithCFString(ControlRef control, CFStringRef title) {
    if (!isLiveControl(control) || !isString(title)) return paramErr;
    replaceTitle(control, title);
    return noErr;
}

OSStatus CopyControlTitleAsCFString(ControlRef control, CFStringRef* title) {
    if (!title) return paramErr;
    *title = nullptr;
    if (!isLiveControl(control)) return paramErr;
    *title = control->title
                 ? static_cast<CFStringRef>(CFRetain(control->title))
                 : CFStringCreateWithCString(kCFAllocatorDefault, "", kCFStringEncodingUTF8);
    return *title ? noErr : memFullErr;
}

OSStatus SetControlData(ControlRef control, ControlPartCode part, ResType tag, Size size,
                        const void* data) {
    (void)part; // the whole control
    if (!isLiveControl(control)) return paramErr;
    if (tag != kControlStaticTextCFStringTag || control->kind != kPXControlKindStaticText)
        return errDataNotSupported;
    if (!data || !isReferenceSize(size)) return paramErr;
    CFStringRef text;
    std::memcpy(&text, data, sizeof text);
    if (!isString(text)) return paramErr;
    replaceTitle(control, text);
    return noErr;
}

OSStatus GetControlData(ControlRef control, ControlPartCode part, ResType tag, Size bufferSize,
                        void* buffer, Size* actualSize) {
    (void)part;
    if (actualSize) *actualSize = 0;
    if (!isLiveControl(control)) return paramErr;
    if (tag != kControlStaticTextCFStringTag || control->kind != kPXControlKindStaticText)
        return errDataNotSupported;
    if (actualSize) *actualSize = static_cast<Size>(sizeof(CFStringRef));
    if (!buffer) return noErr; // a question about the size only
    if (bufferSize < static_cast<Size>(sizeof(CFStringRef))) return paramErr;
    CFStringRef text;
    OSStatus status = CopyControlTitleAsCFString(control, &text);
    if (status != noErr) return status;
    std::memcpy(buffer, &text, sizeof text);
    return noErr;
}

} // extern "C"
