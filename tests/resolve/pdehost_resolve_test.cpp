// pdehost's resolve and the end of why, on the press's PPD: what a person
// reads, what a script parses, and the job print then writes.
#include "support/host_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

using host_test::RunResult;
using nlohmann::json;

namespace {

// Runs pdehost with lists of arguments and checks its status, its lines, its JSON and its error
// text. The why cases are rows of a table that a single test body runs, while the resolve tests
// spell out their own commands. Lines are compared whole, so the indent in front of a line is part
// of what is expected.
bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// name becomes part of the test's name, so it may hold letters and digits alone and must be unique
// in its suite. All of lines must appear in the output, in any order and among others.
struct WhyCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> lines;
};

// GoogleTest finds this function by the argument's type and uses it to show the parameter; without
// it a failure would print the bytes of the struct.
void PrintTo(const WhyCase& c, std::ostream* out) {
    *out << c.name;
}

class WhyChanges : public ::testing::TestWithParam<WhyCase> {};

TEST_P(WhyChanges, EndsWithTheSmallestSetOfChanges) {
    RunResult result = host_test::runPdehostCheckingLeaks(GetParam().args);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto written = host_test::lines(result.out);
    // A missing line does not stop the loop, so one run reports all the lines that are absent.
    for (const std::string& line : GetParam().lines)
        EXPECT_TRUE(has(written, line)) << "no line \"" << line << "\" in\n" << result.out;
}

// Asks for the same fold in three states of the equipment. Without the unit, and without leave to
// add it, there is no answer. With leave the answer adds the unit and the paper, and with the unit
// installed the paper alone is left to change.
INSTANTIATE_TEST_SUITE_P(
    ZFold, WhyChanges,
    ::testing::Values(WhyCase{"TheUnitIsNeeded",
                              {"why", "Fold=ZFold"},
                              {"  no change the dialog can make allows Z-Fold"}},
                      WhyCase{"WithTheUnitAllowed",
                              {"--allow-equipment", "why", "Fold=ZFold"},
                              {"  to choose Z-Fold: --installed PaperFolder=True, --paper A3",
                               "    then InputSlot Tray1 is ruled out too (by --paper A3)"}},
                      // Two staples and A3 go together, so only the paper changes.
                      WhyCase{"WithTheUnitInstalled",
                              {"--installed", "PaperFolder=True", "--collate", "on", "-o",
                               "Staple=DualLeft", "why", "Fold=ZFold"},
                              {"  to choose Z-Fold: --paper A3"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A checkbox's state is an item too: the trimmer that square folding needs.
INSTANTIATE_TEST_SUITE_P(
    SquareFold, WhyChanges,
    ::testing::Values(WhyCase{"TheUnitIsNeeded",
                              {"pane", "setup", "why", "Square Fold=on"},
                              {"  no change the dialog can make allows Square Fold on"}},
                      WhyCase{
                          "WithTheUnitAllowed",
                          {"--allow-equipment", "pane", "setup", "why", "Square Fold=on"},
                          {"  to choose Square Fold on: --installed BookletTrimmer=Installed"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Resolve, PrintAfterResolveWritesTheResolvedJob) {
    // resolve and print stand in one command line, and print must see the job as resolve left it.
    // Both stated choices, the fold and the staple, have to survive.
    RunResult result =
        host_test::runPdehostCheckingLeaks({"--allow-equipment", "-o", "Fold=ZFold", "-o",
                                            "Staple=DualLeft", "resolve", "print", "--lp-changed"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto written = host_test::lines(result.out);
    EXPECT_TRUE(has(written, "The nearest job the rules allow: 3 changes")) << result.out;
    EXPECT_TRUE(has(written, "  --paper A3 instead of --paper A4")) << result.out;
    // The options are compared as one line, so their order counts as well as their values.
    EXPECT_TRUE(has(written, "-o media=A3 -o sides=one-sided -o collate=true -o InputSlot=Auto "
                             "-o Fold=ZFold -o Staple=DualLeft"))
        << result.out;
}

TEST(Resolve, StatedChoicesThatCannotHoldAreNamedWithTheirRule) {
    // Without --allow-equipment the folder cannot be added, so the stated fold itself has to go.
    // The run still ends with 0: losing a stated choice is an answer, not a failure.
    RunResult result =
        host_test::runPdehostCheckingLeaks({"--json", "-o", "Fold=ZFold", "resolve"});
    ASSERT_EQ(result.status, 0) << result.err;
    const json answer = json::parse(result.out);
    // Asserted because the lines below read entry 0.
    ASSERT_EQ(answer["changes"].size(), 1u) << result.out;
    EXPECT_EQ(answer["changes"][0]["keyword"], "Fold");
    EXPECT_EQ(answer["changes"][0]["to"], "None");
    EXPECT_EQ(answer["changes"][0]["stated"], true);
    // Compares the whole array, so a further choice blamed for the conflict would fail the test.
    EXPECT_EQ(answer["conflict"], json::parse(R"([{"keyword": "Fold", "option": "ZFold"}])"));
    ASSERT_EQ(answer["conflictRules"].size(), 1u);
    EXPECT_EQ(answer["conflictRules"][0]["rule"], "*UIConstraints: *PaperFolder False *Fold ZFold");
}

TEST(Resolve, AJobThatBreaksNoRuleIsLeftAsItIs) {
    RunResult result = host_test::runPdehostCheckingLeaks(
        {"--collate", "on", "-o", "Staple=DualLeft", "resolve", "print", "--lp-changed"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The full output is compared: one sentence from resolve and one line from print, with nothing
    // in between.
    EXPECT_EQ(host_test::lines(result.out),
              (std::vector<std::string>{"The job breaks no rule: nothing to change",
                                        "-o media=A4 -o sides=one-sided -o collate=true "
                                        "-o InputSlot=Auto -o Staple=DualLeft"}));
}

TEST(Resolve, AnOptionThePPDDoesNotOfferIsRefused) {
    RunResult result = host_test::runPdehost({"-o", "Fold=Origami", "resolve"});
    // An option the PPD lacks stops the run with 3 and a message on standard error, where a
    // conflict between existing options ends with 0.
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.err.find("Fold=Origami: no such option"), std::string::npos) << result.err;
}

} // namespace
