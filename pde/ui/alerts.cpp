// The common alerts: a standard modal alert over the print dialog, with the
// platform's buttons or with up to three of the caller's.
#include <pde/pane_ui.h>

static bool _MyHasText(CFStringRef text) {
    return text && CFStringGetLength(text) > 0;
}

// Runs the alert when it could be made; when it could not, there is nothing
// to show and the creation status is the answer.
static OSStatus _MyShowAlert(SInt16 alertType, CFStringRef message, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec* params,
                             DialogItemIndex* itemHit) {
    DialogRef alert = nullptr;
    const OSStatus status = CreateStandardAlert(alertType, message, explanation, params, &alert);
    if (status != noErr) return status;
    return RunStandardAlert(alert, nullptr, itemHit);
}

OSStatus Common_MessageBox(SInt16 alertType, CFStringRef message, CFStringRef explanation) {
    AlertStdCFStringAlertParamRec params;
    GetStandardAlertDefaultParams(&params, kStdCFStringAlertVersionOne);
    DialogItemIndex itemHit = 0;
    return _MyShowAlert(alertType, message, explanation, &params, &itemHit);
}

SInt16 Common_MessageBoxEx(SInt16 alertType, CFStringRef message, CFStringRef explanation,
                           SInt16 buttonCount, SInt16 defaultButton, CFStringRef defaultText,
                           CFStringRef cancelText, CFStringRef otherText, UInt8 helpButton) {
    AlertStdCFStringAlertParamRec params;
    GetStandardAlertDefaultParams(&params, kStdCFStringAlertVersionOne);

    bool cancelSet = false;
    if (buttonCount == 3)
        params.otherText = _MyHasText(otherText) ? otherText : kAlertDefaultOtherText;
    if (buttonCount == 2 || buttonCount == 3) {
        params.cancelText = _MyHasText(cancelText) ? cancelText : kAlertDefaultCancelText;
        cancelSet = true;
    }
    if (buttonCount >= 1 && buttonCount <= 3 && _MyHasText(defaultText))
        params.defaultText = defaultText;

    params.defaultButton = defaultButton;
    if (cancelSet && defaultButton != kAlertStdAlertCancelButton)
        params.cancelButton = kAlertStdAlertCancelButton;
    params.helpButton = helpButton != 0;

    DialogItemIndex itemHit = 0;
    const OSStatus status = _MyShowAlert(alertType, message, explanation, &params, &itemHit);
    if (status != noErr) return static_cast<SInt16>(status);
    return itemHit;
}
