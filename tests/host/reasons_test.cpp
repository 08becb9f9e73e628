// Why a choice is disabled, as pdehost says it: one fixture PPD for each
// place the state behind a reason can come from, each answered with its
// rule's file and line and with what lifts it.
#include "support/host_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using host_test::RunResult;
using nlohmann::json;

namespace {

// The full path this builds goes to --ppd and comes back unchanged as the "file" of a JSON reason,
// so the JSON test compares against this same function. The terminal's lines show the bare file
// name instead, as in "(choices.ppd:35)".
std::string fixture(const std::string& name) {
    return std::string(R4400_FIXTURES_DIR) + "/reasons/" + name;
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// hold only characters googletest accepts there. The lines need not be the whole output: what
// stands between them is not checked.
struct WhyCase {
    const char* name;
    const char* ppd;
    std::vector<std::string> args;  // after --ppd; the last action is why
    std::vector<std::string> lines; // each of them written, in this order
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of WhyCase.
// Without it a failure would show the parameter as raw bytes rather than by its case name.
void PrintTo(const WhyCase& c, std::ostream* out) {
    *out << c.name;
}

class WhyTest : public ::testing::TestWithParam<WhyCase> {};

// Runs pdehost once per case and looks for the expected lines as an ordered subsequence of
// standard output. Being told that something is disabled is an answer, not a refusal, so the exit
// status must be 0 and no error line may be written.
TEST_P(WhyTest, NamesTheRuleWhereItIsWrittenAndWhatLiftsIt) {
    const WhyCase& c = GetParam();
    std::vector<std::string> args{"--ppd", fixture(c.ppd)};
    // The case's own words follow --ppd in the order given: settings such as --duplex or
    // --installed first, then the actions, which build up the state that the final why asks about.
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = host_test::runPdehostCheckingLeaks(args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(host_test::errorLines(result).empty()) << result.err;
    const std::vector<std::string> written = host_test::lines(result.out);
    auto at = written.begin();
    for (const std::string& line : c.lines) {
        // Whole lines are compared, indentation included. The search resumes on the line just
        // found, not after it, so two equal neighbours in a case would both be met by a single
        // line of output.
        at = std::find(at, written.end(), line);
        // Stops the case at the first missing line; otherwise the search would go on from the end
        // and report every later line as missing too.
        ASSERT_NE(at, written.end()) << "no line \"" << line << "\" in\n" << result.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, WhyTest,
    ::testing::Values(
        WhyCase{"ThisPane",
                "this_pane.ppd",
                {"set", "Staple=Saddle Stitch", "why", "Punch=2 Holes"},
                {"Punch=2 Holes: disabled", "  Staple=SaddleStitch rules it out (this_pane.ppd:34)",
                 "    rule: *UIConstraints: *Staple SaddleStitch *Punch 2Hole",
                 "    from: Staple is Saddle Stitch in the Finishing pane",
                 "    fix:  choose Staple Off in Finishing"}},
        WhyCase{"OtherPaneStored",
                "other_pane.ppd",
                {"pane", "setup", "set", "Prepunched=on", "pane", "finishing", "why", "Punch"},
                {"Punch (Finishing pane): disabled", "  fewer than two choices are left",
                 "Punch=2 Holes: disabled", "  Prepunched=True rules it out (other_pane.ppd:33)",
                 "    from: Prepunched is on in the Setup pane",
                 "    fix:  choose Prepunched off in Setup"}},
        WhyCase{"OtherPaneAssumed",
                "assumed.ppd",
                {"pane", "finishing", "why", "Fold=Z-Fold"},
                {"  MediaType=Plain rules it out (assumed.ppd:34)",
                 "    from: the Setup pane has stored nothing yet, so its Media Type is taken to "
                 "be Plain (its default)",
                 "    fix:  choose Media Type other than Plain in Setup"}},
        WhyCase{
            "OtherPaneAssumedLast",
            "assumed.ppd",
            {"--installed", "PlainPaperTray=None", "pane", "finishing", "why", "Fold=Half Fold"},
            {"  MediaType=Heavy rules it out (assumed.ppd:47)",
             "    from: the Setup pane has stored nothing yet, so its Media Type is taken to "
             "be Heavy (the last option available)",
             "    fix:  choose Media Type other than Heavy in Setup"}},
        WhyCase{"Duplex",
                "dialog.ppd",
                {"--duplex", "long-edge", "why", "Fold=Z-Fold"},
                {"  Duplex=DuplexNoTumble rules it out (dialog.ppd:72)",
                 "    from: two-sided printing is Long Edge", "    fix:  --duplex none"}},
        WhyCase{"Collation",
                "dialog.ppd",
                {"--collate", "off", "why", "Staple=Saddle Stitch"},
                {"  Collate=False rules it out (dialog.ppd:73)", "    from: collation is off",
                 "    fix:  --collate on"}},
        WhyCase{"Paper",
                "dialog.ppd",
                {"--paper", "A6", "why", "Punch=3 Holes"},
                {"  PageSize=A6 rules it out (dialog.ppd:74)", "    from: the paper is A6",
                 "    fix:  --paper A4"}},
        WhyCase{"InputSlot",
                "dialog.ppd",
                {"--feed", "Tray2", "why", "Binding=Top"},
                {"  InputSlot=Tray2 rules it out (dialog.ppd:75)",
                 "    from: the paper feed is Tray 2", "    fix:  --feed Tray1"}},
        WhyCase{"ManualFeed",
                "dialog.ppd",
                {"--feed", "manual", "why", "Fold=Half Fold"},
                {"  ManualFeed=True rules it out (dialog.ppd:76)",
                 "    from: the paper is fed by hand", "    fix:  --feed Tray1"}},
        WhyCase{"Equipment",
                "equipment.ppd",
                {"why", "Punch=3 Holes"},
                {"  HolePunchUnit=2_4Hole rules it out (equipment.ppd:39)",
                 "    from: the installed equipment has HolePunchUnit=2_4Hole",
                 "    fix:  with HolePunchUnit=2_3Hole installed"}},
        // Without a unit nothing can be punched; either unit lifts it.
        WhyCase{"NoEquipment",
                "equipment.ppd",
                {"--installed", "HolePunchUnit=None", "why", "Punch=2 Holes"},
                {"  HolePunchUnit=None rules it out (equipment.ppd:37)",
                 "    fix:  with HolePunchUnit=2_3Hole or HolePunchUnit=2_4Hole installed"}},
        WhyCase{"NonUIConstraints",
                "non_ui.ppd",
                {"set", "Staple=Saddle Stitch", "why", "Fold=Z-Fold"},
                {"  Staple=SaddleStitch rules it out (non_ui.ppd:34)",
                 "    rule: *NonUIConstraints: *Staple SaddleStitch *Fold ZFold"}},
        WhyCase{"FewerThanTwoChoices",
                "choices.ppd",
                {"set", "Staple=1 Staple", "why", "Fold"},
                {"Fold (Finishing pane): disabled", "  fewer than two choices are left",
                 "Fold=Half Fold: disabled", "  Staple=TopLeft rules it out (choices.ppd:34)",
                 "Fold=Z-Fold: disabled", "  Staple=TopLeft rules it out (choices.ppd:35)"}}),
    [](const ::testing::TestParamInfo<WhyCase>& info) { return std::string(info.param.name); });

// Returns a reference into view, so the parsed document must outlive the result; callers keep it
// in a named variable. An absent control throws, which fails the test with the keyword in the
// message.
const json& controlNamed(const json& view, const std::string& keyword) {
    for (const json& c : view["controls"])
        if (c["keyword"] == keyword) return c;
    throw std::runtime_error("no control of " + keyword);
}

// Checks a control's own reason and an item's reason in one view, then that why hands back the
// same control as show. The choice is given here as the PPD option TopLeft, and the reason still
// words it by its label, "1 Staple".
TEST(ReasonsTest, JsonCarriesEachReasonWithExactlyItsFields) {
    RunResult result =
        host_test::runPdehostCheckingLeaks({"--ppd", fixture("choices.ppd"), "--collate", "off",
                                            "--json", "set", "Staple=TopLeft", "show"});
    ASSERT_EQ(result.status, 0) << result.err;
    const json view = json::parse(result.out);
    // Compared as a whole set, so a missing field and an additional one both fail. Fields that do
    // not apply must be present as null: a reason with source "choices" comes from no single rule,
    // yet still carries "rule" and "file".
    const std::set<std::string> fields{"rule",   "file", "line",  "keyword", "option",
                                       "source", "pane", "label", "from",    "fix"};
    auto keysOf = [](const json& reason) {
        std::set<std::string> keys;
        for (const auto& [key, value] : reason.items())
            keys.insert(key);
        return keys;
    };

    const json& fold = controlNamed(view, "Fold");
    EXPECT_FALSE(fold["enabled"]);
    // Asserted rather than expected, because the next line indexes the first element.
    ASSERT_EQ(fold["reasons"].size(), 1u);
    const json& choices = fold["reasons"][0];
    EXPECT_EQ(keysOf(choices), fields);
    EXPECT_EQ(choices["source"], "choices");
    EXPECT_EQ(choices["keyword"], "Fold");
    EXPECT_EQ(choices["pane"], "Finishing");
    EXPECT_TRUE(choices["rule"].is_null() && choices["file"].is_null());

    const json& zFold = fold["items"][2];
    EXPECT_EQ(zFold["option"], "ZFold");
    ASSERT_EQ(zFold["reasons"].size(), 1u);
    const json& rule = zFold["reasons"][0];
    EXPECT_EQ(keysOf(rule), fields);
    EXPECT_EQ(rule["rule"], "*UIConstraints: *Staple TopLeft *Fold ZFold");
    EXPECT_EQ(rule["file"], fixture("choices.ppd"));
    EXPECT_EQ(rule["line"], 35);
    EXPECT_EQ(rule["keyword"], "Staple");
    EXPECT_EQ(rule["option"], "TopLeft");
    EXPECT_EQ(rule["source"], "pane");
    EXPECT_EQ(rule["pane"], "Finishing");
    EXPECT_EQ(rule["label"], "Staple");
    // The words the terminal shows under "from:" and "fix:".
    EXPECT_EQ(rule["from"], "Staple is 1 Staple in the Finishing pane");
    EXPECT_EQ(rule["fix"], "choose Staple Off in Finishing");
    // What is enabled carries no reasons.
    EXPECT_FALSE(fold["items"][0].contains("reasons"));
    // Staple causes both conflicts but is itself enabled, so it has no "reasons" key at all, not
    // an empty list.
    EXPECT_FALSE(controlNamed(view, "Staple").contains("reasons"));

    RunResult why = host_test::runPdehostCheckingLeaks(
        {"--ppd", fixture("choices.ppd"), "--json", "set", "Staple=TopLeft", "why", "Fold=ZFold"});
    ASSERT_EQ(why.status, 0) << why.err;
    const json answer = json::parse(why.out);
    EXPECT_EQ(answer["pane"], "Finishing");
    EXPECT_EQ(answer["item"], "Z-Fold");
    // Compares the complete Fold control, all its items included, although why asked for Z-Fold
    // alone. This run leaves out --collate off, so the equality also shows that collation does not
    // alter Fold here.
    EXPECT_EQ(answer["control"], fold);
}

// A reason for the first item is that item's alone: the other item that
// is disabled carries only its own.
TEST(ReasonsTest, AReasonForTheFirstItemStaysOnIt) {
    // Saddle Stitch rules out the first and third Punch items and leaves the second enabled. A
    // reason leaking from the first item would show up as a key on the second or as a second entry
    // on the third.
    RunResult result = host_test::runPdehostCheckingLeaks(
        {"--ppd", fixture("first_item.ppd"), "--json", "set", "Staple=Saddle Stitch", "show"});
    ASSERT_EQ(result.status, 0) << result.err;
    const json view = json::parse(result.out);
    const json& items = controlNamed(view, "Punch")["items"];
    ASSERT_EQ(items.size(), 3u);
    // Must come before the lookup below: operator[] on a const json requires the key to exist.
    ASSERT_TRUE(items[0].contains("reasons"));
    EXPECT_EQ(items[0]["reasons"][0]["rule"], "*UIConstraints: *Staple SaddleStitch *Punch None");
    EXPECT_FALSE(items[1].contains("reasons")) << items[1];
    ASSERT_EQ(items[2]["reasons"].size(), 1u) << items[2];
    EXPECT_EQ(items[2]["reasons"][0]["rule"], "*UIConstraints: *Staple SaddleStitch *Punch 3Hole");
}

TEST(ReasonsTest, ShowWhyGivesTheFirstReasonUnderEachDisabledThing) {
    RunResult result = host_test::runPdehostCheckingLeaks(
        {"--ppd", fixture("choices.ppd"), "--why", "set", "Staple=TopLeft", "show"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The whole output is compared, so spacing and order count. TopLeft rules out Half Fold and
    // Z-Fold, which leaves Off as the one choice; one is fewer than two, so Fold is disabled as a
    // control while Off gets no line of its own. An item's rule and its fix share a line, joined
    // by "; ".
    EXPECT_EQ(result.out, "Finishing (com.torvand.print.pde.R4400.Finishing)\n"
                          "  Staple: 1 Staple\n"
                          "  Fold: Off (disabled)\n"
                          "    Fold: fewer than two choices are left\n"
                          "    Fold=Half Fold: Staple=TopLeft rules it out (choices.ppd:34); "
                          "choose Staple Off in Finishing\n"
                          "    Fold=Z-Fold: Staple=TopLeft rules it out (choices.ppd:35); "
                          "choose Staple Off in Finishing\n"
                          "Dialog\n"
                          "  Paper: A4 (PageSize=A4, the PPD's default)\n"
                          "  Two-sided: none (the PPD's default)\n"
                          "  Collate: off (the PPD's default)\n");
}

// Runs each refused set twice, for the terminal and with --json, and expects status 3 and the same
// message both times. Only the prefix "pdehost: " differs.
TEST(ReasonsTest, ARefusedChoiceNamesTheFirstReasonAndTheFix) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Case> cases{
        {{"--ppd", fixture("equipment.ppd"), "set", "Punch=3 Holes"},
         "set \"Punch\" in the Finishing pane: the item \"3 Holes\" is disabled: "
         "HolePunchUnit=2_4Hole rules it out (equipment.ppd:39); with HolePunchUnit=2_3Hole "
         "installed"},
        // A control greyed for want of choices names the item asked for.
        {{"--ppd", fixture("other_pane.ppd"), "pane", "setup", "set", "Prepunched=on", "pane",
          "finishing", "set", "Punch=3 Holes"},
         "set \"Punch\" in the Finishing pane: the control is disabled: fewer than two choices "
         "are left; \"3 Holes\": Prepunched=True rules it out (other_pane.ppd:33); choose "
         "Prepunched off in Setup"},
    };
    for (const Case& c : cases) {
        RunResult result = host_test::runPdehostCheckingLeaks(c.args);
        EXPECT_EQ(result.status, 3) << result.err;
        EXPECT_EQ(host_test::errorLines(result), std::vector<std::string>{"pdehost: " + c.says});
        // A script reads the refusal on standard output, with every reason.
        std::vector<std::string> args = c.args;
        // Goes in front of --ppd, so it stands ahead of the actions.
        args.insert(args.begin(), "--json");
        RunResult scripted = host_test::runPdehostCheckingLeaks(args);
        EXPECT_EQ(scripted.status, 3) << scripted.err;
        const std::vector<std::string> lines = host_test::lines(scripted.out);
        ASSERT_EQ(lines.size(), 1u) << scripted.out;
        const nlohmann::json refusal = nlohmann::json::parse(lines[0]);
        EXPECT_EQ(refusal["error"], c.says);
        // Guards the back() below, which needs a non-empty array.
        ASSERT_FALSE(refusal["reasons"].empty()) << lines[0];
        // The fix is whatever follows the last "; " of the message, so each case's text must
        // contain that separator and its fix must not. In the second case the earlier "; " after
        // "choices are left" is passed over, leaving "choose Prepunched off in Setup". The last
        // reason is the one compared because the control's own reason comes before the item's.
        EXPECT_EQ(refusal["reasons"].back()["fix"], c.says.substr(c.says.rfind("; ") + 2));
    }
}

// The current pane is Finishing, yet the answer is headed with Setup, where Prepunched stands. A
// label found in no pane is refused with status 3, and the names offered in parentheses leave out
// Prepunched even though why can answer for it.
TEST(ReasonsTest, WhyAnswersALabelOfAnotherPaneFromThatPane) {
    RunResult result = host_test::runPdehostCheckingLeaks(
        {"--ppd", fixture("other_pane.ppd"), "pane", "finishing", "why", "Prepunched"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Prepunched (Setup pane): enabled\n  nothing of it is disabled\n");
    RunResult unknown =
        host_test::runPdehostCheckingLeaks({"--ppd", fixture("other_pane.ppd"), "why", "Stapler"});
    EXPECT_EQ(unknown.status, 3);
    EXPECT_EQ(
        host_test::errorLines(unknown),
        std::vector<std::string>{"pdehost: why \"Stapler\": no pane has such a control (Punch)"});
}

} // namespace
