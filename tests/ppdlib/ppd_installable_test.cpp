// What the installed equipment rules out.
#include "ppd_cache.h"
#include "ppd_dump.h"
#include "ppd_installable.h"
#include "ppd_test_support.h"
#include "ppd_view_of.h"

#include <set>

using namespace ppdtest;

namespace {

// Compiles one PPD whose constraints tie installable equipment (Tray, Unit) to each other and to
// ordinary keywords (Out, Fold), then checks which options are ruled out for a given set of
// equipment. The fixture opens the PPD once per test; one test compares sets of ruled-out pairs,
// the other the JSON dump. The expected results hang on the defaults and on each rule below, so
// changing either means tracing the cases again.
const char* kEquipmentPpd = R"(*PPD-Adobe: "4.3"
*OpenGroup: InstallableOptions/Installed Options
*OpenUI *Tray/Extra Tray: PickOne
*DefaultTray: None
*Tray None: ""
*Tray Small: ""
*Tray Large: ""
*CloseUI: *Tray
*OpenUI *Unit/Folding Unit: Boolean
*DefaultUnit: False
*Unit True: ""
*Unit False: ""
*CloseUI: *Unit
*CloseGroup: InstallableOptions
*OpenUI *Out/Output: PickOne
*DefaultOut: Top
*Out None: ""
*Out Top: ""
*Out Side: ""
*Out Bottom: ""
*CloseUI: *Out
*OpenUI *Fold: PickOne
*DefaultFold: Off
*Fold Off: ""
*Fold Half: ""
*Fold Tri: ""
*CloseUI: *Fold
*UIConstraints: *Tray Small *Out Side
*UIConstraints: *Unit False *Fold
*UIConstraints: *Tray *Out Bottom
*NonUIConstraints: *Tray *Fold
*UIConstraints: *Out Top *Fold Half
*UIConstraints: *Unit True *Tray Large
*cupsUIConstraints side: "*Tray Small *Unit True *Out Top"
)";

using Pairs = std::set<std::pair<std::string, std::string>>;

class Installable : public PpdTest {
  protected:
    void SetUp() override {
        PpdTest::SetUp();
        auto out = ppdlib::openCompiledPpd(write("eq.ppd", kEquipmentPpd));
        // A fatal failure here also keeps the test body from running, so the tests may use ppd_
        // without a null check.
        ASSERT_TRUE(out.ppd) << out.error;
        ppd_ = std::move(out.ppd);
    }
    // Turns the flat result of ruledOutOptions into keyword and option names. Main keywords count
    // from 1, and the state of a keyword's p-th UI option sits at firstUIOption + p. Being a set,
    // the result does not depend on the order of keywords or options.
    Pairs ruledOut(const ppdlib::Equipment& installed) {
        const auto& view = ppd_->view();
        auto states = ppdlib::ruledOutOptions(view, installed);
        Pairs out;
        for (int i = 1; i <= view.mainCount(); ++i) {
            const auto& m = view.main(i);
            auto options = view.uiOptions(m);
            for (size_t p = 0; p < options.size(); ++p)
                if (states[m.firstUIOption + p])
                    out.emplace(std::string(view.str(m.name)),
                                std::string(view.optionKeyword(options[p].option)));
        }
        return out;
    }
    std::unique_ptr<ppdlib::CompiledPpd> ppd_;
};

// With the defaults, Unit False rules out Fold Half and Tri but not Off, and Tray None does not
// trigger the rules that name *Tray without an option. In the last case Out Top is ignored as
// equipment; otherwise *Out Top *Fold Half would add Fold Half.
TEST_F(Installable, EquipmentRulesOutWhatItsConstraintsName) {
    struct Case {
        const char* what;
        ppdlib::Equipment installed;
        Pairs expected;
    } cases[] = {
        {"defaults: no tray, no folding unit", {}, {{"Fold", "Half"}, {"Fold", "Tri"}}},
        {"small tray and folding unit: the three-keyword rule holds at Out's default, and "
         "rules out each of its options in turn",
         {{"Tray", "Small"}, {"Unit", "True"}},
         {{"Out", "Side"},
          {"Out", "Bottom"},
          {"Out", "Top"},
          {"Fold", "Half"},
          {"Fold", "Tri"},
          {"Tray", "Large"},
          {"Tray", "Small"},
          {"Unit", "True"}}},
        {"large tray: the any-option rules, and a rule read both ways",
         {{"Tray", "Large"}, {"Unit", "True"}},
         {{"Out", "Bottom"},
          {"Fold", "Half"},
          {"Fold", "Tri"},
          {"Tray", "Large"},
          {"Tray", "Small"},
          {"Unit", "True"}}},
        {"an option the keyword lacks falls back to the default",
         {{"Tray", "Huge"}, {"Unit", "True"}},
         {{"Tray", "Large"}, {"Tray", "Small"}}},
        {"keywords outside InstallableOptions are not equipment",
         {{"Out", "Top"}, {"Unit", "True"}},
         {{"Tray", "Large"}, {"Tray", "Small"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ruledOut(c.installed), c.expected) << c.what;
}

// No equipment is passed, and the conflicts match the defaults case above.
TEST_F(Installable, DumpListsConflictsOutsideTheInstallableGroupSorted) {
    auto json = ppdlib::dumpJson(ppdlib::viewOf(ppd_->view()));
    EXPECT_EQ(json["installableConflicts"].dump(), R"([["Fold","Half"],["Fold","Tri"]])");
    EXPECT_EQ(json["multiConstraints"].dump(),
              R"([{"name":"side","terms":[["Tray","Small"],["Unit","True"],["Out","Top"]]}])");
    // Tray comes first in the PPD yet has index 2 here, so the dump does not keep file order.
    EXPECT_EQ(json["keywords"][2]["keyword"], "Tray");
    EXPECT_EQ(json["keywords"][2]["group"], "InstallableOptions");
}

} // namespace
