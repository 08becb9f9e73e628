// The rules between one pair of rows, and the fixed restrictions of a row.
#include "leak_check.h"
#include "pane_state.h"
#include "test_pane.h"

#include <cstdlib>

namespace {

using test_support::LeakCheckedTest;

// The rules between pairs of rows, the fixed restrictions and the reset.
class ConstraintRulesTest : public LeakCheckedTest {};

PaneOptions RuleKindsPane() {
    PaneOptions options;
    options.own = {{"Staple", RowKind::Popup},
                   {"Punch", RowKind::Popup},
                   {"Fold", RowKind::Popup},
                   {"Offset", RowKind::Checkbox},
                   {"Rotate180", RowKind::Checkbox}};
    options.other = {"MediaType"};
    return options;
}

struct RuleCase {
    const char* media; // "" = no option
    std::set<std::string> disabled;
    // Both checkboxes start at 1 (True); a rule that disables one on its
    // forbidden option moves it to the other.
    SInt16 offsetValue;
    SInt16 rotateValue;
};

void PrintTo(const RuleCase& c, std::ostream* out) {
    *out << (*c.media ? c.media : "none");
}

class RuleKindsTest : public LeakCheckedTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(RuleKindsTest, EachKindOfRuleDisablesWhatItNames) {
    const RuleCase& c = GetParam();
    {
        TestPane pane(FixturePPD("rule_kinds.ppd"), RuleKindsPane());
        ASSERT_TRUE(pane.ok()) << pane.error();
        MyContextBlock* context = pane.context();
        pane.choose("Offset", "True");
        pane.choose("Rotate180", "True");
        pane.set("MediaType", c.media);

        for (SInt32 i = 0; i < context->ctrlCount; i++) {
            EXPECT_EQ(Common_SetControlConstraint(context, context->constraints,
                                                  &context->ctrlTable[i],
                                                  &context->otherCtrlTable[0]),
                      1);
        }

        EXPECT_EQ(DisabledItems(pane), c.disabled);
        EXPECT_EQ(pane.value("Offset"), c.offsetValue);
        EXPECT_EQ(pane.current("Offset"), c.offsetValue ? "True" : "False");
        EXPECT_EQ(pane.value("Rotate180"), c.rotateValue);
        EXPECT_EQ(pane.current("Rotate180"), c.rotateValue ? "True" : "False");
    }
}

INSTANTIATE_TEST_SUITE_P(
    MediaTypes, RuleKindsTest,
    ::testing::Values(
        // No option and the default option trigger no any-option rule.
        RuleCase{"", {}, 1, 1}, RuleCase{"Plain", {}, 1, 1},
        // Whole keyword by any option: item 1 only. A rule of either
        // kind on a checkbox at its forbidden option flips it.
        RuleCase{"Heavy", {"Staple:Dual", "Punch:None", "Offset", "Rotate180"}, 0, 0},
        // Whole keyword by one option: every item.
        RuleCase{
            "Transparency",
            {"Staple:Dual", "Punch:None", "Fold:None", "Fold:HalfFold", "Fold:ZFold", "Offset"},
            0,
            1}));

TEST_F(ConstraintRulesTest, APairIsSkippedWhenARowIsUnusedOrBothAreOne) {
    TestPane pane(FixturePPD("rule_kinds.ppd"), RuleKindsPane());
    ASSERT_TRUE(pane.ok()) << pane.error();
    MyContextBlock* context = pane.context();
    PDECTRLTBL& staple = pane.own("Staple");
    PDECTRLTBL& media = pane.other("MediaType");
    pane.set("MediaType", "Heavy");

    EXPECT_EQ(Common_SetControlConstraint(context, context->constraints, &staple, &staple), 0);
    const SInt16 mainIndex = media.mainIndex;
    media.mainIndex = 0;
    EXPECT_EQ(Common_SetControlConstraint(context, context->constraints, &staple, &media), 0);
    media.mainIndex = mainIndex;
    EXPECT_TRUE(DisabledItems(pane).empty());

    // An empty list still counts as evaluated.
    UIConstraintList* empty = static_cast<UIConstraintList*>(std::calloc(1, 10));
    EXPECT_EQ(Common_SetControlConstraint(context, empty, &staple, &media), 1);
    std::free(empty);
    EXPECT_TRUE(DisabledItems(pane).empty());
}

TEST_F(ConstraintRulesTest, ACheckboxForcedInThePaneActsOnLaterPairsOnly) {
    PaneOptions options;
    options.own = {{"Binding", RowKind::Popup},
                   {"Offset", RowKind::Checkbox},
                   {"PileMode", RowKind::Checkbox}};
    options.other = {"PageSize"};
    TestPane pane(FixturePPD("forced_checkbox.ppd"), options);
    ASSERT_TRUE(pane.ok()) << pane.error();
    pane.choose("Binding", "Left");
    pane.choose("Offset", "True");
    pane.choose("PileMode", "True");

    Common_UpdateControls(pane.context(), kQZUpdateControlsOnly);

    // Binding Left forces Offset off...
    EXPECT_EQ(pane.value("Offset"), 0);
    EXPECT_EQ(pane.current("Offset"), "False");
    // ...after Binding's own pairs saw Offset still on, which are not revisited...
    EXPECT_FALSE(pane.itemEnabled("Binding", "Right"));
    // ...while PileMode, evaluated later, sees Offset off and is forced too.
    EXPECT_EQ(pane.value("PileMode"), 0);
    EXPECT_EQ(pane.current("PileMode"), "False");
    EXPECT_EQ(DisabledItems(pane), (std::set<std::string>{"Binding:Right", "Offset", "PileMode"}));
}

TEST_F(ConstraintRulesTest, EquipmentDisablesAPopupItemAndMovesACheckboxOffWhatItRulesOut) {
    PaneOptions options;
    options.own = {{"Staple", RowKind::Popup}, {"Offset", RowKind::Checkbox}};
    options.other = {"PageSize"};
    TestPane pane(FixturePPD("fixed_states.ppd"), options);
    ASSERT_TRUE(pane.ok()) << pane.error();
    pane.choose("Offset", "True");
    ASSERT_EQ(pane.own("Offset").optionState[1], 1);

    Common_UpdateControls(pane.context(), kQZUpdateControlsOnly);

    EXPECT_EQ(DisabledItems(pane), (std::set<std::string>{"Staple:Left", "Offset"}));
    EXPECT_EQ(pane.value("Offset"), 0);
    EXPECT_EQ(pane.current("Offset"), "False");

    // A row without a main index gets nothing, whatever its states say.
    PDECTRLTBL& staple = pane.own("Staple");
    EnableAllMenuItems(staple.menu);
    staple.mainIndex = 0;
    _MyApplyFixedConstraints(&staple);
    EXPECT_TRUE(IsMenuItemEnabled(staple.menu, 2));

    // A checkbox with neither option available stays where it is: the
    // other one is ruled out as well.
    PDECTRLTBL& offset = pane.own("Offset");
    SetControlValue(offset.control, 1);
    offset.optionState[0] = offset.optionState[1] = 1;
    _MyApplyFixedConstraints(&offset);
    EXPECT_EQ(GetControlValue(offset.control), 1);
}

// The states are read eight at a time where all are available: an option
// past the first eight is still disabled when its state says so.
TEST_F(LeakCheckedTest, EveryPositionOfALongRowIsChecked) {
    PaneOptions options;
    options.own = {{"Staple", RowKind::Popup}};
    options.other = {"PageSize"};
    TestPane pane(FixturePPD("many_options.ppd"), options);
    ASSERT_TRUE(pane.ok()) << pane.error();
    PDECTRLTBL& staple = pane.own("Staple");
    ASSERT_EQ(Common_UsablePositions(&staple), 17);
    for (const SInt16 unavailable : {8, 16}) {
        SCOPED_TRACE(unavailable);
        EnableAllMenuItems(staple.menu);
        for (SInt16 k = 0; k < 17; ++k)
            staple.optionState[k] = k == unavailable ? 1 : 0;
        _MyApplyFixedConstraints(&staple);
        for (SInt16 k = 0; k < 17; ++k)
            EXPECT_EQ(IsMenuItemEnabled(staple.menu, static_cast<MenuItemIndex>(k + 1)),
                      k != unavailable)
                << "item " << k + 1;
    }
}

TEST_F(ConstraintRulesTest, OptionKeywordsAreFoundExactly) {
    PaneOptions options;
    options.own = {{"Staple", RowKind::Popup}};
    options.other = {"PageSize"};
    TestPane pane(FixturePPD("rule_kinds.ppd"), options);
    ASSERT_TRUE(pane.ok()) << pane.error();
    const PDECTRLTBL& staple = pane.own("Staple");
    struct {
        const char* keyword;
        SInt16 expected;
    } cases[] = {{"Dual", staple.optionIndex[2]}, {"dual", 0}, {"Du", 0}, {"", 0}, {"Caf\xe9", 0}};
    for (const auto& c : cases) {
        Str255 keyword;
        c2pstrcpy(keyword, c.keyword);
        EXPECT_EQ(_MyGetOIndexFromTable(&staple, keyword), c.expected) << c.keyword;
    }
}

TEST_F(ConstraintRulesTest, ResetReEvaluatesThePaneAgainstOneChangedRow) {
    PaneOptions options;
    options.own = {{"Staple", RowKind::Popup},
                   {"Offset", RowKind::Checkbox},
                   {"Rotate180", RowKind::Checkbox}};
    options.other = {"MediaType"};
    TestPane pane(FixturePPD("rule_kinds.ppd"), options);
    ASSERT_TRUE(pane.ok()) << pane.error();
    MyContextBlock* context = pane.context();
    pane.set("MediaType", "Heavy");
    pane.choose("Rotate180", "True");
    DisableControl(pane.own("Rotate180").control);
    DisableMenuItem(pane.own("Staple").menu, 1);

    // Rotate180 is the changed row: it is left as it is.
    Common_ResetControlConstraint(context, context->constraints, nullptr, &pane.own("Rotate180"),
                                  context->ctrlTable);

    // The others start from no option and meet MediaType again, and the
    // changed row's own rules: Rotate180 True rules out Staple Left.
    EXPECT_EQ(DisabledItems(pane),
              (std::set<std::string>{"Staple:Left", "Staple:Dual", "Offset", "Rotate180"}));
    EXPECT_EQ(pane.own("Staple").curOption, 0);
    EXPECT_EQ(pane.own("Offset").curOption, 0);
    EXPECT_EQ(pane.current("Rotate180"), "True");
}

} // namespace
