// The indexed pass against the walk over every pair of rows and every rule:
// on the press's PPD and on the corpus PPD with the most constraints, after
// many random choices, both must leave every control, menu item and current
// option alike, and record the same reasons for them.
#include "leak_check.h"
#include "pane_state.h"
#include "test_pane.h"

#include <fstream>
#include <optional>
#include <random>
#include <vector>

namespace {

using test_support::LeakCheckedTest;

// Checkboxes that force each other and popups that see them: any change in
// the order of pairs or rules shows here.
PaneOptions OrderSensitive() {
    PaneOptions options;
    for (const char* keyword : {"Offset", "PileMode", "Rotate180", "ColorSeparation"})
        options.own.push_back({keyword, RowKind::Checkbox});
    for (const char* keyword : {"Staple", "Punch", "Fold"})
        options.own.push_back({keyword, RowKind::Popup});
    options.other = {"PageSize"};
    return options;
}

PaneOptions EveryKeyword() {
    PaneOptions options;
    options.allKeywords = true;
    return options;
}

struct WalkCase {
    const char* name;
    std::string ppd;
    PaneOptions (*layout)();
    int rounds;
};

void PrintTo(const WalkCase& c, std::ostream* out) {
    *out << c.name;
}

// The same random choices for both panes: a position for every pane row, an
// option or none for every other row.
void Choose(std::mt19937& random, TestPane& a, TestPane& b) {
    MyContextBlock* ca = a.context();
    MyContextBlock* cb = b.context();
    for (SInt32 i = 0; i < ca->ctrlCount; i++) {
        PDECTRLTBL& ra = ca->ctrlTable[i];
        PDECTRLTBL& rb = cb->ctrlTable[i];
        if (!ra.control) continue;
        const SInt16 k = SInt16(std::uniform_int_distribution<int>(0, ra.optionCount - 1)(random));
        for (PDECTRLTBL* row : {&ra, &rb}) {
            SetControlValue(row->control, row->menu ? SInt16(k + 1) : k);
            row->curOption = row->optionIndex[k];
        }
    }
    for (SInt32 i = 0; i < ca->otherCtrlCount; i++) {
        PDECTRLTBL& ra = ca->otherCtrlTable[i];
        const int k = std::uniform_int_distribution<int>(-1, ra.optionCount - 1)(random);
        ra.curOption = cb->otherCtrlTable[i].curOption = k < 0 ? 0 : ra.optionIndex[k];
    }
}

// Each test has the case's pane twice, for the indexed pass and for the
// full walk; both go before the leak check.
class ReferenceWalkTest : public LeakCheckedTest, public ::testing::WithParamInterface<WalkCase> {
  protected:
    void SetUp() override {
        const WalkCase& c = GetParam();
        if (!std::ifstream(c.ppd)) GTEST_SKIP() << c.ppd << " is not there";
        indexed_.emplace(c.ppd, c.layout());
        reference_.emplace(c.ppd, c.layout());
        ASSERT_TRUE(indexed_->ok()) << indexed_->error();
        ASSERT_TRUE(reference_->ok()) << reference_->error();
    }
    void TearDown() override {
        indexed_.reset();
        reference_.reset();
        LeakCheckedTest::TearDown();
    }
    std::optional<TestPane> indexed_, reference_;
};

TEST_P(ReferenceWalkTest, TheIndexedPassDoesWhatTheFullWalkDoes) {
    const WalkCase& c = GetParam();
    TestPane& indexed = *indexed_;
    TestPane& reference = *reference_;
    if (indexed.context()->ctrlCount == 0) GTEST_SKIP() << "the pane has no rows here";
    ASSERT_NE(indexed.context()->constraints, nullptr);

    std::mt19937 random(4400);
    bool anyDisabled = false, anyRule = false;
    for (int round = 0; round < c.rounds; round++) {
        Choose(random, indexed, reference);
        // Mostly clicks; now and then a full pass that reads the tickets.
        const QZUpdateFlag flag = round % 5 == 4 ? kQZUpdateFromTicket : kQZUpdateControlsOnly;
        EXPECT_EQ(Common_UpdateControls(indexed.context(), flag),
                  Common_UpdateControlsByPairs(reference.context(), flag));
        const std::string snapshot = PaneSnapshot(indexed.context());
        ASSERT_EQ(snapshot, PaneSnapshot(reference.context())) << "round " << round;
        // Both say why alike: the same reasons in the same order.
        const std::string reasons = ReasonSnapshot(indexed.context());
        ASSERT_EQ(reasons, ReasonSnapshot(reference.context())) << "round " << round;
        anyDisabled = anyDisabled || snapshot.find(" off") != std::string::npos;
        anyRule = anyRule || reasons.find(" rule ") != std::string::npos;
    }
    // The rules had something to do.
    EXPECT_TRUE(anyDisabled);
    EXPECT_TRUE(anyRule);
}

std::vector<SInt16> Options(const MyContextBlock* context) {
    std::vector<SInt16> options;
    for (SInt32 i = 0; i < context->ctrlCount; i++)
        options.push_back(context->ctrlTable[i].curOption);
    return options;
}

// One click as the control-hit handler makes it: a pane row takes another
// position; now and then a row of the other panes changes too, as a caller
// may change it between passes.
void Click(std::mt19937& random, TestPane& a, TestPane& b) {
    MyContextBlock* ca = a.context();
    MyContextBlock* cb = b.context();
    for (;;) {
        const SInt32 i = std::uniform_int_distribution<SInt32>(0, ca->ctrlCount - 1)(random);
        PDECTRLTBL& ra = ca->ctrlTable[i];
        if (!ra.control || ra.mainIndex == 0 || ra.optionCount < 2) continue;
        const SInt16 k = SInt16(std::uniform_int_distribution<int>(0, ra.optionCount - 1)(random));
        for (PDECTRLTBL* row : {&ra, &cb->ctrlTable[i]}) {
            SetControlValue(row->control, row->menu ? SInt16(k + 1) : k);
            row->curOption = row->optionIndex[k];
        }
        break;
    }
    if (std::uniform_int_distribution<int>(0, 7)(random) != 0 || ca->otherCtrlCount == 0) return;
    const SInt32 j = std::uniform_int_distribution<SInt32>(0, ca->otherCtrlCount - 1)(random);
    PDECTRLTBL& ra = ca->otherCtrlTable[j];
    const int k = std::uniform_int_distribution<int>(-1, ra.optionCount - 1)(random);
    ra.curOption = cb->otherCtrlTable[j].curOption = k < 0 ? 0 : ra.optionIndex[k];
}

// A click changes one row; the pass after it must still do what the full
// walk does, on every row, with every reason in its place. Checkbox moves
// and repairs of one click change what the next one starts from.
TEST_P(ReferenceWalkTest, EachSingleClickDoesWhatTheFullWalkDoes) {
    const WalkCase& c = GetParam();
    TestPane& indexed = *indexed_;
    TestPane& reference = *reference_;
    if (indexed.context()->ctrlCount == 0) GTEST_SKIP() << "the pane has no rows here";

    std::mt19937 random(4401);
    Choose(random, indexed, reference);
    Common_UpdateControls(indexed.context(), kQZUpdateFromTicket);
    Common_UpdateControlsByPairs(reference.context(), kQZUpdateFromTicket);
    bool anyMoved = false;
    for (int click = 0; click < 8 * c.rounds; click++) {
        Click(random, indexed, reference);
        const std::vector<SInt16> before = Options(reference.context());
        EXPECT_EQ(Common_UpdateControls(indexed.context(), kQZUpdateControlsOnly),
                  Common_UpdateControlsByPairs(reference.context(), kQZUpdateControlsOnly));
        ASSERT_EQ(PaneSnapshot(indexed.context()), PaneSnapshot(reference.context()))
            << "click " << click;
        ASSERT_EQ(ReasonSnapshot(indexed.context()), ReasonSnapshot(reference.context()))
            << "click " << click;
        anyMoved = anyMoved || before != Options(reference.context());
    }
    // Some pass moved a checkbox or repaired a popup.
    EXPECT_TRUE(anyMoved);
}

// A caller may shorten a row's options between two clicks without a word:
// the click after it must drop the reason of the option gone, even though
// nothing else about the row changed.
TEST_P(ReferenceWalkTest, AClickAfterARowLostAnOptionSaysWhatTheFullWalkSays) {
    TestPane& indexed = *indexed_;
    TestPane& reference = *reference_;
    std::mt19937 random(4402);
    Choose(random, indexed, reference);
    Common_UpdateControls(indexed.context(), kQZUpdateFromTicket);
    Common_UpdateControlsByPairs(reference.context(), kQZUpdateFromTicket);
    // A popup whose last option is unavailable: that option has a reason
    // of its own.
    SInt32 shortened = -1;
    MyContextBlock* context = indexed.context();
    for (SInt32 i = 0; i < context->ctrlCount && shortened < 0; i++) {
        const PDECTRLTBL& row = context->ctrlTable[i];
        if (row.menu && row.mainIndex != 0 && row.optionCount >= 3 &&
            row.optionCount <= kPDEMaxPositions && row.optionState[row.optionCount - 1] == 1)
            shortened = i;
    }
    if (shortened < 0) GTEST_SKIP() << "no popup ends on an unavailable option";
    for (int click = 0; click < 4; click++) {
        if (click == 2) {
            indexed.context()->ctrlTable[shortened].optionCount--;
            reference.context()->ctrlTable[shortened].optionCount--;
        }
        Click(random, indexed, reference);
        Common_UpdateControls(indexed.context(), kQZUpdateControlsOnly);
        Common_UpdateControlsByPairs(reference.context(), kQZUpdateControlsOnly);
        ASSERT_EQ(PaneSnapshot(indexed.context()), PaneSnapshot(reference.context()))
            << "click " << click;
        ASSERT_EQ(ReasonSnapshot(indexed.context()), ReasonSnapshot(reference.context()))
            << "click " << click;
    }
}

INSTANTIATE_TEST_SUITE_P(
    PPDs, ReferenceWalkTest,
    ::testing::Values(WalkCase{"OrderSensitive", FixturePPD("order_sensitive.ppd"), OrderSensitive,
                               200},
                      WalkCase{"SamplePaneLayout", R4400_SAMPLE_PPD, PaneLayoutOptions, 15},
                      WalkCase{"SampleEveryKeyword", R4400_SAMPLE_PPD, EveryKeyword, 15},
                      WalkCase{"CorpusEveryKeyword", R4400_PRESS_CORPUS_PPD, EveryKeyword, 5}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

} // namespace
