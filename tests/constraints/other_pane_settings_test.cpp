// Reading the other panes' options back from the ticket's PPD dictionary.
#include "leak_check.h"
#include "test_pane.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

using test_support::LeakCheckedTest;

// Reading the other panes' settings from the ticket.
class OtherPaneSettingsTest : public LeakCheckedTest {};

// A key table of the given keywords, ended by its end row.
std::vector<KEYTABLE_PPD> KeyTable(const std::vector<const char*>& keywords) {
    // One row more than there are keywords: {"MediaType"} gives a row with index 0 and an end row
    // with index -1. The keywords are stored as Pascal strings, with the length in front.
    std::vector<KEYTABLE_PPD> table(keywords.size() + 1);
    for (size_t i = 0; i < keywords.size(); i++) {
        table[i].index = SInt32(i);
        c2pstrcpy(table[i].keyword, keywords[i]);
    }
    table.back().index = -1;
    return table;
}

PaneOptions OtherPanes() {
    PaneOptions options;
    // PageSize gets a row in the pane but is left out of the key tables the tests pass in.
    options.other = {"PageSize", "MediaType", "QZMediaColor", "FeedDirection", "NotInThePPD"};
    return options;
}

// In colorStates 0 means available and 1 unavailable, one entry per option in the order given. A
// null store leaves the ticket's dictionary as the pane set it up.
struct StoredCase {
    const char* name;
    std::function<void(CFMutableDictionaryRef)> store; // what the other pane left in the ticket
    std::vector<UInt8> colorStates;                    // QZMediaColor: White, Blue, Yellow
    const char* expected;                              // QZMediaColor's option, "" = none
};

// GoogleTest finds this overload through the parameter's type and shows the case name in its
// messages instead of the object's bytes.
void PrintTo(const StoredCase& c, std::ostream* out) {
    *out << c.name;
}

class StoredOptionTest : public LeakCheckedTest,
                         public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredOptionTest, ReadsTheStoredOptionOrFallsBack) {
    const StoredCase& c = GetParam();
    {
        TestPane pane(FixturePPD("other_panes.ppd"), OtherPanes());
        ASSERT_TRUE(pane.ok()) << pane.error();
        PDECTRLTBL& color = pane.other("QZMediaColor");
        // Written after the pane is built and before the settings are read, so the case decides
        // which colors are available.
        for (size_t k = 0; k < c.colorStates.size(); k++)
            color.optionState[k] = c.colorStates[k];
        CFMutableDictionaryRef ppdDict = nullptr;
        // The dictionary stays the ticket's own and is not released here; what a case stores in it
        // is what the call below reads back.
        ASSERT_EQ(PMTicketGetPPDDict(pane.settingsTicket(), 0, 0, &ppdDict), noErr);
        // Calling an empty std::function throws, so the cases without a store function are skipped
        // here.
        if (c.store) c.store(ppdDict);
        // Overwrites the option left from building the pane, so that a White already in place
        // cannot pass for a result of the call.
        color.curOption = 99;

        auto table = KeyTable({"MediaType", "QZMediaColor", "FeedDirection", "NotInThePPD"});
        EXPECT_EQ(_MyGetOtherPDEDialogSetting(pane.settingsTicket(), pane.context()->otherCtrlTable,
                                              table.data(), 1),
                  noErr);

        EXPECT_EQ(pane.optionName(color, color.curOption), c.expected);
        // The untouched keywords stand at their defaults; the absent one at none.
        EXPECT_EQ(pane.optionName(pane.other("MediaType"), pane.other("MediaType").curOption),
                  "Plain");
        EXPECT_EQ(pane.other("NotInThePPD").curOption, 0);
    }
}

// Takes any CF type, because one case stores a number. The dictionary keeps its own reference, so
// the cases that create a value release it right after storing it.
void Store(CFMutableDictionaryRef dict, CFTypeRef value) {
    CFDictionarySetValue(dict, CFSTR("QZMediaColor"), value);
}

// With nothing stored, the default White is taken if its state is 0, and otherwise the last
// available option, not the first: {1, 0, 0} gives Yellow, {1, 0, 1} gives Blue and {1, 1, 1}
// gives none. A stored value switches this fallback off, so a value that matches no option gives
// none even though White is available. Availability is not asked of a stored option: Blue is kept
// with state 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredOptionTest,
    ::testing::Values(
        StoredCase{"NotStoredDefaultAvailable", nullptr, {0, 0, 0}, "White"},
        StoredCase{"NotStoredDefaultUnavailable", nullptr, {1, 0, 0}, "Yellow"},
        StoredCase{"NotStoredLastAvailableNotFirst", nullptr, {1, 0, 1}, "Blue"},
        StoredCase{"NotStoredNothingAvailable", nullptr, {1, 1, 1}, ""},
        StoredCase{
            "Stored", [](CFMutableDictionaryRef d) { Store(d, CFSTR("Blue")); }, {0, 0, 0}, "Blue"},
        // What the ticket says wins over the default, even when it names nothing.
        StoredCase{"StoredNotOffered",
                   [](CFMutableDictionaryRef d) { Store(d, CFSTR("Gold")); },
                   {0, 0, 0},
                   ""},
        StoredCase{"StoredOtherCase",
                   [](CFMutableDictionaryRef d) { Store(d, CFSTR("blue")); },
                   {0, 0, 0},
                   ""},
        StoredCase{"StoredUnavailable",
                   [](CFMutableDictionaryRef d) { Store(d, CFSTR("Blue")); },
                   {0, 1, 0},
                   "Blue"},
        StoredCase{"StoredNotAString",
                   [](CFMutableDictionaryRef d) {
                       // The key is present but holds no string, so the row ends with no option
                       // and not with the default.
                       SInt32 n = 2;
                       CFNumberRef number =
                           CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &n);
                       Store(d, number);
                       CFRelease(number);
                   },
                   {0, 0, 0},
                   ""},
        StoredCase{"StoredTooLong",
                   [](CFMutableDictionaryRef d) {
                       // A Str255 has room for 255 characters after its length byte, so a text of
                       // 300 cannot be passed on whole as a keyword.
                       CFStringRef text = CFStringCreateWithCString(kCFAllocatorDefault,
                                                                    std::string(300, 'B').c_str(),
                                                                    kCFStringEncodingASCII);
                       Store(d, text);
                       CFRelease(text);
                   },
                   {0, 0, 0},
                   ""},
        StoredCase{"StoredNotASCII",
                   [](CFMutableDictionaryRef d) {
                       // The last character is a u with two dots, which makes a valid CFString
                       // that has no ASCII form.
                       CFStringRef text = CFStringCreateWithCString(
                           kCFAllocatorDefault, "Bl\xc3\xbc", kCFStringEncodingUTF8);
                       Store(d, text);
                       CFRelease(text);
                   },
                   {0, 0, 0},
                   ""}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

TEST_F(OtherPaneSettingsTest, NoDictionaryLeavesEveryRowAsItWas) {
    TestPane pane(FixturePPD("other_panes.ppd"), OtherPanes());
    ASSERT_TRUE(pane.ok()) << pane.error();
    // A marker: both calls below have to leave it standing.
    pane.other("MediaType").curOption = 7;
    auto table = KeyTable({"MediaType"});
    // The ticket reference is a bare number and not one taken from the pane, so no dictionary can
    // be had from it and the call has to report an error.
    EXPECT_NE(_MyGetOtherPDEDialogSetting(PMTicketRef(0x7fff1234), pane.context()->otherCtrlTable,
                                          table.data(), 1),
              noErr);
    // Even the fallback to the default must not run when the dictionary is missing.
    EXPECT_EQ(pane.other("MediaType").curOption, 7);

    // A table of only its end row touches nothing.
    auto empty = KeyTable({});
    // The ticket is a real one this time and the call succeeds, so the unchanged row is due to the
    // empty table alone.
    EXPECT_EQ(_MyGetOtherPDEDialogSetting(pane.settingsTicket(), pane.context()->otherCtrlTable,
                                          empty.data(), 1),
              noErr);
    EXPECT_EQ(pane.other("MediaType").curOption, 7);
}

} // namespace
