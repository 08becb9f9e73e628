// Why the pass disabled what it did: each source of a reason on a fixture of
// its own, as the dialog reads it through Common_CopyReasons.
#include "cf_refs.h"
#include "leak_check.h"
#include "pane_state.h"
#include "test_pane.h"

#include <pde/reasons.h>

#include <functional>

namespace {

using test_support::LeakCheckedTest;

// The reasons of the last pass, as the dialog asks for them.
class ReasonsTest : public LeakCheckedTest {};
using test_support::Owned;
using test_support::utf8Of;

std::string ReasonsFixture(const char* name) {
    return std::string(R4400_FIXTURES_DIR) + "/reasons/" + name;
}

// A key that is absent gives "", the same as an empty value, so a caller that must tell the two
// apart asks CFDictionaryContainsKey first, as Line does. The value is borrowed from the
// dictionary and is not released.
std::string Text(CFDictionaryRef reason, CFStringRef key) {
    CFTypeRef value = CFDictionaryGetValue(reason, key);
    return value ? utf8Of(value) : "";
}

// An absent key gives -99. As that is negative, Line shows a reason without a position as "*", and
// a missing line number would appear as ":-99" and fail the comparison.
SInt32 Number(CFDictionaryRef reason, CFStringRef key) {
    SInt32 n = -99;
    CFTypeRef value = CFDictionaryGetValue(reason, key);
    if (value) CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &n);
    return n;
}

// Keeps expected lines free of the fixtures' directory: "/x/reasons/dialog.ppd" becomes
// "dialog.ppd". Without a slash, find_last_of returns npos, and npos + 1 wraps to 0, so the whole
// string comes back.
std::string FileName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// One reason in a line: "option source keyword=option file:line", the
// option "*" for every option and the rule's part absent when there is none.
std::string Line(CFDictionaryRef reason) {
    // Only a negative position stands for the whole control. Position 0 is a real item, which the
    // FirstItem case relies on for its "None" line.
    std::string line =
        Number(reason, kPDEReasonPositionKey) < 0 ? "*" : Text(reason, kPDEReasonOptionKey);
    line += " " + Text(reason, kPDEReasonSourceKey);
    // Presence is tested, not the text, since Text cannot tell an absent key from an empty one. A
    // reason without these parts stays as short as "* choices".
    if (CFDictionaryContainsKey(reason, kPDEReasonConstrainingKeywordKey))
        line += " " + Text(reason, kPDEReasonConstrainingKeywordKey) + "=" +
                Text(reason, kPDEReasonConstrainingOptionKey);
    if (CFDictionaryContainsKey(reason, kPDEReasonFileKey))
        line += " " + FileName(Text(reason, kPDEReasonFileKey)) + ":" +
                std::to_string(Number(reason, kPDEReasonLineKey));
    if (CFDictionaryContainsKey(reason, kPDEReasonAssumedKey))
        line += " (" + Text(reason, kPDEReasonAssumedKey) + ")";
    return line;
}

// The reasons of one row, as lines.
std::vector<std::string> Reasons(TestPane& pane, const std::string& keyword) {
    Owned<CFArrayRef> reasons;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void. A failed call therefore goes on to the loop, whose test of the array covers
    // a null result.
    EXPECT_EQ(Common_CopyReasons(pane.context(), &pane.own(keyword), reasons.out()), noErr);
    std::vector<std::string> lines;
    for (CFIndex i = 0; reasons && i < CFArrayGetCount(reasons.get()); i++) {
        // The dictionary belongs to the array, so it is valid only while the Owned array lives.
        // Line copies what it needs into a string.
        auto reason = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(reasons.get(), i));
        // The call names one row, so a reason of another row showing up here is an error even if
        // its line would look right.
        EXPECT_EQ(Text(reason, kPDEReasonKeywordKey), keyword);
        lines.push_back(Line(reason));
    }
    return lines;
}

// Writes into the ticket's own PPD dictionary, so the choice takes effect at the next pass that
// reads the tickets. A failing ASSERT leaves only this helper, not the calling test.
void SetPPDChoice(TestPane& pane, CFStringRef keyword, CFStringRef option) {
    CFMutableDictionaryRef dict = nullptr;
    ASSERT_EQ(PMTicketGetPPDDict(pane.settingsTicket(), 0, 0, &dict), noErr);
    CFDictionarySetValue(dict, keyword, option);
}

// The feed is an array of exactly two strings, the keyword and then its option, for example
// InputSlot and Tray2. The order matters: the first element says how the second is read.
void SetFeed(TestPane& pane, CFStringRef kind, CFStringRef value) {
    const void* elements[2] = {kind, value};
    Owned<CFArrayRef> feed(CFArrayCreate(kCFAllocatorDefault, elements, 2, &kCFTypeArrayCallBacks));
    ASSERT_EQ(PMTicketSetCFArray(pane.settingsTicket(), kPMPrimaryPaperFeedKey, feed.get()), noErr);
}

// The paper's name sits in the paper info ticket nested in the page format ticket, not in the
// print settings. The first ASSERT keeps a failed lookup from writing to kPMNoTicket.
void SetPaper(TestPane& pane, CFStringRef paper) {
    PMTicketRef paperInfo = kPMNoTicket;
    ASSERT_EQ(PMTicketGetTicket(pane.pageFormatTicket(), kPMPaperInfoTicketType, 0, &paperInfo),
              noErr);
    ASSERT_EQ(PMTicketSetCFString(paperInfo, kPMPPDPaperNameKey, paper), noErr);
}

// One fixture and the state that makes it disable something. The equipment goes in before the pane
// is built, the arrangement after it and before the pass.
struct SourceCase {
    const char* name;
    const char* fixture;
    std::map<std::string, std::string> installed;
    // Must hold a callable: calling an empty std::function throws, so cases with nothing to
    // arrange pass a lambda with an empty body.
    std::function<void(TestPane&)> arrange;
    const char* keyword;
    // Compared as a whole vector, so order and number count, not just membership.
    std::vector<std::string> reasons;
};

// GoogleTest finds this overload by the argument's namespace and prints the case's name instead of
// the struct's raw bytes.
void PrintTo(const SourceCase& c, std::ostream* out) {
    *out << c.name;
}

class ReasonSourceTest : public LeakCheckedTest,
                         public ::testing::WithParamInterface<SourceCase> {};

// A full pass, as the pane runs when it opens; then the reasons of one row.
TEST_P(ReasonSourceTest, EachDisabledOptionSaysWhatRuleAndStateAreBehindIt) {
    const SourceCase& c = GetParam();
    {
        PaneOptions options = PaneLayoutOptions();
        options.installed = c.installed;
        TestPane pane(ReasonsFixture(c.fixture), options);
        ASSERT_TRUE(pane.ok()) << pane.error();
        c.arrange(pane);
        // The pass must read the tickets, since several arrangements change nothing but a ticket.
        // A controls-only pass would miss them.
        Common_UpdateControls(pane.context(), kQZUpdateFromTicket);
        EXPECT_EQ(Reasons(pane, c.keyword), c.reasons);
        EXPECT_TRUE(Common_ReasonsAreComplete(pane.context()));
    }
}

// The number after each file name is the rule's line in that fixture, so inserting a line above a
// rule changes what is expected here. Where "* choices" occurs, it follows the reasons of the
// single items.
INSTANTIATE_TEST_SUITE_P(
    Sources, ReasonSourceTest,
    ::testing::Values(
        SourceCase{"ThisPane",
                   "this_pane.ppd",
                   {},
                   [](TestPane& p) { p.choose("Staple", "SaddleStitch"); },
                   "Punch",
                   {"2Hole pane Staple=SaddleStitch this_pane.ppd:34"}},
        SourceCase{"OtherPaneStored",
                   "other_pane.ppd",
                   {},
                   [](TestPane& p) { SetPPDChoice(p, CFSTR("Prepunched"), CFSTR("True")); },
                   "Punch",
                   {"* other-pane Prepunched=True other_pane.ppd:33", "* choices"}},
        // Nothing stored: the Setup pane's default stands in for its choice.
        SourceCase{"OtherPaneAssumed",
                   "assumed.ppd",
                   {},
                   [](TestPane&) {},
                   "Fold",
                   {"ZFold assumed MediaType=Plain assumed.ppd:34 (default)"}},
        // Its default ruled out, the last option the equipment leaves.
        SourceCase{"OtherPaneAssumedLast",
                   "assumed.ppd",
                   {{"PlainPaperTray", "None"}},
                   [](TestPane&) {},
                   "Fold",
                   {"HalfFold assumed MediaType=Heavy assumed.ppd:47 (last)"}},
        SourceCase{"Duplex",
                   "dialog.ppd",
                   {},
                   [](TestPane& p) {
                       // The ticket holds a number, yet the expected reason names the PPD's
                       // option, DuplexNoTumble, so this also covers the translation between them.
                       PMTicketSetSInt32(p.settingsTicket(), kPMDuplexingKey, kPMDuplexNoTumble);
                   },
                   "Fold",
                   {"ZFold dialog Duplex=DuplexNoTumble dialog.ppd:72"}},
        SourceCase{
            "Collation",
            "dialog.ppd",
            {},
            [](TestPane& p) { PMTicketSetBoolean(p.settingsTicket(), kPMCopyCollateKey, false); },
            "Staple",
            {"SaddleStitch dialog Collate=False dialog.ppd:73"}},
        SourceCase{"Paper",
                   "dialog.ppd",
                   {},
                   [](TestPane& p) { SetPaper(p, CFSTR("A6")); },
                   "Punch",
                   {"3Hole dialog PageSize=A6 dialog.ppd:74"}},
        SourceCase{"InputSlot",
                   "dialog.ppd",
                   {},
                   [](TestPane& p) { SetFeed(p, CFSTR("InputSlot"), CFSTR("Tray2")); },
                   "Binding",
                   {"TopBinding dialog InputSlot=Tray2 dialog.ppd:75", "* choices"}},
        SourceCase{"ManualFeed",
                   "dialog.ppd",
                   {},
                   [](TestPane& p) { SetFeed(p, CFSTR("ManualFeed"), CFSTR("True")); },
                   "Fold",
                   {"HalfFold dialog ManualFeed=True dialog.ppd:76"}},
        SourceCase{"DefaultEquipment",
                   "equipment.ppd",
                   {},
                   [](TestPane&) {},
                   "Punch",
                   {"3Hole equipment HolePunchUnit=2_4Hole equipment.ppd:39"}},
        // A rule without first option holds for whatever unit is installed.
        SourceCase{"NoEquipment",
                   "equipment.ppd",
                   {{"HolePunchUnit", "None"}},
                   [](TestPane&) {},
                   "Punch",
                   {"2Hole equipment HolePunchUnit=None equipment.ppd:37",
                    "3Hole equipment HolePunchUnit=None equipment.ppd:37",
                    "4Hole equipment HolePunchUnit=None equipment.ppd:37", "* choices"}},
        // A rule whose second keyword is the equipment names the unit too.
        SourceCase{"RuleReadBackwards",
                   "backwards.ppd",
                   {},
                   [](TestPane&) {},
                   "Punch",
                   {"3Hole equipment HolePunchUnit=2_4Hole backwards.ppd:38"}},
        // The first item has a position like any other.
        SourceCase{"FirstItem",
                   "first_item.ppd",
                   {},
                   [](TestPane& p) { p.choose("Staple", "SaddleStitch"); },
                   "Punch",
                   {"None pane Staple=SaddleStitch first_item.ppd:35",
                    "3Hole pane Staple=SaddleStitch first_item.ppd:36", "* choices"}},
        // The equipment's rule is not one of the pairwise rules: the hole
        // is still said to be the equipment's doing.
        SourceCase{"EquipmentThroughARuleSet",
                   "equipment_rule_set.ppd",
                   {{"HolePunchUnit", "2_3Hole"}},
                   [](TestPane&) {},
                   "Punch",
                   {"4Hole equipment"}},
        SourceCase{"NonUIConstraints",
                   "non_ui.ppd",
                   {},
                   [](TestPane& p) { p.choose("Staple", "SaddleStitch"); },
                   "Fold",
                   {"ZFold pane Staple=SaddleStitch non_ui.ppd:34"}},
        SourceCase{"FewerThanTwoChoices",
                   "choices.ppd",
                   {},
                   [](TestPane& p) { p.choose("Staple", "TopLeft"); },
                   "Fold",
                   {"HalfFold pane Staple=TopLeft choices.ppd:34",
                    "ZFold pane Staple=TopLeft choices.ppd:35", "* choices"}}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

TEST_F(ReasonsTest, AReasonNamesItsRuleAsThePPDWritesIt) {
    TestPane pane(ReasonsFixture("non_ui.ppd"), PaneLayoutOptions());
    ASSERT_TRUE(pane.ok()) << pane.error();
    pane.choose("Staple", "SaddleStitch");
    // A controls-only pass is enough: the choice was made on the pane's own row, not in a ticket.
    Common_UpdateControls(pane.context(), kQZUpdateControlsOnly);
    Owned<CFArrayRef> reasons;
    // A null row asks for the reasons of the whole pane, so the count of one also shows that no
    // other row got a reason.
    ASSERT_EQ(Common_CopyReasons(pane.context(), nullptr, reasons.out()), noErr);
    // Fatal, because the next line takes element 0, which an empty array does not have.
    ASSERT_EQ(CFArrayGetCount(reasons.get()), 1);
    auto reason = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(reasons.get(), 0));
    EXPECT_EQ(Text(reason, kPDEReasonRuleTextKey),
              "*NonUIConstraints: *Staple SaddleStitch *Fold ZFold");
    // Rules are counted from 0. Number would give -99 for an absent key, so 0 also proves that the
    // key is there.
    EXPECT_EQ(Number(reason, kPDEReasonRuleKey), 0);
    EXPECT_EQ(Text(reason, kPDEReasonRuleOptionKey), "SaddleStitch");
    EXPECT_EQ(Text(reason, kPDEReasonDefaultOptionKey), "None");
}

// One pane goes through all the steps, each starting from the state the step before left, so their
// order matters.
TEST_F(ReasonsTest, ReasonsAreThoseOfTheLastPassAndEachIsSaidOnce) {
    TestPane pane(ReasonsFixture("dialog.ppd"), PaneLayoutOptions());
    ASSERT_TRUE(pane.ok()) << pane.error();
    SetPaper(pane, CFSTR("A6"));
    // The second full pass with the same paper keeps the paper's marks, and
    // the same rule also disables the item: one reason all the same.
    Common_UpdateControls(pane.context(), kQZUpdateFromTicket);
    Common_UpdateControls(pane.context(), kQZUpdateFromTicket);
    SInt32 count = 0;
    // These are the raw records, before Common_CopyReasons merges them. The array is only read
    // here and not released.
    const PDEReasonRecord* records = Common_GetReasonRecords(pane.context(), &count);
    std::vector<UInt8> kinds;
    for (SInt32 i = 0; i < count; i++)
        if (records[i].constrained == &pane.own("Punch")) kinds.push_back(records[i].kind);
    // The same item has two records, first as unavailable and then by the rule, while the check
    // below expects a single line. The merging is thus shown to happen on the way out, not when
    // recording.
    EXPECT_EQ(kinds, (std::vector<UInt8>{kPDEReasonUnavailable, kPDEReasonRule}));
    EXPECT_EQ(Reasons(pane, "Punch"),
              std::vector<std::string>{"3Hole dialog PageSize=A6 dialog.ppd:74"});

    // With A4 the rule no longer applies. An empty answer shows that a pass replaces the earlier
    // reasons instead of adding to them.
    SetPaper(pane, CFSTR("A4"));
    Common_UpdateControls(pane.context(), kQZUpdateFromTicket);
    EXPECT_TRUE(Reasons(pane, "Punch").empty());

    // A pane that turned recording off answers nothing, and disables alike.
    SetPaper(pane, CFSTR("A6"));
    Common_UpdateControls(pane.context(), kQZUpdateFromTicket);
    // Makes the next checks mean something: with no reasons to begin with, an empty answer after
    // recording is turned off would prove nothing.
    ASSERT_FALSE(Reasons(pane, "Punch").empty());
    // The reasons must vanish at once, without waiting for another pass. The pass below then runs
    // unrecorded and must still leave 3Hole disabled.
    Common_SetReasonRecording(pane.context(), false);
    EXPECT_TRUE(Reasons(pane, "Punch").empty()) << "the last pass's reasons, right after";
    Common_UpdateControls(pane.context(), kQZUpdateFromTicket);
    EXPECT_FALSE(pane.itemEnabled("Punch", "3Hole"));
    EXPECT_TRUE(Reasons(pane, "Punch").empty());
}

} // namespace
