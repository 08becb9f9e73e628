// Nothing changes in silence: each saved choice that loading, the installed
// equipment or the rules change is one warning, and --strict makes it a
// failure that saves nothing.
#include "support/host_test_support.h"

#include <gtest/gtest.h>

using host_test::RunResult;
using test_support::TempDir;

namespace {

std::string fixture(const std::string& name) {
    return std::string(R4400_FIXTURES_DIR) + "/reasons/" + name;
}

// Print settings with these PPD choices and, before them, these items of
// the dialog's own (property-list text).
std::string settings(const std::vector<std::pair<std::string, std::string>>& choices,
                     const std::string& dialogItems = "") {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n" +
        dialogItems + "<key>com.r4400.PrintSettings.PPDDict</key><dict>\n";
    for (const auto& [keyword, option] : choices)
        text += "  <key>" + keyword + "</key><string>" + option + "</string>\n";
    return text + "</dict>\n</dict></plist>\n";
}

struct ChangeCase {
    const char* name;
    std::string ppd;
    std::vector<std::string> options; // the dialog's
    std::string saved;
    std::string warning;
    std::string keptInFile; // what the repaired file still holds
    // A PPD choice is saved as repaired, and so is a dialog key of the wrong
    // type (the PPD's default takes its place); a saved paper the PPD lacks
    // is kept, and warned of at every load.
    bool repaired = true;
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

class SavedChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(SavedChangeTest, IsOneWarningAndWithStrictAFailureThatSavesNothing) {
    const ChangeCase& c = GetParam();
    TempDir dir;
    const std::string file = dir.file("job.plist");
    auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args{"--ppd", c.ppd, "--settings", file, "--save"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), extra.begin(), extra.end());
        return host_test::runPdehostCheckingLeaks(args);
    };

    test_support::writeFile(file, c.saved);
    RunResult strict = run({"--strict", "print"});
    EXPECT_EQ(strict.status, 4) << strict.err;
    EXPECT_EQ(host_test::errorLines(strict),
              (std::vector<std::string>{"pdehost: " + c.warning, "pdehost: nothing saved"}));
    EXPECT_EQ(test_support::readFile(file), c.saved) << "a strict run left the file alone";

    // Going from pane to pane and printing reports the change once.
    RunResult plain = run({"pane", "setup", "pane", "finishing", "print"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(host_test::errorLines(plain), std::vector<std::string>{"pdehost: " + c.warning});
    EXPECT_NE(test_support::readFile(file).find(c.keptInFile), std::string::npos);

    // What was saved then is what the dialog keeps.
    RunResult again = run({"--strict", "print"});
    EXPECT_EQ(again.status, c.repaired ? 0 : 4) << again.err;
    EXPECT_EQ(host_test::errorLines(again).empty(), c.repaired) << again.err;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SavedChangeTest,
    ::testing::Values(
        ChangeCase{"AnOptionThePPDLacks",
                   fixture("this_pane.ppd"),
                   {},
                   settings({{"Staple", "Stitched"}}),
                   "Finishing: Staple Stitched -> None: the PPD offers no such option (None, "
                   "TopLeft, SaddleStitch)",
                   "<key>Staple</key>\n\t\t<string>None</string>"},
        ChangeCase{"AChoiceTheEquipmentRulesOut",
                   fixture("equipment.ppd"),
                   {},
                   settings({{"Punch", "3Hole"}}),
                   "Finishing: Punch 3Hole -> None: HolePunchUnit=2_4Hole rules it out "
                   "(equipment.ppd:39)",
                   "<key>Punch</key>\n\t\t<string>None</string>"},
        ChangeCase{"AForbiddenPair",
                   fixture("this_pane.ppd"),
                   {},
                   settings({{"Staple", "SaddleStitch"}, {"Punch", "2Hole"}}),
                   "Finishing: Punch 2Hole -> None: Staple=SaddleStitch rules it out "
                   "(this_pane.ppd:34)",
                   "<key>Staple</key>\n\t\t<string>SaddleStitch</string>"},
        // The rule names no option of the punch: it rules out every hole.
        ChangeCase{"AWholeKeywordTheEquipmentRulesOut",
                   fixture("equipment.ppd"),
                   {"--installed", "HolePunchUnit=None"},
                   settings({{"Punch", "3Hole"}}),
                   "Finishing: Punch 3Hole -> None: HolePunchUnit=None rules it out "
                   "(equipment.ppd:37)",
                   "<key>Punch</key>\n\t\t<string>None</string>"},
        // The rule names no option of the punch: its reason is for every hole.
        ChangeCase{"AWholeKeywordAnotherPaneRulesOut",
                   fixture("other_pane.ppd"),
                   {},
                   settings({{"Prepunched", "True"}, {"Punch", "2Hole"}}),
                   "Finishing: Punch 2Hole -> None: Prepunched=True rules it out "
                   "(other_pane.ppd:33)",
                   "<key>Punch</key>\n\t\t<string>None</string>"},
        // A checkbox is moved off what the equipment rules out, not left on it.
        ChangeCase{"ACheckboxTheEquipmentRulesOut",
                   R4400_SAMPLE_PPD,
                   {"--installed", "Finisher=None", "--installed", "HolePunchUnit=None"},
                   settings({{"Offset", "True"}}),
                   "Finishing: Offset True -> False: Finisher=None rules it out (R4400.ppd:1777)",
                   "<key>Offset</key>\n\t\t<string>False</string>"},
        // Of the checkbox's two reasons, the one against the saved option.
        ChangeCase{"ACheckboxWithAReasonAgainstEachOption",
                   fixture("checkbox_both.ppd"),
                   {"--installed", "Finisher=None"},
                   settings({{"Offset", "False"}, {"Staple", "TopLeft"}}),
                   "Finishing: Offset False -> True: Staple=TopLeft rules it out "
                   "(checkbox_both.ppd:43)",
                   "<key>Offset</key>\n\t\t<string>True</string>"},
        // A Printer Feature is repaired as a pane's choice is.
        ChangeCase{"AFeatureOptionThePPDLacks",
                   std::string(R4400_FIXTURES_DIR) + "/host/feature_rules.ppd",
                   {},
                   settings({{"JCLJobHold", "Later"}}),
                   "Printer Features: JCLJobHold Later -> Off: the PPD offers no such option "
                   "(Off, Hold, Proof)",
                   "<key>JCLJobHold</key>\n\t\t<string>Off</string>"},
        // The dialog cannot read it: the PPD's default stands, and is saved.
        ChangeCase{"ADialogKeyOfTheWrongType",
                   fixture("this_pane.ppd"),
                   {},
                   settings({}, "<key>com.apple.print.PrintSettings.PMDuplexing</key>"
                                "<string>two</string>\n"),
                   "Dialog: PMDuplexing \"two\" -> none: a string where a number belongs "
                   "(the PPD's default stands)",
                   "<key>com.apple.print.PrintSettings.PMDuplexing</key>\n\t<integer>1</integer>"},
        // A paper saved for another printer: the PPD's default stands.
        ChangeCase{"APaperThePPDLacks",
                   fixture("this_pane.ppd"),
                   {},
                   settings({}, "<key>com.apple.print.PaperInfo.ppd.PMPaperName</key>"
                                "<string>Foolscap</string>\n"),
                   "Dialog: PMPaperName \"Foolscap\" -> A4: the PPD offers no such paper (A4, A6; "
                   "kept in the settings)",
                   "<string>Foolscap</string>",
                   false}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// The saved choices against what happens after loading: a change that
// shows only when a later pane opens, the user's own choice, and a refusal
// after a strict failure.
TEST(SavedChanges, AreJudgedAfterEveryStepAndTheFirstFailureDecides) {
    TempDir dir;
    const std::string file = dir.file("job.plist");
    const struct {
        const char* what;
        std::string ppd;
        std::vector<std::pair<std::string, std::string>> saved;
        std::vector<std::string> actions;
        int status;
        std::vector<std::string> errors;
    } cases[] = {
        {"no actions: the Finishing pane's repair shows when the Setup pane opens",
         fixture("later_pane.ppd"),
         {{"Staple", "Stitched"}, {"MediaType", "Labels"}},
         {},
         4,
         {"pdehost: Finishing: Staple Stitched -> TopLeft: the PPD offers no such option (None, "
          "TopLeft)",
          "pdehost: Setup: MediaType Labels -> Plain: Staple=TopLeft rules it out "
          "(later_pane.ppd:34)"}},
        {"the user sets a saved keyword",
         R4400_SAMPLE_PPD,
         {{"Binding", "LeftBinding"}},
         {"set", "Binding=RightBinding"},
         0,
         {}},
        {"a refusal after the strict failure",
         fixture("this_pane.ppd"),
         {{"Staple", "Stitched"}},
         {"set", "Nonsense=1"},
         4,
         {"pdehost: Finishing: Staple Stitched -> None: the PPD offers no such option (None, "
          "TopLeft, SaddleStitch)",
          "pdehost: set \"Nonsense\": the Finishing pane has no such control (Staple, Punch)"}},
    };
    for (const auto& c : cases) {
        test_support::writeFile(file, settings(c.saved));
        std::vector<std::string> args{"--ppd", c.ppd, "--settings", file, "--strict"};
        args.insert(args.end(), c.actions.begin(), c.actions.end());
        RunResult run = host_test::runPdehostCheckingLeaks(args);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.err;
        EXPECT_EQ(host_test::errorLines(run), c.errors) << c.what;
    }
}

} // namespace
