/*
 * Runs standard alerts with nobody at the screen and checks both what an alert carries and which
 * button number comes back. A test sets `press` in the fixture's record, registers the responder
 * with a pointer to that record and runs an alert. The responder copies the alert's fields into
 * the record and returns the press, and the test then compares the record and the button hit. The
 * responder is registered outside the fixture, so it has to be withdrawn before the record goes.
 */
#include "toolbox_test.h"

namespace {

// Carries data both ways: `press` goes in before the run, everything else comes out of it.
struct Seen {
    int calls = 0;
    AlertType type = -1;
    std::string message, explanation, defaultText, cancelText, otherText;
    SInt16 defaultButton = 0, cancelButton = 0;
    bool help = false;
    DialogItemIndex press = 0;
};

// A missing text gets its own word, so the checks can tell it from an empty one.
std::string textOf(CFStringRef s) {
    return s ? PXStringGetUTF8(s) : "(none)";
}

// `data` must be the Seen given to PXSetAlertResponder. The texts are copied into std::string, so
// they can be checked after the alert has finished. The returned press is an answer that
// RunStandardAlert may still turn down.
DialogItemIndex respond(const PXAlertInfo* alert, void* data) {
    auto* seen = static_cast<Seen*>(data);
    ++seen->calls;
    seen->type = alert->type;
    seen->message = textOf(alert->message);
    seen->explanation = textOf(alert->explanation);
    seen->defaultText = textOf(alert->defaultText);
    seen->cancelText = textOf(alert->cancelText);
    seen->otherText = textOf(alert->otherText);
    seen->defaultButton = alert->defaultButton;
    seen->cancelButton = alert->cancelButton;
    seen->help = alert->helpButton;
    return seen->press;
}

class AlertsTest : public ToolboxTest {
  protected:
    // The responder points into this fixture, so it is withdrawn first; a later test would
    // otherwise call it with a dead record.
    void TearDown() override {
        PXSetAlertResponder(nullptr, nullptr);
        ToolboxTest::TearDown();
    }

    // Makes a new caution alert for each call. The creation is checked with EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    DialogItemIndex run(const AlertStdCFStringAlertParamRec& params, OSStatus* status = nullptr) {
        DialogRef alert = nullptr;
        EXPECT_EQ(CreateStandardAlert(kAlertCautionAlert, CFSTR("Cannot staple"),
                                      CFSTR("The finisher is not installed."), &params, &alert),
                  noErr);
        DialogItemIndex hit = -1;
        OSStatus s = RunStandardAlert(alert, nullptr, &hit);
        if (status) *status = s;
        return hit;
    }

    Seen seen;
};

TEST_F(AlertsTest, DefaultsAreOneOKButtonWithTheStandardText) {
    AlertStdCFStringAlertParamRec params;
    ASSERT_EQ(GetStandardAlertDefaultParams(&params, kStdCFStringAlertVersionOne), noErr);
    // This compares references, not characters; the responder later sees the same default as "OK".
    EXPECT_EQ(params.defaultText, kAlertDefaultOKText);
    EXPECT_EQ(params.cancelText, nullptr);
    EXPECT_EQ(params.otherText, nullptr);
    EXPECT_EQ(params.defaultButton, kAlertStdAlertOKButton);
    EXPECT_EQ(params.cancelButton, 0);
    EXPECT_FALSE(params.helpButton);
    EXPECT_EQ(GetStandardAlertDefaultParams(&params, 2), paramErr);

    // Nobody to ask: the default button answers.
    OSStatus status = -1;
    EXPECT_EQ(run(params, &status), kAlertStdAlertOKButton);
    EXPECT_EQ(status, noErr);

    seen.press = kAlertStdAlertOKButton;
    PXSetAlertResponder(respond, &seen);
    run(params);
    EXPECT_EQ(seen.type, kAlertCautionAlert);
    EXPECT_EQ(seen.message, "Cannot staple");
    EXPECT_EQ(seen.explanation, "The finisher is not installed.");
    EXPECT_EQ(seen.defaultText, "OK");
    EXPECT_EQ(seen.cancelText, "(none)");
    EXPECT_EQ(seen.otherText, "(none)");
}

TEST_F(AlertsTest, TheResponderSeesTheButtonsAsSetAndPressesOne) {
    AlertStdCFStringAlertParamRec params;
    GetStandardAlertDefaultParams(&params, kStdCFStringAlertVersionOne);
    // The test owns this string and releases it between creation and run, which shows that the
    // alert does not depend on the caller's reference.
    CFStringRef replace = string("Replace");
    params.defaultText = replace;
    params.cancelText = kAlertDefaultCancelText;
    params.otherText = kAlertDefaultOtherText;
    // The default differs from the button pressed below, so a hit on cancel can only come from the
    // responder's answer.
    params.defaultButton = kAlertStdAlertOtherButton;
    params.cancelButton = kAlertStdAlertCancelButton;
    params.helpButton = true;

    DialogRef alert = nullptr;
    ASSERT_EQ(CreateStandardAlert(kAlertStopAlert, CFSTR("Replace the settings?"), nullptr, &params,
                                  &alert),
              noErr);
    CFRelease(replace); // the alert keeps what it needs
    seen.press = kAlertStdAlertCancelButton;
    PXSetAlertResponder(respond, &seen);
    DialogItemIndex hit = 0;
    EXPECT_EQ(RunStandardAlert(alert, nullptr, &hit), noErr);
    EXPECT_EQ(hit, kAlertStdAlertCancelButton);
    EXPECT_EQ(seen.defaultText, "Replace");
    EXPECT_EQ(seen.cancelText, "Cancel");
    EXPECT_EQ(seen.otherText, "Don't Save");
    EXPECT_EQ(seen.explanation, "(none)");
    EXPECT_EQ(seen.defaultButton, kAlertStdAlertOtherButton);
    EXPECT_EQ(seen.cancelButton, kAlertStdAlertCancelButton);
    EXPECT_TRUE(seen.help);
}

TEST_F(AlertsTest, OnlyAButtonThatShowsCanBePressed) {
    AlertStdCFStringAlertParamRec params;
    GetStandardAlertDefaultParams(&params, kStdCFStringAlertVersionOne);
    PXSetAlertResponder(respond, &seen);
    // With the default parameters there is no cancel text, no other text and no help button, so
    // the first three are not on show; 0 and 9 stand for numbers outside the buttons.
    const DialogItemIndex presses[] = {kAlertStdAlertCancelButton, kAlertStdAlertOtherButton,
                                       kAlertStdAlertHelpButton, 0, 9};
    for (DialogItemIndex press : presses) {
        seen.press = press;
        EXPECT_EQ(run(params), kAlertStdAlertOKButton) << press;
    }
    // Five presses give five calls: a refused press falls back to the default button without
    // asking again.
    EXPECT_EQ(seen.calls, 5);
}

TEST_F(AlertsTest, ACreationMadeToFailLeavesNoAlert) {
    PXFailNextAlertCreation(memFullErr);
    // Starts as a non-null value that is never dereferenced, so the null found below must have
    // been written by the failed call.
    DialogRef alert = reinterpret_cast<DialogRef>(1);
    EXPECT_EQ(CreateStandardAlert(kAlertNoteAlert, CFSTR("x"), nullptr, nullptr, &alert),
              memFullErr);
    EXPECT_EQ(alert, nullptr);
    DialogItemIndex hit = 7;
    EXPECT_EQ(RunStandardAlert(alert, nullptr, &hit), paramErr);
    // Only the next one fails.
    EXPECT_EQ(CreateStandardAlert(kAlertNoteAlert, CFSTR("x"), nullptr, nullptr, &alert), noErr);
    // Null parameters and no responder still give a usable alert, answered by its OK button.
    EXPECT_EQ(RunStandardAlert(alert, nullptr, &hit), noErr);
    EXPECT_EQ(hit, kAlertStdAlertOKButton);
}

} // namespace
