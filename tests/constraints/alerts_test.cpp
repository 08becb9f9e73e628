// The common alerts, answered by a responder in place of a person.
#include "leak_check.h"

#include <pde/pane_ui.h>

#include <optional>
#include <string>

namespace {

using test_support::LeakCheckedTest;

// One alert as the responder saw it, copied into plain values. The defaulted comparison covers
// every field, so a single expected Shown checks texts, button numbers and the help button
// together.
struct Shown {
    std::string defaultText, cancelText, otherText; // "-" = no such button
    SInt16 defaultButton = 0, cancelButton = 0;
    bool help = false;
    bool operator==(const Shown&) const = default;
};

// Lets a failed comparison print the whole alert, for example {Print|Cancel|- default 1 cancel 2},
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << "{" << s.defaultText << "|" << s.cancelText << "|" << s.otherText << " default "
               << s.defaultButton << " cancel " << s.cancelButton << (s.help ? " help" : "") << "}";
}

// A null text becomes "-" and an empty one stays "", so a button that is absent can't be mistaken
// for one with an empty title.
std::string Text(CFStringRef text) {
    return text ? PXStringGetUTF8(text) : "-";
}

struct Responder {
    // Empty until an alert reaches Respond. The tests reset it before a repeated call and read an
    // empty value as proof that no alert ran.
    std::optional<Shown> shown;
    DialogItemIndex answer = 1;
};

// Runs where the user would be asked. It copies the texts into strings, so nothing of the alert is
// needed after it returns, and its return value is the number of the button that counts as
// pressed.
DialogItemIndex Respond(const PXAlertInfo* alert, void* userData) {
    Responder* responder = static_cast<Responder*>(userData);
    responder->shown =
        Shown{Text(alert->defaultText), Text(alert->cancelText), Text(alert->otherText),
              alert->defaultButton,     alert->cancelButton,     alert->helpButton != 0};
    return responder->answer;
}

class AlertsTest : public LeakCheckedTest {
  protected:
    // The responder is handed over by address and belongs to this fixture, so it has to be
    // unregistered before the fixture goes away.
    void SetUp() override { PXSetAlertResponder(Respond, &responder); }
    void TearDown() override {
        // Unregistered first, so that no alert can reach the member once teardown has begun. The
        // base teardown is then called by name, because this override replaces it.
        PXSetAlertResponder(nullptr, nullptr);
        LeakCheckedTest::TearDown();
    }
    Responder responder;
};

// What the platform shows for an untouched parameter record.
Shown PlatformDefault() {
    // The texts are written out here but the button numbers are asked of the platform, so the
    // tests don't depend on the values it picks for them.
    AlertStdCFStringAlertParamRec params;
    GetStandardAlertDefaultParams(&params, kStdCFStringAlertVersionOne);
    return Shown{"OK", "-", "-", params.defaultButton, params.cancelButton, false};
}

struct BoxCase {
    const char* name;
    SInt16 buttons, defaultButton;
    CFStringRef defaultText, cancelText, otherText;
    UInt8 help;
    Shown expected;
};

TEST_F(AlertsTest, ButtonsFollowTheCountTextsAndDefault) {
    // Expected wherever no cancel button is set. In the cases below, cancel is 2 when a second
    // button is shown and isn't the default. With one button, or with button 2 as the default, the
    // platform's own number stays.
    const SInt16 standardCancel = PlatformDefault().cancelButton;
    const BoxCase cases[] = {
        {"two, no cancel text",
         2,
         1,
         CFSTR("Print"),
         nullptr,
         nullptr,
         0,
         {"Print", "Cancel", "-", 1, 2, false}},
        {"two, default is 2",
         2,
         2,
         CFSTR("Print"),
         CFSTR("Stop"),
         nullptr,
         0,
         {"Print", "Stop", "-", 2, standardCancel, false}},
        {"one, other texts ignored",
         1,
         1,
         CFSTR("Go"),
         CFSTR("Stop"),
         CFSTR("Later"),
         0,
         {"Go", "-", "-", 1, standardCancel, false}},
        {"empty default text",
         1,
         1,
         CFSTR(""),
         nullptr,
         nullptr,
         0,
         {"OK", "-", "-", 1, standardCancel, false}},
        {"three, empty other text",
         3,
         1,
         nullptr,
         CFSTR("Stop"),
         CFSTR(""),
         1,
         {"OK", "Stop", "Don't Save", 1, 2, true}},
        {"three, all given",
         3,
         3,
         CFSTR("Print"),
         CFSTR("Stop"),
         CFSTR("Later"),
         0,
         {"Print", "Stop", "Later", 3, 2, false}},
    };
    for (const BoxCase& c : cases) {
        responder.shown.reset();
        // The last button shown is pressed.
        responder.answer = c.buttons == 3 ? 3 : c.buttons == 2 ? 2 : 1;
        // The call returns the number of the pressed button, so a count of 2 answered with 2 must
        // come back as 2.
        EXPECT_EQ(Common_MessageBoxEx(kAlertCautionAlert, CFSTR("Message"), CFSTR("Explanation"),
                                      c.buttons, c.defaultButton, c.defaultText, c.cancelText,
                                      c.otherText, c.help),
                  responder.answer)
            << c.name;
        // Has to be fatal, because the next line dereferences the optional.
        ASSERT_TRUE(responder.shown) << c.name;
        EXPECT_EQ(*responder.shown, c.expected) << c.name;
    }
}

TEST_F(AlertsTest, CountsOutsideOneToThreeShowThePlatformsButtons) {
    // The nearest counts on either side of the valid range. All three texts are given, yet none
    // may show: the alert falls back to a lone OK.
    for (SInt16 count : {0, 4}) {
        responder.shown.reset();
        Common_MessageBoxEx(kAlertNoteAlert, CFSTR("Message"), nullptr, count, 1, CFSTR("Print"),
                            CFSTR("Stop"), CFSTR("Later"), 0);
        ASSERT_TRUE(responder.shown) << count;
        EXPECT_EQ(*responder.shown,
                  (Shown{"OK", "-", "-", 1, PlatformDefault().cancelButton, false}))
            << count;
    }
    responder.shown.reset();
    // The short form returns a status and not a button: the responder presses button 1 and the
    // result is still noErr.
    EXPECT_EQ(Common_MessageBox(kAlertStopAlert, CFSTR("Message"), CFSTR("Explanation")), noErr);
    ASSERT_TRUE(responder.shown);
    EXPECT_EQ(*responder.shown, PlatformDefault());
}

TEST_F(AlertsTest, AnAlertThatCannotBeMadeIsNotRunAndSaysWhy) {
    PXFailNextAlertCreation(memFullErr);
    EXPECT_EQ(Common_MessageBox(kAlertStopAlert, CFSTR("Message"), nullptr), memFullErr);
    PXFailNextAlertCreation(memFullErr);
    // This form has one return value for both outcomes, so a caller gets the error code, which is
    // negative, where a button number from 1 to 3 would otherwise be.
    EXPECT_EQ(Common_MessageBoxEx(kAlertStopAlert, CFSTR("Message"), nullptr, 2, 1, nullptr,
                                  nullptr, nullptr, 0),
              memFullErr);
    // Covers both calls above, since nothing has filled the value since the fixture was built.
    EXPECT_FALSE(responder.shown);
}

} // namespace
