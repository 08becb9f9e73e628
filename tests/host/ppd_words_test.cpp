// The PPD's own words on pdehost's command line: keywords and options in
// set and -o, checkbox states as people write them, names in any case where
// they are unambiguous, and answers that say what there is.
#include "support/host_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

using host_test::RunResult;
using nlohmann::json;

namespace {

// Runs the tool through the leak-checking runner, so a test using this wrapper covers the clean-up
// of what the run built as well as its answers. The table of wrong words calls the plain runner
// instead for runs that stop at their arguments.
RunResult pdehost(std::vector<std::string> args) {
    return host_test::runPdehostCheckingLeaks(std::move(args));
}

// Takes the last line of output because each earlier show writes a JSON line of its own before
// print does. With no output it returns a null value, so looking up a keyword in it yields null
// and the caller's comparison fails instead of the parse throwing.
json printedPPD(const RunResult& result) {
    std::vector<std::string> lines = host_test::lines(result.out);
    return lines.empty() ? json() : json::parse(lines.back())["ppd"];
}

TEST(PPDWordsTest, SetTakesKeywordsAndOptionsAndCheckboxesTakeEveryWayOfSayingOnAndOff) {
    // Two set actions in one run must both hold in the final print. The second is typed as
    // staple=dualleft but has to come out as DualLeft, the PPD's own spelling.
    RunResult byKeyword = pdehost({"--json", "--collate", "on", "pane", "finishing", "set",
                                   "Punch=2Hole", "set", "staple=dualleft", "print"});
    ASSERT_EQ(byKeyword.status, 0) << byKeyword.err;
    EXPECT_EQ(printedPPD(byKeyword)["Punch"], "2Hole");
    EXPECT_EQ(printedPPD(byKeyword)["Staple"], "DualLeft");

    struct State {
        const char* said;
        const char* stored;
    };
    // Only the first element names State; the list's type is deduced from it, and the bare braces
    // after it rely on that.
    for (const State& s : {State{"on", "True"},
                           {"TRUE", "True"},
                           {"yes", "True"},
                           {"1", "True"},
                           {"Off", "False"},
                           {"false", "False"},
                           {"No", "False"},
                           {"0", "False"}}) {
        // The box is switched on first, so each word for off has to change the state:
        // Prepunched=on followed by Prepunched=No must print False. For the words meaning on, the
        // run shows that they are accepted and leave the box on.
        RunResult result = pdehost({"--json", "pane", "setup", "set", "Prepunched=on", "set",
                                    std::string("Prepunched=") + s.said, "print"});
        ASSERT_EQ(result.status, 0) << s.said << ": " << result.err;
        EXPECT_EQ(printedPPD(result)["Prepunched"], s.stored) << s.said;
    }
}

TEST(PPDWordsTest, DashOChoosesInThePaneThatShowsTheKeywordWhereverItStands) {
    // Before the options and between actions: all are one request, made
    // where the first stands, each in its own pane; the actions after it go
    // on from the pane of the last choice.
    RunResult result = pdehost({"-o", "Staple=DualLeft", "--json", "-oMediaType=Recycled", "show",
                                "pane", "image-layout", "show", "--collate", "on", "print"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> lines = host_test::lines(result.out);
    // One line for each of the two shows and one for the print; the -o choices write none
    // themselves. The assertion also guards the indexing below.
    ASSERT_EQ(lines.size(), 3u) << result.out;
    // No pane is named before the first show. Staple is chosen first and MediaType last, so the
    // pane left current is the one holding MediaType, which is Setup.
    EXPECT_EQ(json::parse(lines[0])["pane"], "Setup");
    EXPECT_EQ(json::parse(lines[1])["pane"], "Image Layout");
    EXPECT_EQ(printedPPD(result)["Staple"], "DualLeft");
    EXPECT_EQ(printedPPD(result)["MediaType"], "Recycled");

    // With no action but -o: the choices, then every pane and the summary.
    RunResult only = pdehost({"--json", "-o", "MediaType=Recycled"});
    ASSERT_EQ(only.status, 0) << only.err;
    std::vector<std::string> views = host_test::lines(only.out);
    // Three pane views come first, then the summary at index 3.
    ASSERT_EQ(views.size(), 4u) << only.out;
    const json summary = json::parse(views[3]);
    // The summary is searched by title and value, so the test does not depend on which pane or
    // position holds the item.
    bool recycled = false;
    for (const json& pane : summary["panes"])
        for (const json& item : pane["items"])
            recycled = recycled || (item["title"] == "Media Type" && item["value"] == "Recycled");
    EXPECT_TRUE(recycled) << views[3];
}

TEST(PPDWordsTest, JsonControlsCarryTheirKeywordAndItemsTheirOption) {
    RunResult result = pdehost({"--json", "pane", "finishing", "show", "pane", "setup", "show",
                                "pane", "image-layout", "show"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Counted because the checks sit inside loops: views with empty control lists would otherwise
    // pass without one expectation having run.
    size_t controls = 0;
    for (const std::string& line : host_test::lines(result.out)) {
        const json view = json::parse(line);
        for (const json& control : view["controls"]) {
            ++controls;
            EXPECT_TRUE(control["keyword"].is_string()) << control.dump();
            // A control without items falls back to an empty array, so only its keyword is
            // checked.
            for (const json& item : control.value("items", json::array()))
                EXPECT_TRUE(item["option"].is_string()) << control.dump();
        }
    }
    EXPECT_GE(controls, 80u);
}

TEST(PPDWordsTest, WrongWordsAreAnsweredWithWhatThereIs) {
    const std::string casePPD = std::string(R4400_FIXTURES_DIR) + "/host/case_names.ppd";
    // A row holds the arguments, the expected exit status and a fragment of the error line. Status
    // 3 is a choice refused against the panes or the PPD, and status 2 is a command line that
    // cannot be accepted as given.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // The two statuses can both arise from -o: Punch with no option, or sides=both, ends with 2,
    // while Punch=5Hole and the unknown keyword Laminate end with 3. Long answers are matched only
    // in part, so a row may stop in the middle of a list.
    const std::vector<Case> cases{
        {{"pane", "finishing", "set", "Prepunched=on"},
         3,
         "set \"Prepunched\": the Finishing pane has no such control; the Setup pane has it "
         "(pane setup)"},
        {{"pane", "finishing", "set", "Punch=5Hole"},
         3,
         "no item \"5Hole\" (Off, 2 Holes, 3 Holes, 4 Holes, 4 Holes (Swedish); Punch offers "
         "None, 2Hole, 3Hole, 4Hole, 4HoleSwedish)"},
        {{"pane", "setup", "set", "Prepunched=maybe"},
         3,
         "\"maybe\" is not a checkbox state (on, off, true, false, yes, no, 1, 0; Prepunched "
         "offers False, True)"},
        {{"-o", "Punch=5Hole"}, 3, "no item \"5Hole\" ("},
        {{"-o", "sides=both"}, 2, "-o sides=both: expected one-sided, two-sided-long-edge or"},
        {{"--paper", "A3", "-o", "media=A4"}, 2, "the paper is given twice (A3, then A4)"},
        {{"-o", "Laminate=Gloss"}, 3, "-o Laminate=Gloss: the PPD has no keyword Laminate"},
        {{"-o", "Punch"}, 2, "-o Punch: expected KEYWORD=OPTION"},
        {{"--paper", "Foolscap"}, 2, "EnvDL (Envelope DL)"},
        {{"--feed", "Chute"}, 2, "Tray1 (Tray 1), "},
        {{"--installed", "holepunchunit=Twelve"},
         2,
         "HolePunchUnit offers no such option (None (Not Installed), 2_3Hole (2/3 Holes)"},
        // Names in another case stand only where they name one thing.
        {{"--ppd", casePPD, "--feed", "tray1"}, 2, "feed tray1: the PPD offers no such input slot"},
        {{"--lp", "show"}, 2, "--lp goes with print"},
    };
    for (const Case& c : cases) {
        // A refused choice comes after the panes were built: they must all
        // be gone at the end. Bad arguments stop the run before.
        RunResult result = c.status == 3 ? pdehost(c.args) : host_test::runPdehost(c.args);
        EXPECT_EQ(result.status, c.status) << c.says << "\n" << result.err;
        std::vector<std::string> lines = host_test::errorLines(result);
        // A refusal is exactly one line on the error stream; extra output fails the row even when
        // the expected words are in it. Being an ASSERT, it also ends the whole table at the first
        // such row.
        ASSERT_EQ(lines.size(), 1u) << result.err;
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
    }
}

TEST(PPDWordsTest, TheDialogsOptionsAreReadInAnyCaseWhereThatNamesOneThing) {
    RunResult result =
        pdehost({"--json", "--paper", "a3", "--feed", "TRAY2", "--duplex", "Long-Edge", "--collate",
                 "ON", "--installed", "holepunchunit=2/3 holes", "pane", "finishing", "set",
                 "QZFN:316=3 Holes", "print"});
    ASSERT_EQ(result.status, 0) << result.err;
    const json printed = json::parse(host_test::lines(result.out).back());
    EXPECT_EQ(printed["ppd"]["Punch"], "3Hole");
    const std::vector<std::string> lp = printed["lp"];
    // Must come before the comparison below, which takes an iterator eight elements past the
    // beginning.
    ASSERT_GE(lp.size(), 8u);
    // The first eight elements have a fixed order that differs from the command line: --feed was
    // given second, yet InputSlot comes fourth, after media, sides and collate. Each value appears
    // in its stored spelling, so a3 becomes A3 and TRAY2 becomes Tray2.
    EXPECT_EQ(std::vector<std::string>(lp.begin(), lp.begin() + 8),
              (std::vector<std::string>{"-o", "media=A3", "-o", "sides=two-sided-long-edge", "-o",
                                        "collate=true", "-o", "InputSlot=Tray2"}));
    // Punch was set by the item title "3 Holes" but is passed on as the option 3Hole. It is looked
    // for anywhere in the list, as its place is not part of what is tested.
    EXPECT_NE(std::find(lp.begin(), lp.end(), "Punch=3Hole"), lp.end());
    // A paper can be named by its title in another case: "envelope dl" resolves to EnvDL.
    RunResult named = pdehost({"--json", "--scale-to-paper", "envelope dl", "print"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(json::parse(named.out)["lp"][1], "media=EnvDL");

    const std::string casePPD = std::string(R4400_FIXTURES_DIR) + "/host/case_names.ppd";
    // This PPD has slots Tray1 and TRAY1, which differ only in case, so an exact spelling must
    // select its own slot. "upper tray" matches a single title and leads to TRAY1, whereas tray1
    // fits both slots and is refused in the table of wrong words.
    for (const auto& [feed, slot] :
         {std::pair{"Tray1", "Tray1"}, {"TRAY1", "TRAY1"}, {"upper tray", "TRAY1"}}) {
        RunResult fed = pdehost({"--ppd", casePPD, "--feed", feed, "--json", "print"});
        ASSERT_EQ(fed.status, 0) << feed << ": " << fed.err;
        const json lp = json::parse(fed.out)["lp"];
        EXPECT_NE(std::find(lp.begin(), lp.end(), std::string("InputSlot=") + slot), lp.end())
            << feed << ": " << lp.dump();
    }
}

} // namespace
