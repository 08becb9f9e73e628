/*
 * Exercises the menu behind a popup button: adding, deleting and enabling items, and who owns
 * their texts. The fixture makes a window with a popup whose menu starts empty, and the tests
 * change that menu directly, reading the control where the two might be thought to move together.
 * Items are numbered from 1. Neither popup nor menu is disposed of by a test; both go with the
 * window in TearDown.
 */
#include "toolbox_test.h"

namespace {

class MenusTest : public ToolboxTest {
  protected:
    void SetUp() override {
        Rect bounds = rect(0, 0, 400, 600);
        ASSERT_EQ(PXCreateWindow(&bounds, nullptr, &window), noErr);
        Rect popupBounds = rect(40, 175, 60, 425);
        ASSERT_EQ(
            CreatePopupButtonControl(window, &popupBounds, nullptr, 0, false, 0, 0, 0, &popup),
            noErr);
        menu = GetControlPopupMenuHandle(popup);
        ASSERT_NE(menu, nullptr);
    }
    void TearDown() override {
        DisposeWindow(window);
        ToolboxTest::TearDown();
    }

    void fill(std::initializer_list<const char*> texts) {
        for (const char* t : texts) {
            CFStringRef s = string(t);
            ASSERT_EQ(AppendMenuItemTextWithCFString(menu, s, 0, 0, nullptr), noErr);
            CFRelease(s); // the menu holds its own reference
        }
    }

    // Turns a failed lookup into "(none)", so a test can compare a missing item like any other
    // text. The copied string is owned here and released once converted.
    std::string itemText(MenuItemIndex item) {
        CFStringRef text = nullptr;
        if (CopyMenuItemTextAsCFString(menu, item, &text) != noErr) return "(none)";
        std::string result = utf8(text);
        CFRelease(text);
        return result;
    }

    WindowRef window = nullptr;
    ControlRef popup = nullptr;
    MenuRef menu = nullptr;
};

TEST_F(MenusTest, RebuildingTheMenuReplacesEveryItem) {
    fill({"Placeholder 1", "Placeholder 2"});
    ASSERT_EQ(DeleteMenuItems(menu, 1, CountMenuItems(menu)), noErr);
    EXPECT_EQ(CountMenuItems(menu), 0);
    EXPECT_EQ(DeleteMenuItems(menu, 1, CountMenuItems(menu)), noErr); // empty: nothing to do

    fill({"Off", "Top Left", "Dual Left"});
    MenuItemIndex added = 0;
    AppendMenuItemTextWithCFString(menu, CFSTR("Saddle"), 0, 0, &added);
    EXPECT_EQ(added, 4);
    EXPECT_EQ(itemText(2), "Top Left");
    EXPECT_EQ(itemText(4), "Saddle");
    EXPECT_EQ(itemText(5), "(none)");
    EXPECT_EQ(itemText(0), "(none)");

    // From the middle, past the end: what is there goes.
    EXPECT_EQ(DeleteMenuItems(menu, 2, 10), noErr);
    EXPECT_EQ(CountMenuItems(menu), 1);
    EXPECT_EQ(itemText(1), "Off");
    // One item is left, so a start at 3 is out of range and refused, unlike the call on the empty
    // menu above, which asked for a count of 0.
    EXPECT_EQ(DeleteMenuItems(menu, 3, 1), paramErr);
}

TEST_F(MenusTest, ADisabledItemStaysDisabledUntilEveryItemIsEnabled) {
    fill({"Off", "Top Left", "Dual Left"});
    DisableMenuItem(menu, 2);
    DisableMenuItem(menu, 2);
    EnableMenuItem(menu, 3); // another item: no effect on 2
    SetControlValue(popup, 1);
    EXPECT_TRUE(IsMenuItemEnabled(menu, 1));
    EXPECT_FALSE(IsMenuItemEnabled(menu, 2));
    EXPECT_TRUE(IsMenuItemEnabled(menu, 3));

    EnableAllMenuItems(menu);
    for (MenuItemIndex i = 1; i <= 3; ++i)
        EXPECT_TRUE(IsMenuItemEnabled(menu, i)) << i;
    // After the bulk call, single calls on item 2 still work, and the last one made decides.
    EnableMenuItem(menu, 2);
    DisableMenuItem(menu, 2);
    EnableMenuItem(menu, 2);
    EXPECT_TRUE(IsMenuItemEnabled(menu, 2));

    // Items that do not exist are never enabled, and changing them is harmless.
    DisableMenuItem(menu, 9);
    EXPECT_FALSE(IsMenuItemEnabled(menu, 0));
    EXPECT_FALSE(IsMenuItemEnabled(menu, 4));
}

TEST_F(MenusTest, TheMaximumDoesNotFollowTheItemCount) {
    fill({"A", "B", "C"});
    EXPECT_EQ(GetControlMaximum(popup), 0);
    SetControlMinimum(popup, 1);
    SetControlMaximum(popup, CountMenuItems(menu));
    SetControlValue(popup, 3);
    // With every item gone, maximum and value both stay at 3, so whoever rebuilds a menu must set
    // the control's range and value again.
    DeleteMenuItems(menu, 1, 3);
    EXPECT_EQ(GetControlMaximum(popup), 3);
    EXPECT_EQ(GetControlValue(popup), 3);
}

TEST_F(MenusTest, ItemTextsAreRetainedNotCopied) {
    CFStringRef text = string("Output Tray 1");
    // The counts are compared with this starting point and not with fixed numbers: appending adds
    // one reference, deleting the item gives it back.
    CFIndex before = CFGetRetainCount(text);
    AppendMenuItemTextWithCFString(menu, text, 0, 0, nullptr);
    EXPECT_EQ(CFGetRetainCount(text), before + 1);
    DeleteMenuItems(menu, 1, 1);
    EXPECT_EQ(CFGetRetainCount(text), before);
    AppendMenuItemTextWithCFString(menu, text, 0, 0, nullptr);
    CFRelease(text); // the window's disposal releases the menu's reference
    EXPECT_EQ(AppendMenuItemTextWithCFString(menu, nullptr, 0, 0, nullptr), paramErr);
}

} // namespace
