/*
 * Checks the control calls against a window made anew for each test: lookup, embedding, ownership,
 * disposal, value ranges, states and text data. Controls are created straight into a window and
 * can then be embedded in a pane, even one in another window, after which they live and die with
 * the new owner. Several tests keep using references to disposed controls on purpose, since the
 * library must answer for those with neutral values. Most expected numbers follow from the order
 * in which bounds and values are set.
 */
#include "toolbox_test.h"

#include <vector>

namespace {

// Half of a control's identity: lookups compare this signature as well as the number.
const OSType kSig = PLATFORM_FOURCC('q', 'z', 't', 't');

class ControlsTest : public ToolboxTest {
  protected:
    void SetUp() override {
        Rect bounds = rect(0, 0, 400, 600);
        ASSERT_EQ(PXCreateWindow(&bounds, CFSTR("Dialog"), &window), noErr);
        ASSERT_EQ(GetRootControl(window, &root), noErr);
    }
    // The test's own window goes before the base class cleans up.
    void TearDown() override {
        DisposeWindow(window);
        ToolboxTest::TearDown();
    }

    // Makes an unchecked box in `in`, or in the fixture's window when that is null, and gives it
    // the ID {kSig, id}. The window owns the box, so callers do not release it.
    ControlRef checkbox(SInt32 id, WindowRef in = nullptr) {
        Rect bounds = rect(10, 20, 28, 200);
        ControlRef c = nullptr;
        EXPECT_EQ(CreateCheckBoxControl(in ? in : window, &bounds, CFSTR("Collate"), 0, true, &c),
                  noErr);
        ControlID cid = {kSig, id};
        SetControlID(c, &cid);
        return c;
    }

    WindowRef window = nullptr;
    ControlRef root = nullptr;
};

TEST_F(ControlsTest, LookupByIDFindsNestedControlsAndReportsAbsentOnes) {
    Rect bounds = rect(0, 0, 100, 100);
    ControlRef pane = nullptr;
    ASSERT_EQ(CreateUserPaneControl(window, &bounds, 0, &pane), noErr);
    ControlRef box = checkbox(300);
    // The box now sits two levels below the window, under root and pane, so the lookup has to
    // descend to find it.
    ASSERT_EQ(EmbedControl(box, pane), noErr);

    ControlRef found = nullptr;
    ControlID id = {kSig, 300};
    EXPECT_EQ(GetControlByID(window, &id, &found), noErr);
    EXPECT_EQ(found, box);

    // Same number, other signature; and a number nobody has.
    for (ControlID missing :
         {ControlID{PLATFORM_FOURCC('q', 'z', 'f', 'n'), 300}, ControlID{kSig, 301}}) {
        // Set to a real control before each try, so the null checked below proves that a failed
        // lookup clears the result.
        found = box;
        EXPECT_EQ(GetControlByID(window, &missing, &found), errUnknownControl);
        EXPECT_EQ(found, nullptr);
    }

    ControlRef parent = nullptr;
    EXPECT_EQ(GetSuperControl(box, &parent), noErr);
    EXPECT_EQ(parent, pane);
    UInt16 count = 0;
    CountSubControls(root, &count);
    // Just the pane: embedding took the box out of the root, and the count covers direct children,
    // not deeper ones.
    EXPECT_EQ(count, 1);
}

TEST_F(ControlsTest, EmbeddingRefusesCyclesAndNonContainers) {
    Rect bounds = rect(0, 0, 100, 100);
    ControlRef outer = nullptr, inner = nullptr;
    CreateUserPaneControl(window, &bounds, 0, &outer);
    CreateUserPaneControl(window, &bounds, 0, &inner);
    ASSERT_EQ(EmbedControl(inner, outer), noErr);
    // The inner pane is already inside the outer one, so this would close a loop; the next line
    // tries the shortest loop, a pane in itself.
    EXPECT_EQ(EmbedControl(outer, inner), paramErr);
    EXPECT_EQ(EmbedControl(outer, outer), paramErr);
    ControlRef box = checkbox(1);
    EXPECT_EQ(EmbedControl(inner, box), paramErr);
    // The root holds the outer pane and cannot be moved beneath it.
    EXPECT_EQ(EmbedControl(root, outer), paramErr);
}

TEST_F(ControlsTest, ControlMovedToAnotherWindowOutlivesItsFirstWindow) {
    Rect bounds = rect(0, 0, 300, 300);
    WindowRef nib = nullptr;
    ASSERT_EQ(PXCreateWindow(&bounds, nullptr, &nib), noErr);
    ControlRef moved = checkbox(310, nib);
    ControlRef leftBehind = checkbox(311, nib);
    Rect paneBounds = rect(0, 0, 200, 200);
    ControlRef pane = nullptr;
    ASSERT_EQ(CreateUserPaneControl(window, &paneBounds, 0, &pane), noErr);
    Rect staticBounds = rect(0, 0, 16, 100);
    ControlRef label = nullptr;
    CreateStaticTextControl(nib, &staticBounds, CFSTR("Offset:"), nullptr, &label);
    ASSERT_EQ(EmbedControl(label, moved), paramErr); // a checkbox holds nothing

    // Embedding across windows also changes the owner, which decides what the disposal below takes
    // along.
    ASSERT_EQ(EmbedControl(moved, pane), noErr);
    EXPECT_EQ(GetControlOwner(moved), window);
    // The moved box, the box left behind, the label and the pane make four; root controls are not
    // counted. The refused embedding left the label in the first window, so it goes with that
    // window.
    EXPECT_EQ(PXLiveControlCount(), 4);

    DisposeWindow(nib);
    EXPECT_EQ(PXLiveControlCount(), 2);         // the pane and the moved checkbox
    EXPECT_FALSE(IsControlEnabled(leftBehind)); // gone, and known to be gone
    SetControlValue(moved, 1);
    EXPECT_EQ(GetControlValue(moved), 1);
    ControlRef found = nullptr;
    ControlID id = {kSig, 310};
    // The ID travels with the control and is now found through the new window.
    EXPECT_EQ(GetControlByID(window, &id, &found), noErr);
    EXPECT_EQ(found, moved);
}

// More controls than the registry keeps at hand, each asked about before
// half of them go: every one that went, and its popup's menu, is refused,
// and every one left is still answered for, wherever its address falls.
TEST_F(ControlsTest, ManyControlsDisposedAmongLiveOnesAreEachKnownToBeGone) {
    constexpr int kControls = 3000;
    std::vector<ControlRef> controls;
    std::vector<MenuRef> menus;
    Rect bounds = rect(0, 0, 20, 100);
    for (int i = 0; i < kControls; i++) {
        ControlRef popup = nullptr;
        ASSERT_EQ(CreatePopupButtonControl(window, &bounds, nullptr, 0, false, 0, 0, 0, &popup),
                  noErr);
        MenuRef menu = GetControlPopupMenuHandle(popup);
        ASSERT_NE(menu, nullptr);
        // The item is added and the maximum raised before the value is set: a new popup ranges
        // from 0 to 0, so a value of 1 set first would be pinned to 0.
        AppendMenuItemTextWithCFString(menu, CFSTR("A4"), 0, 0, nullptr);
        SetControlMaximum(popup, 1);
        SetControlValue(popup, 1);
        controls.push_back(popup);
        menus.push_back(menu);
    }
    // Every even index goes, so each disposed control has a live neighbour in creation order.
    for (int i = 0; i < kControls; i += 2)
        DisposeControl(controls[i]);
    for (int i = 0; i < kControls; i++) {
        // Index 0 is disposed and must answer 0, disabled and no items; index 1 is live and must
        // answer 1, enabled and one item. The menu is asked through its own saved reference, not
        // through the popup.
        const bool live = i % 2 == 1;
        EXPECT_EQ(GetControlValue(controls[i]), live ? 1 : 0) << i;
        EXPECT_EQ(IsControlEnabled(controls[i]), live) << i;
        EXPECT_EQ(CountMenuItems(menus[i]), live ? 1 : 0) << i;
    }
    EXPECT_EQ(PXLiveControlCount(), kControls / 2);
}

TEST_F(ControlsTest, DefaultButtonStaysWithItsWindow) {
    Rect bounds = rect(360, 500, 380, 580);
    ControlRef print = nullptr;
    ASSERT_EQ(CreatePushButtonControl(window, &bounds, CFSTR("Print"), &print), noErr);
    ASSERT_EQ(SetWindowDefaultButton(window, print), noErr);
    ControlRef button = nullptr;
    EXPECT_EQ(GetWindowDefaultButton(window, &button), noErr);
    EXPECT_EQ(button, print);

    WindowRef other = nullptr;
    PXCreateWindow(&bounds, nullptr, &other);
    EXPECT_EQ(SetWindowDefaultButton(other, print), paramErr); // not its control
    ControlRef otherRoot = nullptr;
    GetRootControl(other, &otherRoot);
    // Moving the button to another window must clear it as the first window's default, or that
    // window would point at a control it no longer owns.
    EmbedControl(print, otherRoot);
    GetWindowDefaultButton(window, &button);
    EXPECT_EQ(button, nullptr);

    // Brought back and made the default again, so that disposal is tried as the second way of
    // losing it.
    EmbedControl(print, root);
    SetWindowDefaultButton(window, print);
    DisposeControl(print);
    GetWindowDefaultButton(window, &button);
    EXPECT_EQ(button, nullptr);
    DisposeWindow(other);
}

// One row: the range, the value asked for and the value that must be read back.
struct PinCase {
    const char* what;
    SInt16 minimum, maximum, set, expected;
};

TEST_F(ControlsTest, ValuesOutsideTheRangePinToTheNearerBound) {
    const PinCase cases[] = {
        {"inside", 1, 5, 3, 3},       {"above", 1, 5, 9, 5},
        {"below", 1, 5, 0, 1},        {"far below", 1, 5, -32768, 1},
        {"single value", 1, 1, 4, 1}, {"negative range", -3, -1, 0, -1},
    };
    Rect bounds = rect(40, 175, 60, 425);
    ControlRef popup = nullptr;
    ASSERT_EQ(CreatePopupButtonControl(window, &bounds, nullptr, 0, false, 0, 0, 0, &popup), noErr);
    for (const auto& c : cases) {
        // The popup is reused, so its range is first opened to all of SInt16; neither new bound
        // then crosses one left by the row before. For the negative range the maximum becomes -1
        // while the minimum is -32768, then the minimum rises to -3, and setting 0 pins to -1.
        SetControlMinimum(popup, -32768);
        SetControlMaximum(popup, 32767);
        SetControlMaximum(popup, c.maximum);
        SetControlMinimum(popup, c.minimum);
        SetControlValue(popup, c.set);
        EXPECT_EQ(GetControlValue(popup), c.expected) << c.what;
    }

    // The checkbox ranges over off and on.
    ControlRef box = checkbox(1);
    SetControlValue(box, 2);
    EXPECT_EQ(GetControlValue(box), 1);
    SetControlValue(box, -1);
    EXPECT_EQ(GetControlValue(box), 0);
}

TEST_F(ControlsTest, NarrowingTheRangeRepinsTheValueAndKeepsMinimumBelowMaximum) {
    Rect bounds = rect(40, 175, 60, 425);
    ControlRef popup = nullptr;
    CreatePopupButtonControl(window, &bounds, nullptr, 0, false, 0, 0, 0, &popup);
    // The starting point for the steps below: minimum, maximum and value are all 0.
    EXPECT_EQ(GetControlValue(popup), 0);
    EXPECT_EQ(GetControlMaximum(popup), 0);
    SetControlMinimum(popup, 1); // above the maximum: it rises along
    EXPECT_EQ(GetControlMaximum(popup), 1);
    // Nobody set the value: it was 0, fell below the new minimum and was lifted to 1.
    EXPECT_EQ(GetControlValue(popup), 1);
    SetControlMaximum(popup, 7);
    SetControlValue(popup, 7);
    SetControlMaximum(popup, 4);
    // The value 7 no longer fits the range 1 to 4 and drops to its top.
    EXPECT_EQ(GetControlValue(popup), 4);
    SetControlMaximum(popup, 0); // below the minimum: it follows down
    EXPECT_EQ(GetControlMinimum(popup), 0);
    EXPECT_EQ(GetControlValue(popup), 0);
}

TEST_F(ControlsTest, StatesAreKeptUntilChanged) {
    ControlRef box = checkbox(1);
    EXPECT_TRUE(IsControlEnabled(box));
    EXPECT_EQ(DisableControl(box), noErr);
    // Disabling a control twice is no error.
    EXPECT_EQ(DisableControl(box), noErr);
    SetControlValue(box, 1); // other changes leave it disabled
    EXPECT_FALSE(IsControlEnabled(box));
    EnableControl(box);
    EnableControl(box);
    EXPECT_TRUE(IsControlEnabled(box));

    SetControlVisibility(box, false, false);
    EXPECT_FALSE(IsControlVisible(box));
    // A negative number shows that the reference keeps its sign.
    SetControlReference(box, -7);
    EXPECT_EQ(GetControlReference(box), -7);
    Rect moved = rect(100, 20, 118, 200), got;
    SetControlBounds(box, &moved);
    GetControlBounds(box, &got);
    // The box moved down by 80 and kept its height of 18.
    EXPECT_EQ(got.top, 100);
    EXPECT_EQ(got.bottom, 118);
}

TEST_F(ControlsTest, StaticTextTakesANewStringAndHandsItBackRetained) {
    Rect bounds = rect(42, 20, 58, 170);
    ControlRef label = nullptr;
    ASSERT_EQ(CreateStaticTextControl(window, &bounds, CFSTR("Staple"), nullptr, &label), noErr);
    CFMutableStringRef text = CFStringCreateMutable(kCFAllocatorDefault, 0);
    CFStringAppendCString(text, "Staple:", kCFStringEncodingUTF8);
    // The size a 32-bit caller gives, and the size of a reference here.
    for (Size size : {(Size)4, (Size)sizeof(CFStringRef)}) {
        // `&text` points at a whole reference whichever size is stated, so the size 4 must not
        // lead to a shortened pointer being stored. The second pass sets the string the control
        // already holds.
        ASSERT_EQ(SetControlData(label, kControlEntireControl, kControlStaticTextCFStringTag, size,
                                 &text),
                  noErr);
    }
    CFRelease(text); // the control keeps its own reference

    CFStringRef got = nullptr;
    Size actual = 0;
    // The reference handed back is retained for the caller, so it is released below, as is the
    // title copied afterwards.
    ASSERT_EQ(GetControlData(label, 0, kControlStaticTextCFStringTag, sizeof got, &got, &actual),
              noErr);
    EXPECT_EQ(actual, (Size)sizeof(CFStringRef));
    EXPECT_EQ(utf8(got), "Staple:");
    CFRelease(got);
    CFStringRef title = nullptr;
    // A static text's title is the same text that was set through the data tag.
    CopyControlTitleAsCFString(label, &title);
    EXPECT_EQ(utf8(title), "Staple:");
    CFRelease(title);
}

TEST_F(ControlsTest, ControlDataRefusesWhatItCannotHold) {
    ControlRef box = checkbox(1);
    Rect bounds = rect(42, 20, 58, 170);
    ControlRef label = nullptr;
    CreateStaticTextControl(window, &bounds, nullptr, nullptr, &label);
    CFStringRef text = CFSTR("Punch:");
    // A checkbox does not take the static text tag, and the label refuses a tag it does not know.
    // Both get errDataNotSupported, while a known tag with a bad size or a null string gets
    // paramErr.
    EXPECT_EQ(SetControlData(box, 0, kControlStaticTextCFStringTag, sizeof text, &text),
              errDataNotSupported);
    EXPECT_EQ(SetControlData(label, 0, PLATFORM_FOURCC('f', 'o', 'n', 't'), sizeof text, &text),
              errDataNotSupported);
    EXPECT_EQ(SetControlData(label, 0, kControlStaticTextCFStringTag, 2, &text), paramErr);
    CFStringRef none = nullptr;
    EXPECT_EQ(SetControlData(label, 0, kControlStaticTextCFStringTag, sizeof none, &none),
              paramErr);
    CFStringRef small[1] = {nullptr};
    // Two bytes cannot hold a reference, so reading is refused just as writing with that size is.
    EXPECT_EQ(GetControlData(label, 0, kControlStaticTextCFStringTag, 2, small, nullptr), paramErr);

    CFStringRef title = nullptr; // no text yet: an empty string
    ASSERT_EQ(CopyControlTitleAsCFString(label, &title), noErr);
    EXPECT_EQ(CFStringGetLength(title), 0);
    // Even the empty title is a copy that the caller must release.
    CFRelease(title);
}

} // namespace
