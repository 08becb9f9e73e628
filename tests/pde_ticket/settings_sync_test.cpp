// Loading the pane's rows from the ticket's PPD dictionary and saving them back.
#include "leak_check.h"
#include "pane_rows.h"
#include "print_session.h"

#include <pde/ticket_sync.h>

#include <optional>

namespace {

using namespace test_support;

// Runs Common_LoadTicketSettings and Common_SaveUISettings on a hand-built pane and the session's
// PPD dictionary. Loading turns a keyword's entry into a control value and a curOption; saving
// turns the control value back into an option keyword under the main keyword. SyncPane fixes the
// starting values, options and defaults, so the numbers expected in the tests follow from its
// constructor. Popup values count from 1 and checkbox values from 0, and each kind takes its own
// path through both calls.
const std::vector<Option> kStaple = {
    {"None", "None"}, {"One", "One"}, {"Two", "Two"}, {"Four", "Four"}, {"Saddle", "Saddle"}};
const std::vector<Option> kOffset = {{"False", "Off"}, {"True", "On"}};

// An absent key gives nullopt, which keeps it apart from an empty text. The value is only borrowed
// from the dictionary, so just the key made here is released.
std::optional<std::string> Entry(CFDictionaryRef dict, const std::string& key) {
    CFStringRef k = makeUTF8(key);
    CFTypeRef value = CFDictionaryGetValue(dict, k);
    CFRelease(k);
    if (value == nullptr) return std::nullopt;
    return utf8Of(value);
}

// Releases the key it makes; the value's reference stays with the caller, who releases it
// afterwards.
void Put(CFMutableDictionaryRef dict, const std::string& key, CFTypeRef value) {
    CFStringRef k = makeUTF8(key);
    CFDictionarySetValue(dict, k, value);
    CFRelease(k);
}

void PutString(CFMutableDictionaryRef dict, const std::string& key, const std::string& value) {
    CFStringRef v = makeUTF8(value);
    Put(dict, key, v);
    CFRelease(v);
}

// A popup Staple row, a checkbox Offset row and a popup Fold row without a
// default, with real controls; keyTable row i beside row i.
struct SyncPane {
    TestWindow window;
    // The count must match the rows filled in the constructor and the entries of keys, because row
    // i is read together with key row i.
    TestContext ctx{4};
    std::vector<KEYTABLE_PPD> keys = MakeKeyTable({{"Staple", 3, 314, 313, 1},
                                                   {"Offset", 4, 301, 301, 1},
                                                   {"Fold", 3, 318, 317, 1},
                                                   {"Punch", 3, 316, 315, 1}});

    SyncPane() {
        PDECTRLTBL& staple = ctx.row(0);
        GiveOptions(&staple, 5, "Staple", kStaple, 10);
        staple.control =
            window.popup(314, {0, 0, 20, 100}, {"None", "One", "Two", "Four", "Saddle"});
        staple.menu = GetControlPopupMenuHandle(staple.control);
        // Staple's options have the indexes 10 to 14, so 13 is Four at position 3, which the popup
        // shows as 4.
        staple.defOption = 13;
        staple.defValue = 4;
        // The row starts on One (value 2, index 11), away from its default, so a kept state and a
        // restored default give different numbers.
        SetControlValue(staple.control, 2);
        staple.curOption = 11;

        PDECTRLTBL& offset = ctx.row(1);
        GiveOptions(&offset, 6, "Offset", kOffset, 20);
        offset.control = window.checkbox(301, {0, 0, 18, 100});
        offset.defOption = 20;
        offset.defValue = 0;
        // Offset starts ticked, on True with index 21, while its default is False with index 20.
        SetControlValue(offset.control, 1);
        offset.curOption = 21;

        PDECTRLTBL& fold = ctx.row(2);
        GiveOptions(&fold, 7, "Fold", {{"None", "None"}, {"Half", "Half"}}, 30);
        fold.control = window.popup(318, {0, 0, 20, 100}, {"None", "Half"});
        fold.menu = GetControlPopupMenuHandle(fold.control);
        SetControlValue(fold.control, 2);
        fold.curOption = 31;

        // Dropped at embedding: keeps its options but takes part in nothing.
        PDECTRLTBL& punch = ctx.row(3);
        GiveOptions(&punch, 8, "Punch", {{"None", "None"}, {"Two", "Two"}}, 40);
        // Has to come after GiveOptions, which sets the main index to 8.
        punch.mainIndex = 0;
    }
    SInt16 value(SInt32 row) { return GetControlValue(ctx.row(row).control); }
};

struct LoadCase {
    const char* name;
    const char* staple; // null: no entry; "#": a number
    const char* offset;
    // Staple's expected control value and option index, then the same pair for Offset.
    SInt16 stapleValue, stapleOption, offsetValue, offsetOption;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadTest : public LeakCheckedTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTest, RowsFollowTheDictionary) {
    const LoadCase& c = GetParam();
    PrintSession session(SessionSetup{});
    {
        // The inner block destroys the pane before the session.
        SyncPane pane;
        CFMutableDictionaryRef dict = session.ppdDict();
        SInt32 seven = 7;
        CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &seven);
        for (auto [key, value] : {std::pair{"Staple", c.staple}, std::pair{"Offset", c.offset}}) {
            if (value == nullptr) continue;
            if (std::string(value) == "#")
                Put(dict, key, number);
            else
                PutString(dict, key, value);
        }
        // Released only after the loop, since a case may put the same number under both keywords.
        CFRelease(number);
        // Punch offers Two, so its curOption would become 41 if the dropped row were loaded; it
        // has to stay 0.
        PutString(dict, "Punch", "Two");

        // The status is 0 in all the cases, also for entries of the wrong type or with an unknown
        // option.
        EXPECT_EQ(Common_LoadTicketSettings(pane.ctx.get(), dict, pane.keys.data()), 0);

        EXPECT_EQ(pane.value(0), c.stapleValue);
        EXPECT_EQ(pane.ctx.row(0).curOption, c.stapleOption);
        EXPECT_EQ(pane.value(1), c.offsetValue);
        EXPECT_EQ(pane.ctx.row(1).curOption, c.offsetOption);
        // Fold has no entry and no default: option 0, and the popup pins
        // the asked value 0 to its first item.
        EXPECT_EQ(pane.value(2), 1);
        EXPECT_EQ(pane.ctx.row(2).curOption, 0);
        EXPECT_EQ(pane.ctx.row(3).curOption, 0);
    }
}

// Saddle is at position 4, so the popup shows 5 and the index is 10 + 4 = 14. A missing entry
// brings back the default, Four as 4 and 13, but an unusable one leaves the row on One, 2 and 11.
// The match heeds case: "true" is not True, so Offset stays at 1 and 21.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadTest,
    ::testing::Values(LoadCase{"NoEntriesShowDefaults", nullptr, nullptr, 4, 13, 0, 20},
                      LoadCase{"FirstPosition", "None", "False", 1, 10, 0, 20},
                      LoadCase{"LaterPosition", "Saddle", "True", 5, 14, 1, 21},
                      LoadCase{"NotAStringKeepsState", "#", "#", 2, 11, 1, 21},
                      LoadCase{"UnofferedOptionKeepsState", "Triple", "true", 2, 11, 1, 21}),
    [](const auto& info) { return std::string(info.param.name); });

class SaveTest : public LeakCheckedTest {};

TEST_F(SaveTest, WritesWhatTheControlsShowAndLeavesOtherEntries) {
    PrintSession session(SessionSetup{});
    {
        SyncPane pane;
        // A checkbox whose keyword offers one option has nothing to save
        // when ticked.
        PDECTRLTBL& lone = pane.ctx.row(2);
        // GiveOptions stores a new list over the old pointer without releasing it, so the first
        // list has to go here.
        CFRelease(lone.optionList);
        lone.optionList = nullptr;
        GiveOptions(&lone, 7, "Fold", {{"Off", "Off"}}, 30);
        lone.control = pane.window.checkbox(330, {0, 0, 18, 100});
        lone.menu = nullptr;
        // Ticked means position 1, but the only option is at position 0, so there is no keyword to
        // save.
        SetControlValue(lone.control, 1);

        CFMutableDictionaryRef dict = session.ppdDict();
        // An old entry that saving has to replace with the option shown, Two at popup value 3.
        PutString(dict, "Staple", "None");
        // No row handles MediaType, so the entry must come through untouched.
        PutString(dict, "MediaType", "Plain");
        SetControlValue(pane.ctx.row(0).control, 3);

        EXPECT_EQ(Common_SaveUISettings(pane.ctx.get(), dict), 0);

        EXPECT_EQ(Entry(dict, "Staple"), "Two");
        EXPECT_EQ(Entry(dict, "Offset"), "True");
        EXPECT_EQ(Entry(dict, "Fold"), std::nullopt);
        EXPECT_EQ(Entry(dict, "Punch"), std::nullopt);
        EXPECT_EQ(Entry(dict, "MediaType"), "Plain");
        // The three are Staple, Offset and MediaType; an entry for Fold or Punch would raise the
        // count.
        EXPECT_EQ(CFDictionaryGetCount(dict), 3);

        // What was saved loads back to the same controls.
        SetControlValue(pane.ctx.row(0).control, 1);
        SetControlValue(pane.ctx.row(1).control, 0);
        Common_LoadTicketSettings(pane.ctx.get(), dict, pane.keys.data());
        EXPECT_EQ(pane.value(0), 3);
        EXPECT_EQ(pane.value(1), 1);
    }
}

} // namespace
