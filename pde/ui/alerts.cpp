// Placeholder until the real implementation lands.
#include <pde/pane_ui.h>

OSStatus Common_MessageBox(SInt16 alertType, CFStringRef message, CFStringRef explanation) {
    (void)alertType;
    (void)message;
    (void)explanation;
    return 0;
}

SInt16 Common_MessageBoxEx(SInt16 alertType, CFStringRef message, CFStringRef explanation, SInt16 buttonCount, SInt16 defaultButton, CFStringRef defaultText, CFStringRef cancelText, CFStringRef otherText, UInt8 helpButton) {
    (void)alertType;
    (void)message;
    (void)explanation;
    (void)buttonCount;
    (void)defaultButton;
    (void)defaultText;
    (void)cancelText;
    (void)otherText;
    (void)helpButton;
    return 0;
}
