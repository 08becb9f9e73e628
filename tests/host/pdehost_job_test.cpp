// pdehost's job: the printer code that print --emit writes, committed only
// with a successful run, and the coverage of a PPD by the panes.
#include "support/host_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>

using host_test::RunResult;
using nlohmann::json;
using test_support::TempDir;

namespace {

// Runs pdehost with the leak check on and requires its success line, for runs that fail as well as
// for those that succeed. The check is an EXPECT, so the result still reaches the caller and its
// status can be examined.
RunResult pdehost(std::vector<std::string> args) {
    // The flag goes in front of the caller's arguments, since those may end in actions such as
    // print.
    args.insert(args.begin(), "--check-leaks");
    RunResult result = host_test::runPdehost(args);
    EXPECT_NE(result.err.find("leak check: no objects, windows or controls left alive"),
              std::string::npos)
        << result.err;
    return result;
}

// What ppdtool writes for the same choices, in the same order.
std::string ppdtoolEmit(const std::vector<std::string>& choices) {
    std::string line = "ppdtool emit " + std::string(R4400_SAMPLE_PPD);
    // The single quotes keep a choice with spaces as one word for the shell, so a choice must not
    // contain a single quote itself.
    for (const std::string& choice : choices)
        line += " '" + choice + "'";
    TempDir dir;
    // Only the output is handed back. If ppdtool fails, the caller sees it as text that does not
    // match.
    return host_test::runShell(line, dir.path().string()).out;
}

// Two programs have to agree here: the code pdehost writes for a job is compared in full with what
// ppdtool writes when it is given the resulting choices.
TEST(PdehostJob, PrintEmitWritesTheJobsCodeAsPpdtoolDoes) {
    TempDir dir;
    const std::string code = dir.file("job.ps");
    RunResult run = pdehost({"--json", "--collate", "on", "--duplex", "none", "pane", "setup",
                             "set", "Media Type=Labels", "print", "--emit", code});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string written = test_support::readFile(code);
    // The file must begin with this text, not merely contain it. The escape \x1b ends before the
    // percent sign, which is no hexadecimal digit.
    EXPECT_EQ(written.rfind("\x1b%-12345X@PJL JOB\n@PJL ENTER LANGUAGE = POSTSCRIPT\n", 0), 0u)
        << "the JCL header first";
    // The choice was made by the pane's label, "Media Type", and must arrive in the code under the
    // PPD keyword, MediaType.
    EXPECT_NE(written.find("%%BeginFeature: *MediaType Labels\n"), std::string::npos);
    // The dialog's own settings in the options the panes read them as, then
    // the ticket's PPD dictionary.
    std::vector<std::string> choices{"PageSize=A4", "Collate=True", "Duplex=No", "InputSlot=Auto"};
    // The print result is the last line of the output, so anything printed before it does not
    // matter.
    const json printed = json::parse(host_test::lines(run.out).back());
    // Each entry becomes KEYWORD=OPTION, for example MediaType=Labels. They are added after the
    // four dialog settings because the order of the choices must be the one pdehost used for the
    // comparison to hold.
    for (const auto& [keyword, option] : printed["ppd"].items())
        choices.push_back(keyword + "=" + option.get<std::string>());
    // Comparing inside EXPECT_TRUE keeps two whole print jobs out of the failure message.
    EXPECT_TRUE(written == ppdtoolEmit(choices)) << "the code differs from ppdtool's";

    // The manual feed takes the place of the input slot, as on a server.
    run = pdehost({"--feed", "manual", "print", "--emit", code});
    ASSERT_EQ(run.status, 0) << run.err;
    // The second run wrote to the same path, so the file has to be read again to see its code.
    const std::string manual = test_support::readFile(code);
    EXPECT_NE(manual.find("%%BeginFeature: *ManualFeed True\n"), std::string::npos);
    // The keyword may not occur anywhere, because a job that names both the manual feed and a slot
    // would ask for two paper sources.
    EXPECT_EQ(manual.find("*InputSlot"), std::string::npos);
}

// The dialog's settings loaded from a file are the job's, in the PPD's
// words, whatever the PPD's defaults: each loads without a warning, and is
// in the job's code and its lp options.
TEST(PdehostJob, SavedDialogSettingsAreTheJobsNotThePPDsDefaults) {
    // Each case uses this PPD, not the sample, so that a setting lost on loading does not go
    // unnoticed behind a matching default.
    const std::string ppd = std::string(R4400_FIXTURES_DIR) + "/host/dialog_defaults.ppd";
    const struct {
        const char* what;
        std::string item;
        std::string code; // in the printer code
        std::string lp;   // in the lp options
    } cases[] = {
        {"one-sided, short edge",
         "<key>com.apple.print.PrintSettings.PMDuplexing</key><integer>4</integer>",
         "%%BeginFeature: *Duplex No\n", ""},
        {"no manual feed",
         "<key>com.apple.print.PrintSettings.PMPrimaryPaperFeed</key>"
         "<array><string>ManualFeed</string><string>False</string></array>",
         "%%BeginFeature: *ManualFeed False\n", ""},
        {"a paper in another case",
         "<key>com.apple.print.PaperInfo.ppd.PMPaperName</key><string>a4</string>", "",
         "-o media=A4 -o sides="},
    };
    // Every case has a folder of its own, so the job.ps of one case cannot satisfy the check of
    // the next.
    for (const auto& c : cases) {
        TempDir dir;
        // The item of the case is the only entry in the settings, which ties any difference in the
        // job to that one setting.
        const std::string settings =
            dir.write("settings.plist",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
                          c.item + "</dict></plist>\n");
        const std::string code = dir.file("job.ps");
        // With --strict, a saved choice that the panes change fails the run, so status 0 also says
        // that the setting was taken as it stands.
        RunResult run = pdehost(
            {"--ppd", ppd, "--settings", settings, "--strict", "print", "--lp", "--emit", code});
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.err;
        // The leak check's line is in the error output of this run too, but errorLines does not
        // count it, so an empty list means that no warning was given.
        EXPECT_EQ(host_test::errorLines(run), std::vector<std::string>{}) << c.what;
        EXPECT_NE(test_support::readFile(code).find(c.code), std::string::npos)
            << c.what << "\n"
            << test_support::readFile(code);
        // In the paper case the settings say "a4" and the options must say "media=A4", the PPD's
        // own spelling.
        EXPECT_NE(run.out.find(c.lp), std::string::npos) << c.what << "\n" << run.out;
    }
}

TEST(PdehostJob, NoCodeIsWrittenByARunThatFails) {
    TempDir dir;
    // The file exists beforehand with a known text, so the test can tell an untouched file from
    // one that was emptied or replaced.
    const std::string code = dir.write("job.ps", "the last job\n");
    // The settings cannot be saved into a folder that is not there.
    RunResult run =
        pdehost({"--settings", dir.file("gone/settings.plist"), "--save", "print", "--emit", code});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("pdehost: no printer code written"), std::string::npos) << run.err;
    // The failure comes from saving the settings, yet the printer code must be held back as well:
    // both are committed together or not at all.
    EXPECT_EQ(test_support::readFile(code), "the last job\n");
    // Only job.ps may remain. The count would also show a folder "gone" made on the way.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "nothing staged is left behind";

    // This run is refused for its arguments, so it is started without the wrapper above, which
    // would insist on the leak check's line.
    run = host_test::runPdehost({"pane", "setup", "--emit", code});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--emit " + code + " goes with print"), std::string::npos) << run.err;
}

// Every file under folder (links as links) with its bytes.
std::map<std::string, std::string> filesUnder(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    // The iterator does not descend into folders that are links. Folders themselves get no entry,
    // so the result compares files and links only.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        // Links are tested first because is_regular_file follows them: a link to a file would
        // otherwise be recorded by its target's bytes. The "-> " form makes a link that was
        // replaced by a copy show up as a change.
        if (entry.is_symlink())
            files[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[name] = test_support::readFile(entry.path().string());
    }
    return files;
}

// The printer code never takes the place of a file the run reads or saves,
// however it is named, nor the settings that of the PPD: status 2, and not
// a byte written anywhere. Saving back what the run loaded still works.
TEST(PdehostJob, AnOutputThatIsOneOfTheRunsInputsIsRefused) {
    TempDir dir;
    namespace fs = std::filesystem;
    // The runs work on copies in a temporary folder, so a refusal that does not happen would
    // overwrite the copy and not the sample.
    test_support::writeFile(dir.file("mine.ppd"), test_support::readFile(R4400_SAMPLE_PPD));
    // Both files are copied to the same folder because the first includes the second, and the
    // include is one of the inputs tested below.
    for (const char* name : {"fixture.ppd", "fixture-include.ppd"})
        fs::copy_file(std::string(R4400_SOURCE_DIR "/tests/fixtures/ppd/") + name,
                      dir.path() / name);
    // The target is relative and is resolved from the folder that holds the link.
    fs::create_symlink("mine.ppd", dir.path() / "link.ppd");
    // A hard link has a path of its own and nothing in it points to mine.ppd, so comparing names
    // or resolving links is not enough to see that the two are one file.
    fs::create_hard_link(dir.path() / "mine.ppd", dir.path() / "hard.ppd");
    test_support::writeFile(
        dir.file("job.plist"),
        test_support::readFile(R4400_SOURCE_DIR "/samples/settings/booklet-a5.plist"));
    // The shell expands $PWD, and each command runs in the temporary folder, so presets are kept
    // under its config folder and not in the user's own.
    const std::string env = "XDG_CONFIG_HOME=\"$PWD/config\" ";
    // The preset has to exist before the snapshot below is taken, and one of the cases loads it by
    // name.
    ASSERT_EQ(
        host_test::runShell(env + "pdehost --save-preset Kept print", dir.path().string()).status,
        0);
    // args is put into a shell command as it stands, with paths relative to the temporary folder.
    // says is a part of the message, not all of it.
    struct Case {
        std::string args, says;
    } cases[] = {
        {"--ppd mine.ppd print --emit mine.ppd",
         "--emit mine.ppd is the PPD mine.ppd (the same file): the printer code would replace "
         "it; nothing written"},
        {"--ppd mine.ppd print --emit link.ppd", "--emit link.ppd is the PPD mine.ppd"},
        {"--ppd link.ppd print --emit hard.ppd", "--emit hard.ppd is the PPD link.ppd"},
        {"--ppd fixture.ppd print --emit ./fixture-include.ppd",
         "--emit ./fixture-include.ppd is a file the PPD includes, "},
        {"--settings job.plist --save print --emit job.plist",
         "--emit job.plist is the settings file job.plist"},
        // Not made yet, and named two ways.
        {"--settings new.plist --save print --emit ../" + dir.path().filename().string() +
             "/new.plist",
         "is the settings file new.plist"},
        {"--save-preset Kept print --emit config/r4400/presets/Kept.plist",
         "is the preset file " + dir.file("config/r4400/presets/Kept.plist")},
        {"--preset Kept print --emit config/r4400/presets/Kept.plist", "is the settings file "},
        {"--ppd mine.ppd --settings hard.ppd --save print",
         "--settings hard.ppd is the PPD mine.ppd (the same file): the settings saved would "
         "replace it"},
    };
    // One snapshot serves for all cases, since a refused run must change nothing. A case that does
    // write a file therefore makes the cases after it fail too.
    const auto before = filesUnder(dir.path());
    for (const Case& c : cases) {
        // The environment setting and the relative paths need a shell, so --check-leaks is passed
        // here and its line is checked below by hand.
        RunResult run =
            host_test::runShell(env + "pdehost --check-leaks " + c.args, dir.path().string());
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find("leak check: no objects, windows or controls left alive"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "") << c.args;
        // The maps hold whole PPDs, so they are compared inside EXPECT_TRUE to keep their bytes
        // out of the message.
        EXPECT_TRUE(filesUnder(dir.path()) == before) << c.args << ": a file was written";
    }
    // The counterpart to the refusals: a preset or settings file may be both read and saved by one
    // run, and job.ps is accepted because it is none of the run's inputs.
    for (const std::string args : {"--preset Kept --save-preset Kept print",
                                   "--settings job.plist --save print --emit job.ps"}) {
        RunResult run = host_test::runShell(env + "pdehost " + args, dir.path().string());
        EXPECT_EQ(run.status, 0) << args << "\n" << run.err;
    }
}

// A production PPD of another maker, relabelled so that the panes take it.
const char* kRelabelled = R"(*PPD-Adobe: "4.3"
*LanguageEncoding: ISOLatin1
*Manufacturer: "Kestrel"
*ModelName: "Kestrel Jetline 9"
*NickName: "Kestrel Jetline 9"
*OpenGroup: General/General
*OpenUI *Duplex/Two-Sided: PickOne
*DefaultDuplex: None
*Duplex None/Off: ""
*Duplex DuplexNoTumble/Long Edge: ""
*CloseUI: *Duplex
*OpenUI *Resolution/Print Quality: PickOne
*DefaultResolution: 600dpi
*Resolution 600dpi/600 dpi: ""
*Resolution 1200dpi/1200 dpi: ""
*CloseUI: *Resolution
*CloseGroup: General
*OpenGroup: Finishing/Finishing
*OpenUI *Staple/Staple: PickOne
*DefaultStaple: None
*Staple None/Off: ""
*Staple TopLeft/Top Left: ""
*CloseUI: *Staple
*OpenUI *EcoMode/Toner Saving: Boolean
*DefaultEcoMode: False
*EcoMode False/Off: ""
*EcoMode True/On: ""
*CloseUI: *EcoMode
*CloseGroup: Finishing
*UIConstraints: *Duplex DuplexNoTumble *Staple TopLeft
)";

// Each keyword of the small PPD has one place to go: Staple and Resolution to a pane each, Duplex
// to the dialog itself, and EcoMode to no pane. EcoMode is then listed under "features" as well,
// because the Printer Features view offers it.
TEST(PdehostJob, CoverageSaysWhatEachPaneShowsAndWhatNoPaneDoes) {
    TempDir dir;
    const std::string ppd = dir.write("kestrel.ppd", host_test::asPressPPD(kRelabelled));
    RunResult run = pdehost({"--ppd", ppd, "--json", "coverage"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Joins the three fields of an entry, as in "Staple/Staple/Finishing", so that one comparison
    // checks keyword, translation, group and order.
    auto keywords = [](const json& list) {
        std::vector<std::string> out;
        for (const auto& k : list)
            out.push_back(k["keyword"].get<std::string>() + "/" +
                          k["translation"].get<std::string>() + "/" +
                          k["group"].get<std::string>());
        return out;
    };
    json coverage = json::parse(run.out);
    std::map<std::string, std::vector<std::string>> panes;
    for (const auto& pane : coverage["panes"])
        panes[pane["pane"]] = keywords(pane["keywords"]);
    // A pane that shows none of the PPD's keywords, here Setup, must still be listed, with an
    // empty list.
    EXPECT_EQ(panes, (std::map<std::string, std::vector<std::string>>{
                         {"Finishing", {"Staple/Staple/Finishing"}},
                         {"Image Layout", {"Resolution/Print Quality/General"}},
                         {"Setup", {}}}));
    EXPECT_EQ(keywords(coverage["dialog"]), std::vector<std::string>{"Duplex/Two-Sided/General"});
    EXPECT_EQ(keywords(coverage["none"]),
              std::vector<std::string>{"EcoMode/Toner Saving/Finishing"});
    EXPECT_EQ(keywords(coverage["features"]),
              std::vector<std::string>{"EcoMode/Toner Saving/Finishing"});

    run = pdehost({"--ppd", ppd, "coverage"});
    ASSERT_EQ(run.status, 0) << run.err;
    // In the text, EcoMode counts under Printer Features and is not counted again under "No pane",
    // although the JSON's "none" contains it.
    EXPECT_NE(run.out.find("Printer Features: 1 keyword\n  EcoMode     Toner Saving   Finishing\n"
                           "No pane: 0 keywords\n"),
              std::string::npos)
        << run.out;

    // A keyword and a group in the file's ISOLatin1 read as the PPD's dump reads them.
    const std::string latin1 =
        dir.write("latin1.ppd",
                  host_test::asPressPPD(std::string(kRelabelled) + "*OpenGroup: Qualit\xe9\n"
                                                                   "*OpenUI *Pun\xe9"
                                                                   "ch/Lochung: PickOne\n"
                                                                   "*DefaultPun\xe9"
                                                                   "ch: Aus\n"
                                                                   "*Pun\xe9"
                                                                   "ch Aus: \"\"\n"
                                                                   "*CloseUI: *Pun\xe9"
                                                                   "ch\n"
                                                                   "*CloseGroup: Qualit\xe9\n"));
    // The PPD holds the single byte E9, and the output must hold the same letter in UTF-8, as JSON
    // requires. The literals above are split after \xe9 because the following "c" is a hexadecimal
    // digit and would be read as part of the escape.
    run = pdehost({"--ppd", latin1, "--json", "coverage"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The new keyword comes after EcoMode, as it does in the file.
    EXPECT_EQ(keywords(json::parse(run.out)["none"]),
              (std::vector<std::string>{"EcoMode/Toner Saving/Finishing",
                                        "Pun\u00e9ch/Lochung/Qualit\u00e9"}));
    run = pdehost({"--ppd", latin1, "coverage"});
    EXPECT_NE(run.out.find("  Pun\u00e9ch "), std::string::npos) << run.out;
}

// The keywords no pane shows split as the dialog offers them: the Printer
// Features view has its own block, and what is left of no pane's (the
// installed equipment, PageRegion that follows the paper) its block; the
// JSON's "none" still holds them all.
TEST(PdehostJob, CoverageNamesThePrinterFeaturesAsTheirViewOffersThem) {
    TempDir dir;
    // Three keywords are added to the PPD used above: OptionFolder as installed equipment, and
    // PageRegion and JCLJobHold outside any group.
    const std::string ppd = dir.write(
        "features.ppd", host_test::asPressPPD(std::string(kRelabelled) +
                                              "*OpenGroup: InstallableOptions/Installed Options\n"
                                              "*OpenUI *OptionFolder/Folder: Boolean\n"
                                              "*DefaultOptionFolder: False\n"
                                              "*OptionFolder False/Not Installed: \"\"\n"
                                              "*OptionFolder True/Installed: \"\"\n"
                                              "*CloseUI: *OptionFolder\n"
                                              "*CloseGroup: InstallableOptions\n"
                                              "*OpenUI *PageRegion/Region: PickOne\n"
                                              "*DefaultPageRegion: A4\n"
                                              "*PageRegion A4/A4: \"\"\n"
                                              "*CloseUI: *PageRegion\n"
                                              "*OpenUI *JCLJobHold/Job Hold: PickOne\n"
                                              "*DefaultJCLJobHold: Off\n"
                                              "*JCLJobHold Off/Print Now: \"\"\n"
                                              "*JCLJobHold Hold/Hold in Queue: \"\"\n"
                                              "*CloseUI: *JCLJobHold\n"));
    auto names = [](const json& list) {
        std::vector<std::string> out;
        for (const auto& k : list)
            out.push_back(k["keyword"].get<std::string>());
        return out;
    };
    RunResult run = pdehost({"--ppd", ppd, "--json", "coverage"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json coverage = json::parse(run.out);
    // The list follows the order of the PPD, so EcoMode from the first part comes before the three
    // added keywords.
    EXPECT_EQ(names(coverage["none"]),
              (std::vector<std::string>{"EcoMode", "OptionFolder", "PageRegion", "JCLJobHold"}));
    // These are the entries of "none" without OptionFolder and PageRegion, still in the PPD's
    // order.
    EXPECT_EQ(names(coverage["features"]), (std::vector<std::string>{"EcoMode", "JCLJobHold"}));

    // The same keywords as the view itself shows, grouped as the PPD groups
    // them: the job hold, outside any group, in General, which comes first.
    RunResult view = pdehost({"--ppd", ppd, "--json", "pane", "Printer Features", "show"});
    ASSERT_EQ(view.status, 0) << view.err;
    const json shown = json::parse(view.out);
    // The same two keywords as under "features" but in the other order, because the view goes by
    // groups and coverage by the file.
    EXPECT_EQ(names(shown["controls"]), (std::vector<std::string>{"JCLJobHold", "EcoMode"}));
    // Both sides are compared as parsed JSON: the order of the members in an object does not
    // matter, while the order of groups and of keywords does.
    EXPECT_EQ(shown["groups"], json::parse(R"([
        {"name": "General", "text": "General", "keywords": ["JCLJobHold"]},
        {"name": "Finishing", "text": "Finishing", "keywords": ["EcoMode"]}])"))
        << view.out;
    // A subgroup's keyword is in its group, after the group's own, and the
    // group's text is in the panes' language where the PPD translates it;
    // General, which the dialog names itself, is in its own words.
    view = pdehost({"--ppd", std::string(R4400_FIXTURES_DIR) + "/host/feature_rules.ppd", "--lang",
                    "fr", "--json", "pane", "Printer Features", "show"});
    ASSERT_EQ(view.status, 0) << view.err;
    // Only "text" changes with the language. "name" keeps the PPD's own word, General or
    // JobInformation, so a script can rely on it.
    EXPECT_EQ(json::parse(view.out)["groups"], json::parse(R"([
        {"name": "General", "text": "Général", "keywords": ["Watermark"]},
        {"name": "JobInformation", "text": "Informations du travail",
         "keywords": ["JCLJobHold", "EcoMode"]}])"))
        << view.out;

    run = pdehost({"--ppd", ppd, "coverage"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The search text runs from the heading into the first entry, so it proves both the count and
    // that EcoMode stands directly below its heading.
    const size_t features = run.out.find("Printer Features: 2 keywords\n  EcoMode ");
    const size_t rest = run.out.find("No pane: 2 keywords\n  OptionFolder ");
    // Both positions have to be real before they are compared or used as the start of a search.
    ASSERT_NE(features, std::string::npos) << run.out;
    ASSERT_NE(rest, std::string::npos) << run.out;
    EXPECT_LT(features, rest) << run.out;
    // The search starts at the Printer Features heading, and the next check requires the match to
    // lie before the "No pane" heading, which places the keyword in the first block.
    EXPECT_NE(run.out.find("\n  JCLJobHold ", features), std::string::npos) << run.out;
    EXPECT_LT(run.out.find("\n  JCLJobHold ", features), rest) << run.out;
    // The first PageRegion entry after the Printer Features heading lies beyond the second
    // heading, so the first block does not list it.
    EXPECT_GT(run.out.find("\n  PageRegion ", features), rest) << run.out;
}

} // namespace
