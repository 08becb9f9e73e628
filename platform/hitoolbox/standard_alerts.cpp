// Standard alerts. Nothing is drawn: running an alert asks the responder the
// host installed, which stands for the person at the screen.
#include "toolbox_objects.h"

#include <memory>

using px::toolbox::registry;

namespace {

// Compares the reference itself, never the characters, so a caller's own string that happens to
// read the same is still retained and released like any other.
bool isStandardTextMarker(CFStringRef text) {
    return text == kAlertDefaultOKText;
}

// Pairs with drop: both skip null and the marker, so each retain taken here is matched by one
// release in the record's destructor.
CFStringRef keep(CFStringRef text) {
    if (text && !isStandardTextMarker(text)) CFRetain(text);
    return text;
}

void drop(CFStringRef text) {
    if (text && !isStandardTextMarker(text)) CFRelease(text);
}

} // namespace

struct OpaqueDialogPtr {
    AlertType type = kAlertPlainAlert;
    CFStringRef message = nullptr;     // retained
    CFStringRef explanation = nullptr; // retained
    // Each null (no such button), kAlertDefaultOKText (the standard text:
    // never retained) or a retained string.
    CFStringRef defaultText = nullptr;
    CFStringRef cancelText = nullptr;
    CFStringRef otherText = nullptr;
    SInt16 defaultButton = kAlertStdAlertOKButton;
    SInt16 cancelButton = 0;
    bool helpButton = false;

    ~OpaqueDialogPtr() {
        drop(message);
        drop(explanation);
        drop(defaultText);
        drop(cancelText);
        drop(otherText);
    }
};

namespace {

PXAlertResponder g_alertResponder = nullptr;
void* g_alertResponderData = nullptr;
// A one-shot status: noErr means no failure is pending, and the creation call that reports it
// resets it.
OSStatus g_nextCreationFailure = noErr;

// Takes the reference out of the registry before freeing it, so the set never holds a dangling
// address.
void destroyAlert(DialogRef alert) {
    registry().alerts.erase(alert);
    delete alert;
}

// Turns the marker into real text, which differs by button, hence the standard argument. Null
// passes through and still means no button. The result is not retained for the caller.
CFStringRef resolved(CFStringRef text, const char* standard) {
    if (!isStandardTextMarker(text)) return text;
    return __CFStringMakeConstantString(standard);
}

// Expects info after resolved has run, where a null text means the button is absent. Zero or an
// unknown index counts as not shown.
bool showsButton(const PXAlertInfo& info, DialogItemIndex button) {
    switch (button) {
    case kAlertStdAlertOKButton:
        return info.defaultText != nullptr;
    case kAlertStdAlertCancelButton:
        return info.cancelText != nullptr;
    case kAlertStdAlertOtherButton:
        return info.otherText != nullptr;
    case kAlertStdAlertHelpButton:
        return info.helpButton;
    default:
        return false;
    }
}

} // namespace

extern "C" {

OSStatus GetStandardAlertDefaultParams(AlertStdCFStringAlertParamPtr param, UInt32 version) {
    if (!param || version != kStdCFStringAlertVersionOne) return paramErr;
    *param = AlertStdCFStringAlertParamRec{};
    param->version = kStdCFStringAlertVersionOne;
    param->movable = false;
    param->helpButton = false;
    param->defaultText = kAlertDefaultOKText;
    param->cancelText = nullptr;
    param->otherText = nullptr;
    param->defaultButton = kAlertStdAlertOKButton;
    param->cancelButton = 0;
    param->position = kWindowDefaultPosition;
    param->flags = 0;
    return noErr;
}

OSStatus CreateStandardAlert(AlertType alertType, CFStringRef error, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec* param, DialogRef* outAlert) try {
    if (!outAlert) return paramErr;
    *outAlert = nullptr;
    // Comes before the other arguments are checked, so a call with a null error string also uses
    // up the pending failure.
    if (g_nextCreationFailure != noErr) {
        OSStatus status = g_nextCreationFailure;
        g_nextCreationFailure = noErr;
        return status;
    }
    // The message is required while the explanation may be null. The marker is refused for both
    // because only button texts go through resolved.
    if (!error || isStandardTextMarker(error) || isStandardTextMarker(explanation)) return paramErr;
    AlertStdCFStringAlertParamRec defaults;
    if (!param) {
        GetStandardAlertDefaultParams(&defaults, kStdCFStringAlertVersionOne);
        param = &defaults;
    }
    auto alert = std::make_unique<OpaqueDialogPtr>();
    alert->type = alertType;
    alert->message = keep(error);
    alert->explanation = keep(explanation);
    alert->defaultText = keep(param->defaultText);
    alert->cancelText = keep(param->cancelText);
    alert->otherText = keep(param->otherText);
    alert->defaultButton = param->defaultButton;
    alert->cancelButton = param->cancelButton;
    alert->helpButton = param->helpButton != 0;
    // Registered while the unique_ptr still owns the record: if insert throws, the record and its
    // retained strings are freed and the caller's reference stays null.
    registry().alerts.insert(alert.get());
    *outAlert = alert.release();
    return noErr;
} catch (...) {
    return memFullErr;
}

OSStatus RunStandardAlert(DialogRef alert, ModalFilterUPP filterProc,
                          DialogItemIndex* outItemHit) try {
    (void)filterProc;
    if (outItemHit) *outItemHit = 0;
    // Looks up the address without reading through it, so running an alert a second time yields
    // paramErr, as the first run erased it.
    if (!alert || registry().alerts.count(alert) == 0) return paramErr;
    // Gone however the run ends, even when the responder fails.
    struct Disposal {
        DialogRef alert;
        ~Disposal() { destroyAlert(alert); }
    } disposal{alert};
    // The strings in info are borrowed from the record, which disposal frees on return; a
    // responder that needs one for longer must retain it.
    PXAlertInfo info;
    info.type = alert->type;
    info.message = alert->message;
    info.explanation = alert->explanation;
    info.defaultText = resolved(alert->defaultText, "OK");
    info.cancelText = resolved(alert->cancelText, "Cancel");
    info.otherText = resolved(alert->otherText, "Don't Save");
    info.defaultButton = alert->defaultButton;
    info.cancelButton = alert->cancelButton;
    info.helpButton = alert->helpButton;

    // The default button stands when there is no responder or its answer is refused. With the
    // default parameters cancelText is null, so a responder answering Cancel still gives OK.
    DialogItemIndex hit = info.defaultButton;
    if (g_alertResponder) {
        DialogItemIndex pressed = g_alertResponder(&info, g_alertResponderData);
        // Only a button that shows can be pressed.
        if (showsButton(info, pressed)) hit = pressed;
    }
    if (outItemHit) *outItemHit = hit;
    return noErr;
} catch (...) {
    return memFullErr;
}

// The userData pointer is kept as is and handed to every later run, so it must stay valid until
// replaced. A null responder brings back the default-button answer.
void PXSetAlertResponder(PXAlertResponder responder, void* userData) {
    g_alertResponder = responder;
    g_alertResponderData = userData;
}

// Passing noErr withdraws a failure not yet reported.
void PXFailNextAlertCreation(OSStatus status) {
    g_nextCreationFailure = status;
}

} // extern "C"
