// The update pass: repair of selections, controls without a choice, the
// dialog's own keywords and the refresh after a change of paper.
#include "leak_check.h"
#include "pane_state.h"
#include "temp_dir.h"
#include "test_pane.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

namespace {

using test_support::LeakCheckedTest;

// The update pass as a whole.
class UpdatePassTest : public LeakCheckedTest {};

// The keywords the dialog governs, each on the row where the pane keeps it.
std::vector<std::string> CommonRows() {
    // Filling by row constant rather than by appending keeps each keyword on its row whatever the
    // order of the constants.
    std::vector<std::string> rows(kPDECommonRowCount);
    rows[kPDEPageSizeRow] = "PageSize";
    rows[kPDECollateRow] = "Collate";
    rows[kPDEDuplexRow] = "Duplex";
    rows[kPDEInputSlotRow] = "InputSlot";
    rows[kPDEManualFeedRow] = "ManualFeed";
    return rows;
}

// Passed as PaneOptions::other, which keeps its order, so each keyword lands in otherCtrlTable at
// the index of its constant.
const std::vector<std::string> kCommonRows = CommonRows();

// The two maps name only the rows that a case wants checked. The set is compared whole, so a
// control greyed unexpectedly fails the case as well.
struct RepairCase {
    const char* media;
    // These are popup values, which count from 1: Punch at 2 means its second option, 2Hole.
    std::map<std::string, SInt16> values;       // control values after the pass
    std::map<std::string, std::string> current; // current options after the pass
    std::set<std::string> disabledControls;
};

void PrintTo(const RepairCase& c, std::ostream* out) {
    *out << c.media;
}

class RepairTest : public LeakCheckedTest, public ::testing::WithParamInterface<RepairCase> {};

// Each case starts from the same selections, Staple at Dual and the other popups at their
// defaults, and differs only in the medium. What the pass then moves or greys is therefore due to
// the medium's rules.
TEST_P(RepairTest, PopupsLeaveDisabledItemsAndGreyWithoutAChoice) {
    const RepairCase& c = GetParam();
    {
        PaneOptions options;
        options.own = {{"Staple", RowKind::Popup},
                       {"Punch", RowKind::Popup},
                       {"Fold", RowKind::Popup},
                       {"OutputBin", RowKind::Popup}};
        options.other = {"MediaType"};
        TestPane pane(FixturePPD("repair.ppd"), options);
        ASSERT_TRUE(pane.ok()) << pane.error();
        // Dual is not the default, so a repair that falls back to the default shows as a change of
        // both the value and the current option.
        pane.choose("Staple", "Dual");
        pane.set("MediaType", c.media);

        EXPECT_EQ(Common_UpdateControls(pane.context(), kQZUpdateControlsOnly), noErr);

        for (const auto& [keyword, value] : c.values)
            EXPECT_EQ(pane.value(keyword), value) << keyword;
        for (const auto& [keyword, option] : c.current)
            EXPECT_EQ(pane.current(keyword), option) << keyword;
        // Gathers every greyed control and checks on the way that its label was greyed with it,
        // since a popup's label is a separate control.
        std::set<std::string> disabled;
        for (const std::string& keyword : pane.ownKeywords()) {
            if (!pane.enabled(keyword)) {
                disabled.insert(keyword);
                EXPECT_FALSE(IsControlEnabled(pane.own(keyword).label)) << keyword;
            }
        }
        EXPECT_EQ(disabled, c.disabledControls);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MediaTypes, RepairTest,
    ::testing::Values(
        // Staple: Dual disabled, not the default: back to the default.
        // Punch: its default disabled: the first enabled item.
        // OutputBin: one item left: greyed, keeping its selection.
        RepairCase{"Heavy",
                   {{"Staple", 1}, {"Punch", 2}, {"Fold", 1}, {"OutputBin", 1}},
                   {{"Staple", "None"}, {"Punch", "2Hole"}, {"OutputBin", "Tray1"}},
                   {"OutputBin"}},
        // Staple goes to its default although that is disabled too, and is
        // then left with one choice. Fold has no enabled item: it stays.
        RepairCase{"Film",
                   {{"Staple", 1}, {"Punch", 1}, {"Fold", 1}, {"OutputBin", 1}},
                   {{"Staple", "None"}, {"Fold", "None"}},
                   {"Staple", "Fold"}},
        // OutputBin: its default disabled and only its last item left: that
        // item, greyed as the one choice.
        RepairCase{"Gloss",
                   {{"Staple", 3}, {"OutputBin", 3}},
                   {{"Staple", "Dual"}, {"OutputBin", "Tray3"}},
                   {"OutputBin"}}));

TEST_F(UpdatePassTest, AMissingConstraintListStopsThePassButAnEmptyOneDoesNot) {
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty list" : "no list");
        PaneOptions options;
        options.own = {{"Staple", RowKind::Popup}, {"OutputBin", RowKind::Popup}};
        options.other = {"PageSize"};
        TestPane pane(FixturePPD("no_constraints.ppd"), options);
        ASSERT_TRUE(pane.ok()) << pane.error();
        ASSERT_EQ(pane.context()->constraints, nullptr);
        if (empty) pane.context()->constraints = static_cast<UIConstraintList*>(std::calloc(1, 10));
        pane.choose("Staple", "Dual");
        pane.own("Staple").optionState[2] = 1;
        pane.own("OutputBin").optionState[1] = 1;

        Common_UpdateControls(pane.context(), kQZUpdateControlsOnly);

        // The fixed constraints apply either way; the repair and the greying
        // only with a list.
        EXPECT_FALSE(pane.itemEnabled("Staple", "Dual"));
        EXPECT_EQ(pane.value("Staple"), empty ? 1 : 3);
        EXPECT_EQ(pane.enabled("OutputBin"), !empty);
    }
}

// A print-settings ticket value, set before a full pass.
struct TicketCase {
    const char* name;
    // Writes to the pane's print-settings ticket before the pass runs. A case whose function does
    // nothing tests the missing keys.
    std::function<void(PMTicketRef)> set;
    // Rows left out are not checked, so a case can name only the keyword it is about.
    std::map<std::string, std::string> expected; // common row -> option ("" = none)
};

void PrintTo(const TicketCase& c, std::ostream* out) {
    *out << c.name;
}

class CommonKeywordsTest : public LeakCheckedTest,
                           public ::testing::WithParamInterface<TicketCase> {};

// Builds the value for the paper-feed key, in which the second element is what the cases vary. A
// null second gives an array of one element, the too-short case, and is not itself stored. The
// caller owns the result.
CFArrayRef Feed(CFTypeRef second) {
    const void* values[] = {CFSTR("Auto"), second};
    return CFArrayCreate(kCFAllocatorDefault, values, second ? 2 : 1, &kCFTypeArrayCallBacks);
}

void SetFeed(PMTicketRef ticket, CFTypeRef second) {
    CFArrayRef feed = Feed(second);
    PMTicketSetCFArray(ticket, kPMPrimaryPaperFeedKey, feed);
    CFRelease(feed);
}

// The rows are given choices first, so that a kept choice can be told from a cleared one. With
// nothing stored, Collate and Duplex keep theirs, while InputSlot and ManualFeed, which both come
// from the paper feed, end without one.
TEST_P(CommonKeywordsTest, ReadsTheDialogsOwnKeywords) {
    const TicketCase& c = GetParam();
    {
        PaneOptions options;
        options.own = {{"Staple", RowKind::Popup}};
        options.other = kCommonRows;
        TestPane pane(FixturePPD("common_keywords.ppd"), options);
        ASSERT_TRUE(pane.ok()) << pane.error();
        // What the last full pass left, kept where a key is missing.
        pane.set("Collate", "True");
        pane.set("Duplex", "DuplexTumble");
        pane.set("InputSlot", "Tray2");
        pane.set("ManualFeed", "True");
        c.set(pane.settingsTicket());

        // The flag matters: a click's pass, kQZUpdateControlsOnly, does not read the ticket, and
        // the choices set above would simply stay.
        Common_UpdateControls(pane.context(), kQZUpdateFromTicket);

        for (const auto& [keyword, option] : c.expected) {
            PDECTRLTBL& row = pane.other(keyword);
            // A row without a choice has curOption 0, for which optionName finds no entry and
            // returns the empty string, so it matches the cases that expect none.
            EXPECT_EQ(pane.optionName(row, row.curOption), option) << keyword;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tickets, CommonKeywordsTest,
    ::testing::Values(
        TicketCase{"NothingStored",
                   [](PMTicketRef) {},
                   {{"Collate", "True"},
                    {"Duplex", "DuplexTumble"},
                    {"InputSlot", ""},
                    {"ManualFeed", ""}}},
        TicketCase{"CollateOff",
                   [](PMTicketRef t) { PMTicketSetBoolean(t, kPMCopyCollateKey, 0); },
                   {{"Collate", "False"}}},
        TicketCase{"DuplexNone",
                   [](PMTicketRef t) { PMTicketSetSInt32(t, kPMDuplexingKey, kPMDuplexNone); },
                   {{"Duplex", "No"}}},
        TicketCase{"DuplexLongEdge",
                   [](PMTicketRef t) { PMTicketSetSInt32(t, kPMDuplexingKey, kPMDuplexNoTumble); },
                   {{"Duplex", "DuplexNoTumble"}}},
        TicketCase{"DuplexShortEdge",
                   [](PMTicketRef t) { PMTicketSetSInt32(t, kPMDuplexingKey, kPMDuplexTumble); },
                   {{"Duplex", "DuplexTumble"}}},
        TicketCase{"SimplexTumbleIsNo",
                   [](PMTicketRef t) { PMTicketSetSInt32(t, kPMDuplexingKey, kPMSimplexTumble); },
                   {{"Duplex", "No"}}},
        TicketCase{"DuplexUnknown",
                   [](PMTicketRef t) { PMTicketSetSInt32(t, kPMDuplexingKey, 9); },
                   {{"Duplex", ""}}},
        TicketCase{"FeedSlot",
                   [](PMTicketRef t) { SetFeed(t, CFSTR("Tray1")); },
                   {{"InputSlot", "Tray1"}, {"ManualFeed", ""}}},
        // "True" is both a manual feed and, in this PPD, a slot's name.
        TicketCase{"FeedTrue",
                   [](PMTicketRef t) { SetFeed(t, CFSTR("True")); },
                   {{"InputSlot", "True"}, {"ManualFeed", "True"}}},
        TicketCase{"FeedFalse",
                   [](PMTicketRef t) { SetFeed(t, CFSTR("False")); },
                   {{"InputSlot", ""}, {"ManualFeed", "False"}}},
        TicketCase{"FeedTooShort",
                   [](PMTicketRef t) { SetFeed(t, nullptr); },
                   {{"InputSlot", ""}, {"ManualFeed", ""}}},
        TicketCase{"FeedNotAString",
                   [](PMTicketRef t) {
                       // A number is a valid element for the array but not a string, so the pass
                       // has to check the type before it compares names. Both rows are expected to
                       // end without a choice.
                       SInt32 n = 1;
                       CFNumberRef number =
                           CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &n);
                       SetFeed(t, number);
                       CFRelease(number);
                   },
                   {{"InputSlot", ""}, {"ManualFeed", ""}}},
        TicketCase{"FeedTooLong",
                   [](PMTicketRef t) {
                       // A Str255 holds at most 255 characters, so a name of 300 cannot be turned
                       // into one. The rows must end empty rather than match on a shortened name.
                       CFStringRef slot = CFStringCreateWithCString(kCFAllocatorDefault,
                                                                    std::string(300, 'T').c_str(),
                                                                    kCFStringEncodingASCII);
                       SetFeed(t, slot);
                       CFRelease(slot);
                   },
                   {{"InputSlot", ""}, {"ManualFeed", ""}}}),
    [](const ::testing::TestParamInfo<TicketCase>& info) { return std::string(info.param.name); });

TEST_F(UpdatePassTest, SimplexTumbleConstrainsLikeOneSided) {
    PaneOptions options;
    options.own = {{"Staple", RowKind::Popup}};
    options.other = kCommonRows;
    TestPane pane(FixturePPD("common_keywords.ppd"), options);
    ASSERT_TRUE(pane.ok()) << pane.error();
    PMTicketSetSInt32(pane.settingsTicket(), kPMDuplexingKey, kPMSimplexTumble);
    Common_UpdateControls(pane.context(), kQZUpdateFromTicket);
    EXPECT_FALSE(pane.itemEnabled("Staple", "Saddle"));
}

struct VersionCase {
    // In the system's own notation, where 0x1049 stands for 10.4.9. PrintTo writes it in hex so
    // that a failure shows those digits.
    SInt32 version;
    bool refreshes;
};

void PrintTo(const VersionCase& c, std::ostream* out) {
    *out << std::hex << c.version;
}

class SystemVersionTest : public LeakCheckedTest,
                          public ::testing::WithParamInterface<VersionCase> {};

// Each case runs three passes on one pane: a full one after a change of paper, a full one without
// the printer-info ticket, and a click. The version decides the outcome of the first two and must
// not affect the third.
TEST_P(SystemVersionTest, OptionStatesAreReadAgainAfterAPaperChangeFromTenFourOn) {
    const VersionCase& c = GetParam();
    {
        PaneOptions options;
        options.own = {{"Staple", RowKind::Popup}};
        options.other = kCommonRows;
        TestPane pane(FixturePPD("common_keywords.ppd"), options);
        ASSERT_TRUE(pane.ok()) << pane.error();
        // The version is set for the whole platform layer, not for this pane, so it is put back at
        // the end. The checks in between are EXPECTs because a failing ASSERT would leave the test
        // before that and change the version for later tests.
        PXSetSystemVersion(c.version);
        // The pass last saw another paper, and a mark that the PPD does not make.
        pane.set("PageSize", "Letter");
        pane.own("Staple").optionState[1] = 1;

        EXPECT_EQ(Common_UpdateControls(pane.context(), kQZUpdateFromTicket), noErr);
        // Position 1 is the option Left. Reading the states again clears the mark and the item is
        // enabled; otherwise the mark stands and the item stays disabled.
        EXPECT_EQ(pane.own("Staple").optionState[1], c.refreshes ? 0 : 1);
        EXPECT_EQ(pane.itemEnabled("Staple", "Left"), c.refreshes);

        // Without a printer-info ticket only a system that refreshes notices.
        PMSessionRemoveDataFromSession(pane.session(), kPDE_PMPrinterInfoRef);
        // Reading the states again needs the printer-info ticket, so its absence becomes an error
        // from 0x1040 on. Earlier versions do not look for it and succeed.
        EXPECT_EQ(Common_UpdateControls(pane.context(), kQZUpdateFromTicket),
                  c.refreshes ? OSStatus(kPDEErrNotSupported) : OSStatus(noErr));
        // A click never looks.
        EXPECT_EQ(Common_UpdateControls(pane.context(), kQZUpdateControlsOnly), noErr);
        PXSetSystemVersion(0x1049);
    }
}

// 0x103F and 0x1040 are neighbours, so these two cases fix the boundary exactly; the outer two
// confirm each side of it.
INSTANTIATE_TEST_SUITE_P(Versions, SystemVersionTest,
                         ::testing::Values(VersionCase{0x1039, false}, VersionCase{0x103F, false},
                                           VersionCase{0x1040, true}, VersionCase{0x1049, true}));

} // namespace

namespace {

// A PPD whose Staple is constrained by the pane's OutputBin and by
// `otherRules` rules of MediaType, a keyword of another pane.
std::string StapleRulesPPD(const test_support::TempDir& dir, int otherRules) {
    std::string text = R"(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*LanguageEncoding: ISOLatin1
*Manufacturer: "TORVAND"
*ModelName: "TORVAND quellix PRESS R4400"
*NickName: "TORVAND quellix PRESS R4400"
*OpenUI *Staple/Staple: PickOne
*DefaultStaple: None
*Staple None/None: ""
*Staple Single/Single: ""
*Staple Dual/Dual: ""
*Staple Triple/Triple: ""
*CloseUI: *Staple
*OpenUI *OutputBin/OutputBin: PickOne
*DefaultOutputBin: Upper
*OutputBin Upper/Upper: ""
*OutputBin Lower/Lower: ""
*CloseUI: *OutputBin
*OpenUI *MediaType/MediaType: PickOne
*DefaultMediaType: Plain
*MediaType Plain/Plain: ""
*MediaType Heavy/Heavy: ""
*CloseUI: *MediaType
*UIConstraints: *OutputBin Lower *Staple Triple
)";
    for (int r = 0; r < otherRules; r++)
        text += std::string("*UIConstraints: *MediaType Heavy *Staple ") +
                (r % 2 ? "Single" : "Dual") + "\n";
    return dir.write("staple_rules_" + std::to_string(otherRules) + ".ppd", text);
}

// A click reaches the rows it constrains; what the other panes' rows do to
// them has not changed and is not worked out again, so the click does not
// grow with their rules. What those rules disabled stays disabled, and a
// change of those rows is still seen.
TEST_F(UpdatePassTest, AClickLooksAtNoRuleOfTheOtherPanesRowsWhenNoneChanged) {
    const test_support::TempDir dir;
    SInt32 looked[2] = {};
    const int counts[2] = {8, 800};
    for (int n = 0; n < 2; n++) {
        SCOPED_TRACE(std::to_string(counts[n]) + " rules of MediaType");
        PaneOptions options;
        options.own = {{"Staple", RowKind::Popup}, {"OutputBin", RowKind::Popup}};
        options.other = kCommonRows;
        options.other.push_back("MediaType");
        TestPane pane(StapleRulesPPD(dir, counts[n]), options);
        ASSERT_TRUE(pane.ok()) << pane.error();
        // A full pass reads the other panes' options from the ticket.
        Common_UpdateControls(pane.context(), kQZUpdateFromTicket);
        pane.set("MediaType", "Heavy");
        // The first click is worked out whole; the next ones replay it.
        for (const char* bin : {"Lower", "Upper", "Lower"}) {
            pane.choose("OutputBin", bin);
            Common_UpdateControls(pane.context(), kQZUpdateControlsOnly);
        }
        looked[n] = Common_RulesLookedAt(pane.context());
        EXPECT_FALSE(pane.itemEnabled("Staple", "Triple"));
        EXPECT_FALSE(pane.itemEnabled("Staple", "Single"));
        EXPECT_FALSE(pane.itemEnabled("Staple", "Dual"));
        EXPECT_TRUE(pane.itemEnabled("Staple", "None"));

        pane.set("MediaType", "Plain");
        pane.choose("OutputBin", "Upper");
        Common_UpdateControls(pane.context(), kQZUpdateControlsOnly);
        EXPECT_TRUE(pane.itemEnabled("Staple", "Single"));
        EXPECT_TRUE(pane.itemEnabled("Staple", "Dual"));
        EXPECT_TRUE(pane.itemEnabled("Staple", "Triple"));
    }
    EXPECT_GT(looked[0], 0);
    EXPECT_EQ(looked[1], looked[0]);
}

// A full pass looks at the rules of the options the rows hold: rules of an
// option no row holds, however many, cost a sync nothing.
TEST_F(UpdatePassTest, ASyncLooksAtNoRuleOfAnOptionNoRowHolds) {
    const test_support::TempDir dir;
    SInt32 looked[2] = {};
    const int counts[2] = {8, 800};
    for (int n = 0; n < 2; n++) {
        SCOPED_TRACE(std::to_string(counts[n]) + " rules of MediaType");
        PaneOptions options;
        options.own = {{"Staple", RowKind::Popup}, {"OutputBin", RowKind::Popup}};
        options.other = kCommonRows;
        options.other.push_back("MediaType");
        TestPane pane(StapleRulesPPD(dir, counts[n]), options);
        ASSERT_TRUE(pane.ok()) << pane.error();
        pane.choose("OutputBin", "Lower");
        Common_UpdateControls(pane.context(), kQZUpdateFromTicket);
        looked[n] = Common_RulesLookedAt(pane.context());
        EXPECT_FALSE(pane.itemEnabled("Staple", "Triple"));
        EXPECT_TRUE(pane.itemEnabled("Staple", "Single"));
        EXPECT_TRUE(pane.itemEnabled("Staple", "Dual"));
    }
    EXPECT_GT(looked[0], 0);
    EXPECT_LE(looked[1], looked[0]);
}

TEST_F(UpdatePassTest, APaneWithoutItsTablesHasNothingToUpdate) {
    // What Initialize leaves when the tables could not be allocated.
    MyContextBlock context = {};
    context.ctrlCount = 39;
    context.otherCtrlCount = 57;
    EXPECT_EQ(Common_UpdateControls(&context, kQZUpdateControlsOnly), noErr);
    EXPECT_EQ(Common_UpdateControls(&context, kQZUpdateFromTicket), noErr);
    EXPECT_EQ(Common_UpdateControls(nullptr, kQZUpdateControlsOnly), kPDEErrNoContext);
}

} // namespace

namespace {

// A click sets only what changed since the last pass; what the engine's own
// operations disabled in between is enabled again all the same.
struct OutsideChange {
    const char* name;
    // Has to disable something that is enabled under Plain, and must leave the row tables as they
    // were, because the snapshots compared at the end include each option's state.
    std::function<void(TestPane&)> change; // run while MediaType holds Heavy
};

void PrintTo(const OutsideChange& c, std::ostream* out) {
    *out << c.name;
}

class OutsideChangeTest : public LeakCheckedTest,
                          public ::testing::WithParamInterface<OutsideChange> {};

// Two panes go through the same passes, and only one is changed in between by a direct call to the
// engine. If the pass skipped whatever it believes unchanged since its last run, the touched pane
// would keep items disabled that the other shows enabled.
TEST_P(OutsideChangeTest, TheNextClickUndoesWhatTheEngineDidOutsideAPass) {
    PaneOptions options;
    options.own = {{"Staple", RowKind::Popup},
                   {"Punch", RowKind::Popup},
                   {"Fold", RowKind::Popup},
                   {"Offset", RowKind::Checkbox}};
    options.other = {"MediaType"};
    TestPane touched(FixturePPD("rule_kinds.ppd"), options);
    TestPane untouched(FixturePPD("rule_kinds.ppd"), options);
    ASSERT_TRUE(touched.ok()) << touched.error();
    ASSERT_TRUE(untouched.ok()) << untouched.error();
    for (TestPane* pane : {&touched, &untouched}) {
        pane->set("MediaType", "Plain");
        // This first pass gives both panes a last known state, taken under Plain, for the later
        // click to compare with.
        Common_UpdateControls(pane->context(), kQZUpdateControlsOnly);
    }
    // No pass runs while Heavy is set, so the pass never sees it. By the time Plain is back, the
    // rows read as they did after the first pass, and only the controls and menus differ.
    touched.set("MediaType", "Heavy");
    GetParam().change(touched);
    touched.set("MediaType", "Plain");
    // Without this check a change that disabled nothing would let the comparison below succeed for
    // no reason.
    ASSERT_NE(DisabledItems(touched), DisabledItems(untouched)) << "the change did nothing";

    for (TestPane* pane : {&touched, &untouched}) {
        // The same click on both panes, so any difference left afterwards comes from the outside
        // change alone.
        pane->choose("Fold", "HalfFold");
        Common_UpdateControls(pane->context(), kQZUpdateControlsOnly);
    }
    EXPECT_EQ(PaneSnapshot(touched.context()), PaneSnapshot(untouched.context()));
    // Equal snapshots alone would also fit two panes with the same leftovers, so this requires
    // that nothing is disabled at all.
    EXPECT_EQ(DisabledItems(touched), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Operations, OutsideChangeTest,
    ::testing::Values(
        OutsideChange{"PairRules",
                      [](TestPane& pane) {
                          // Applies the rules for a single pair of rows, whereas the next two
                          // operations go over the whole context.
                          MyContextBlock* context = pane.context();
                          Common_SetControlConstraint(context, context->constraints,
                                                      &pane.own("Staple"),
                                                      &pane.other("MediaType"));
                      }},
        OutsideChange{"IndexedRules",
                      [](TestPane& pane) { Common_ApplyUIConstraints(pane.context()); }},
        OutsideChange{"EveryPair",
                      [](TestPane& pane) { Common_ApplyUIConstraintsByPairs(pane.context()); }},
        OutsideChange{"FixedRestrictions",
                      [](TestPane& pane) {
                          PDECTRLTBL& staple = pane.own("Staple");
                          const UInt8 was = staple.optionState[2];
                          staple.optionState[2] = 1;
                          _MyApplyFixedConstraints(&staple);
                          // Putting the state back leaves the disabled menu item as the only
                          // trace. With the mark still set, the next pass would be right to keep
                          // the item disabled, and the test would prove nothing.
                          staple.optionState[2] = was;
                      }}),
    [](const ::testing::TestParamInfo<OutsideChange>& info) {
        return std::string(info.param.name);
    });

} // namespace
