// pdehost run as a program: its command line, its views and exit statuses,
// and what it saves.
#include "pane_bundles.h"
#include "support/host_test_support.h"

#include <platform/toolbox.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>
#include <set>

using host_test::RunResult;
using nlohmann::json;
using test_support::TempDir;

namespace {

// Every run ends with the leak check, which must find nothing.
RunResult pdehost(std::vector<std::string> args, const std::string& dir = "") {
    return host_test::runPdehostCheckingLeaks(std::move(args), dir);
}

// What a run left in a folder besides the files that belong there: a
// settings file is staged as "<target>.XXXXXX" beside the file it
// replaces, and only a commit takes that away.
std::vector<std::string> leftBehind(const std::filesystem::path& folder,
                                    const std::set<std::string>& belonging) {
    // Looks at the direct entries only, and a folder counts like a file. The names are returned
    // rather than checked here, so that a failed comparison with an empty list prints what was
    // left.
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (belonging.count(entry.path().filename().string()) == 0)
            others.push_back(entry.path().filename().string());
    return others;
}

// Expects one whole JSON document on each line. Any other text makes the parser throw, which
// GoogleTest reports as a failure of the test, so stray output does not go unnoticed.
std::vector<json> jsonLines(const std::string& out) {
    std::vector<json> views;
    for (const std::string& line : host_test::lines(out))
        views.push_back(json::parse(line));
    return views;
}

const auto errors = host_test::errorLines;

// Returns a reference into view, so the view must outlive it; the callers keep theirs in a vector.
// An ID that is not there throws and so fails the test with the ID in the message.
const json& controlOf(const json& view, const std::string& id) {
    for (const json& c : view["controls"])
        if (c["id"] == id) return c;
    throw std::runtime_error("no control " + id);
}

// Rebuilds from the JSON what the text view writes for a control: "Label [x]" or "Label [ ]" for a
// checkbox, "Label: item" for a popup.
std::string shown(const json& control) {
    if (control["kind"] == "checkbox")
        return control["label"].get<std::string>() + (control["value"] == 1 ? " [x]" : " [ ]");
    const json& items = control["items"];
    const int value = control["value"];
    // Popup values count from 1, so value 2 is items[1]. A value of 0 becomes a huge index after
    // the cast, and at() throws instead of reading outside the list.
    return control["label"].get<std::string>() + ": " +
           items.at(static_cast<size_t>(value - 1))["text"].get<std::string>();
}

TEST(PdehostTest, WithoutActionsShowsEveryPaneThenTheSummary) {
    RunResult text = pdehost({"--collate", "on"});
    ASSERT_EQ(text.status, 0) << text.err;
    RunResult views = pdehost({"--collate", "on", "--json"});
    ASSERT_EQ(views.status, 0) << views.err;
    std::vector<json> parsed = jsonLines(views.out);
    // Three panes and then the summary, one line each; the loop below relies on this order.
    ASSERT_EQ(parsed.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        // The text run had the same options, so the heading of each pane must be found there as
        // "pane (bundle)".
        EXPECT_NE(text.out.find(parsed[i]["pane"].get<std::string>() + " (" +
                                parsed[i]["bundle"].get<std::string>() + ")"),
                  std::string::npos);
        EXPECT_FALSE(parsed[i]["controls"].empty());
    }
    EXPECT_EQ(parsed[3]["panes"].size(), 3u);
    EXPECT_NE(text.out.find("\nSummary\n"), std::string::npos);
}

TEST(PdehostTest, JsonViewsSayWhatTheTextViewsSay) {
    for (const std::string pane : {"finishing", "setup", "image-layout"}) {
        RunResult text = pdehost({"--collate", "on", "pane", pane, "show", "summary"});
        RunResult views = pdehost({"--collate", "on", "--json", "pane", pane, "show", "summary"});
        ASSERT_EQ(text.status, 0) << text.err;
        ASSERT_EQ(views.status, 0) << views.err;
        std::vector<json> parsed = jsonLines(views.out);
        ASSERT_EQ(parsed.size(), 2u);
        const json& view = parsed[0];
        for (const char* key : {"pane", "bundle", "width", "height", "controls"})
            EXPECT_TRUE(view.contains(key)) << key;
        // Each control appears in the text, in the same order.
        size_t at = 0;
        for (const json& c : view["controls"]) {
            EXPECT_EQ(c["bounds"].size(), 4u);
            // Checked in both directions: a popup must have a list of items, and a control of
            // another kind must not.
            EXPECT_EQ(c.contains("items"), c["kind"] == "popup");
            std::string expected = shown(c) + (c["enabled"] == false ? " (disabled)" : "");
            // The search starts where the last control ended, so the order is tested along with
            // the presence, and two controls that read the same need two places in the text.
            size_t found = text.out.find(expected, at);
            ASSERT_NE(found, std::string::npos) << expected << " in\n" << text.out;
            at = found + expected.size();
        }
        // The second view is the summary. Its pairs are searched from the start of the text, so
        // here presence is tested but not order.
        for (const json& p : parsed[1]["panes"])
            for (const json& item : p["items"])
                EXPECT_NE(text.out.find("    " + item["title"].get<std::string>() + ": " +
                                        item["value"].get<std::string>()),
                          std::string::npos);
    }
}

// In another language the labels change and what a script matches on does
// not: the keywords and options of the JSON, and the choice by label in the
// pane's own words.
TEST(PdehostTest, TheLanguageChangesTheLabelsNotTheKeywords) {
    RunResult english = pdehost({"--collate", "on", "--json", "pane", "finishing", "show"});
    RunResult french = pdehost({"--lang", "fr", "--collate", "on", "--json", "pane", "finishing",
                                "set", "Agrafage=DualLeft", "show"});
    ASSERT_EQ(english.status, 0) << english.err;
    ASSERT_EQ(french.status, 0) << french.err;
    const json before = jsonLines(english.out).at(0);
    const json after = jsonLines(french.out).at(0);
    EXPECT_EQ(before["pane"], "Finishing");
    EXPECT_EQ(after["pane"], "Finition");
    ASSERT_EQ(before["controls"].size(), after["controls"].size());
    for (size_t i = 0; i < before["controls"].size(); ++i) {
        const json& b = before["controls"][i];
        const json& a = after["controls"][i];
        EXPECT_EQ(a["keyword"], b["keyword"]);
        EXPECT_EQ(a["id"], b["id"]);
        if (b["keyword"] == "Staple") {
            EXPECT_EQ(a["label"], "Agrafage");
            EXPECT_EQ(a["items"][a["value"].get<int>() - 1]["option"], "DualLeft");
        }
        for (size_t k = 0; k < b.value("items", json::array()).size(); ++k)
            EXPECT_EQ(a["items"][k]["option"], b["items"][k]["option"]);
    }
}

TEST(PdehostTest, ItemsAreListedWhenAsked) {
    RunResult result = pdehost({"--items", "pane", "finishing", "show"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The star marks the chosen item. An item that is not chosen has two more spaces in its place,
    // which keeps the texts in line, as the next check shows.
    EXPECT_NE(result.out.find("\n    * Off\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\n      3 Holes (disabled)\n"), std::string::npos) << result.out;
}

TEST(PdehostTest, PrintSavesWhatTheNextRunShows) {
    TempDir dir;
    const std::string settings = dir.file("job.plist");
    // The three set actions name their values in different ways: by the text of an item, by "on"
    // for a checkbox, and by the number of an item. Item 2 of qzfn:314 is TopLeft, which the
    // printed dictionary confirms below.
    RunResult printed =
        pdehost({"--collate", "on", "--duplex", "long-edge", "--settings", settings, "--save",
                 "--json", "pane", "setup", "set", "qzst:101=Recycled", "set", "qzst:104=on",
                 "pane", "finishing", "set", "qzfn:314=2", "print"});
    ASSERT_EQ(printed.status, 0) << printed.err;
    // The whole output is parsed as one document, so this also shows that pane and set write
    // nothing of their own.
    json result = json::parse(printed.out);
    EXPECT_EQ(result["saved"], settings);
    EXPECT_EQ(result["ppd"]["MediaType"], "Recycled");
    EXPECT_EQ(result["ppd"]["Prepunched"], "True");
    EXPECT_EQ(result["ppd"]["Staple"], "TopLeft");
    ASSERT_TRUE(std::filesystem::exists(settings));
    EXPECT_EQ(leftBehind(dir.path(), {"job.plist"}), std::vector<std::string>{});

    // Collating, duplex and the pane choices are not given again, so what this run shows of them
    // has to come from the file.
    RunResult again = pdehost({"--settings", settings, "--json", "pane", "setup", "show", "pane",
                               "finishing", "show", "print"});
    ASSERT_EQ(again.status, 0) << again.err;
    std::vector<json> views = jsonLines(again.out);
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(shown(controlOf(views[0], "qzst:101")),
              controlOf(views[0], "qzst:101")["label"].get<std::string>() + ": Recycled");
    EXPECT_EQ(controlOf(views[0], "qzst:104")["value"], 1);
    EXPECT_EQ(controlOf(views[1], "qzfn:314")["value"], 2);
    // The whole dictionary is compared, so the entries that the first run did not set have to
    // survive the round trip as well.
    EXPECT_EQ(views[2]["ppd"], result["ppd"]);
    // This run has --settings but not --save, so it reads the file and reports that nothing was
    // saved.
    EXPECT_EQ(views[2]["saved"], nullptr);
}

// The page setup's paper and the scaling are part of the job: a job saved
// on A3 is replayed on A3 (the press folds in Z on A3, not on A4) unless
// --paper says otherwise, and scaling saved once can be switched off.
TEST(PdehostTest, ThePaperAndTheScalingAreSavedWithTheSettings) {
    TempDir dir;
    const std::string job = dir.file("job.plist");
    // Takes its arguments by value and puts the common ones in front, since the options go before
    // the action. Each call is a separate run of the program, and the calls share nothing but
    // job.plist.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--installed", "PaperFolder=True", "--settings", job, "--json"});
        args.push_back("print");
        RunResult result = pdehost(args);
        EXPECT_EQ(result.status, 0) << result.err;
        return result;
    };
    auto media = [](const RunResult& result) {
        // The paper is read from the second entry of "lp" in the last line. A shorter list gives
        // an empty string, so the comparison fails with a readable message and not with an
        // exception.
        const json lp = json::parse(host_test::lines(result.out).back())["lp"];
        return lp.size() >= 2 ? lp[1].get<std::string>() : std::string();
    };
    run({"--paper", "a3", "--save", "-o", "Fold=ZFold"});
    RunResult replayed = run({});
    // A fold that A3 allows and A4 does not would be reported as an error if the replay fell back
    // to A4.
    EXPECT_TRUE(errors(replayed).empty()) << replayed.err;
    EXPECT_EQ(media(replayed), "media=A3");
    EXPECT_EQ(json::parse(replayed.out)["ppd"]["Fold"], "ZFold");
    // This run does not save, so the file still holds A3 for the steps that follow.
    EXPECT_EQ(media(run({"--paper", "A4"})), "media=A4") << "the paper given wins";

    // The saved scaling changes the paper that is printed on, while the A3 of the page setup stays
    // in the file beneath it. That is why switching the scaling off below brings back A3 and not
    // the default.
    run({"--scale-to-paper", "SRA3", "--save"});
    EXPECT_EQ(media(run({})), "media=SRA3");
    run({"--scale-to-paper", "Off", "--save"});
    EXPECT_EQ(media(run({})), "media=A3") << "scaling switched off stays off";

    // Settings saved before the paper was: the PPD's default, as always.
    const std::string older = R4400_SOURCE_DIR "/samples/settings/recycled-stapled-punched.plist";
    // Makes sure that the sample still fits the case: once it names a paper, the check below would
    // no longer test the fallback.
    ASSERT_EQ(test_support::readFile(older).find("PMPaperName"), std::string::npos);
    RunResult old = pdehost({"--settings", older, "--json", "print"});
    ASSERT_EQ(old.status, 0) << old.err;
    EXPECT_EQ(media(old), "media=A4");
}

TEST(PdehostTest, InstalledEquipmentTakesOneValueEachAndLeavesTheActions) {
    // The actions follow the last --installed directly, in both spellings.
    for (const std::string last : {"--installed", "--installed=Finisher=StapleFinisher"}) {
        std::vector<std::string> args{"--json", "--installed", "HolePunchUnit=2_3Hole", last};
        // With the separate spelling the value is a word of its own, and the word "pane" comes
        // right after it. If --installed took more than one value, it would swallow the actions.
        if (last == "--installed") args.push_back("Finisher=StapleFinisher");
        for (const char* word : {"pane", "finishing", "set", "qzfn:316=3 Holes", "print"})
            args.push_back(word);
        RunResult result = pdehost(args);
        ASSERT_EQ(result.status, 0) << last << ": " << result.err;
        // 3 Holes can be chosen only with the 2_3Hole unit installed, so this result shows that
        // both --installed options and the set action took effect.
        EXPECT_EQ(json::parse(result.out)["ppd"]["Punch"], "3Hole");
    }
}

TEST(PdehostTest, RefusedChoicesEndWithStatusThreeAndSaveNothing) {
    TempDir dir;
    const std::string settings = dir.file("job.plist");
    struct Case {
        std::vector<std::string> actions;
        std::string says;
    };
    // Covers the ways a choice can be refused: a disabled item, a disabled control, an unknown
    // control, an unknown item and an unknown pane. In the last case the item is disabled by a
    // choice made in another pane of the same run.
    const std::vector<Case> cases{
        {{"pane", "finishing", "set", "qzfn:316=3 Holes"}, "the item \"3 Holes\" is disabled"},
        {{"pane", "setup", "set", "qzst:139=on"}, "the control is disabled"},
        {{"pane", "setup", "set", "Nonsense=1"}, "has no such control ("},
        {{"pane", "finishing", "set", "qzfn:314=Twelve"}, "no item \"Twelve\" (Off, "},
        {{"pane", "laminator"}, "no such pane (finishing, image-layout, setup)"},
        // Through the ticket: transparencies are not stapled.
        {{"pane", "setup", "set", "qzst:101=Transparency", "pane", "finishing", "set",
          "qzfn:314=1 Staple (Top Left)"},
         "is disabled"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--collate", "on", "--settings", settings, "--save"};
        args.insert(args.end(), c.actions.begin(), c.actions.end());
        // Each case ends with print and has --save, so the run would write the file if the refusal
        // did not stop it first.
        args.push_back("print");
        RunResult result = pdehost(args);
        EXPECT_EQ(result.status, 3) << c.says << "\n" << result.err;
        std::vector<std::string> lines = errors(result);
        ASSERT_FALSE(lines.empty());
        // Only the first line is compared, because the refusal itself has to come before anything
        // else that is reported.
        EXPECT_NE(lines.front().find(c.says), std::string::npos) << lines.front();
        EXPECT_TRUE(result.out.empty()) << result.out;
        // The file did not exist before, so even an empty one would count as something saved.
        EXPECT_FALSE(std::filesystem::exists(settings)) << c.says;
    }
}

// A print that cannot be saved fails the run, and the settings saved before
// stay as they were: no empty file takes their place, nothing is left beside.
TEST(PdehostTest, ASaveThatFailsKeepsTheSettingsSavedBefore) {
    TempDir dir;
    // A folder of its own for the settings, because the shell script writes its status file into
    // dir and the count at the end must see nothing but job.plist.
    const std::string settings = dir.file("saved/job.plist");
    const std::string before =
        test_support::readFile(R4400_SOURCE_DIR "/samples/settings/booklet-a5.plist");
    test_support::writeFile(settings, before);
    // A full disk: no file can grow. What pdehost says goes through a pipe,
    // which still can, and its status through a file written after it ends.
    RunResult result =
        host_test::runShell("trap '' XFSZ\n"
                            "( (ulimit -f 0; exec pdehost --check-leaks --settings saved/job.plist "
                            "--save print); echo $? >status ) 2>&1 | cat\n"
                            "exit $(cat status)\n",
                            dir.path().string());
    EXPECT_EQ(result.status, 2) << result.out << result.err;
    // The script joins both streams into one pipe, so the messages are looked for in out and not
    // in err.
    EXPECT_NE(result.out.find("cannot write"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("pdehost: nothing saved"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("leak check: no objects, windows or controls left alive"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(test_support::readFile(settings), before);
    // The empty braces stand for a default directory_iterator, which is the end of any listing;
    // the one entry is job.plist.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "saved"), {}), 1);
}

// Output that cannot be written is a failed run, not a done one, and
// whatever --save staged is thrown away: the settings file stays as it was.
TEST(PdehostTest, OutputThatCannotBeWrittenFailsTheRunAndSavesNothing) {
    TempDir dir;
    const std::string before =
        test_support::readFile(R4400_SOURCE_DIR "/samples/settings/booklet-a5.plist");
    test_support::writeFile(dir.file("job.plist"), before);
    for (const std::string run :
         {"show", "--json summary", "--settings job.plist --save print",
          "--settings job.plist --save --lp print", "--settings job.plist --save --json print"}) {
        RunResult result = host_test::runShell("pdehost --check-leaks " + run + " >/dev/full",
                                               dir.path().string());
        EXPECT_EQ(result.status, 2) << run << "\n" << result.err;
        EXPECT_NE(result.err.find("pdehost: standard output: No space left on device\n"),
                  std::string::npos)
            << run << "\n"
            << result.err;
        EXPECT_NE(result.err.find("leak check: no objects, windows or controls left alive"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.err.find("nothing saved") != std::string::npos,
                  run.find("--save") != std::string::npos)
            << run << "\n"
            << result.err;
    }
    EXPECT_EQ(test_support::readFile(dir.file("job.plist")), before);
    RunResult help = host_test::runShell("pdehost --help >/dev/full", dir.path().string());
    EXPECT_EQ(help.status, 2) << help.err;
    test_support::writeFile(dir.file("config/r4400/presets/Stapled.plist"), before);
    RunResult presets =
        host_test::runShell("XDG_CONFIG_HOME=" + dir.file("config") + " pdehost presets >/dev/full",
                            dir.path().string());
    EXPECT_EQ(presets.status, 2) << presets.err;
    EXPECT_EQ(presets.err, "pdehost: standard output: No space left on device\n");
}

// A run that fails once print has staged the settings throws the staged
// file away: the file the settings name (here through a link, so the
// staged file sits beside the link's target) is as it was, and neither
// folder holds anything else.
TEST(PdehostTest, ARunThatFailsAfterPrintKeepsTheTargetAndLeavesNoStagedFile) {
    TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.path() / "real");
    fs::create_directories(dir.path() / "link");
    // Punching 3 holes is not what the press as delivered does: a saved
    // choice the panes change, which --strict makes a failure.
    const std::string before = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<plist version=\"1.0\"><dict>\n"
                               "<key>com.r4400.PrintSettings.PPDDict</key><dict>\n"
                               "  <key>Punch</key><string>3Hole</string>\n"
                               "</dict>\n</dict></plist>\n";
    test_support::writeFile(dir.file("real/job.plist"), before);
    // The target is relative to the folder of the link, not to the folder the program runs in, so
    // it leads to dir/real/job.plist.
    fs::create_symlink("../real/job.plist", dir.path() / "link/job.plist");
    // Two different failures after the staging: with --strict the saved choice that had to be
    // changed, and without it an output that cannot be written.
    for (const std::string run : {"--strict --settings link/job.plist --save print",
                                  "--settings link/job.plist --save print >/dev/full"}) {
        RunResult result = host_test::runShell("pdehost " + run, dir.path().string());
        EXPECT_NE(result.status, 0) << run;
        EXPECT_NE(result.err.find("pdehost: nothing saved"), std::string::npos) << result.err;
        EXPECT_EQ(test_support::readFile(dir.file("real/job.plist")), before) << run;
        // Replacing the link by a plain file would leave the target untouched and pass the check
        // above, so the link itself is tested too.
        EXPECT_TRUE(fs::is_symlink(dir.path() / "link/job.plist")) << run;
        // The staged file is made beside the target, so this folder is where a forgotten one would
        // be; the folder of the link is checked next in case it was put there instead.
        EXPECT_EQ(leftBehind(dir.path() / "real", {"job.plist"}), std::vector<std::string>{})
            << run;
        EXPECT_EQ(leftBehind(dir.path() / "link", {"job.plist"}), std::vector<std::string>{})
            << run;
    }
}

// A pane's print hook may hold the click on Print back: then there is no
// print, whatever the other panes say, and nothing is saved.
TEST(PdehostTest, APaneWhosePrintHookRefusesStopsThePrint) {
    TempDir dir;
    namespace fs = std::filesystem;
    const fs::path plugins = dir.path() / "PlugIns";
    fs::create_directories(plugins);
    // The holding pane takes the place of Finishing under its folder name, next to the real Setup
    // pane.
    fs::create_directory_symlink(R4400_HOLDING_PANE_DIR, plugins / "Finishing.plugin");
    fs::create_directory_symlink(test_support::builtPaneFolder("Setup"), plugins / "Setup.plugin");
    const std::string before =
        test_support::readFile(R4400_SOURCE_DIR "/samples/settings/booklet-a5.plist");
    test_support::writeFile(dir.file("job.plist"), before);

    // Shows first that Setup loads and works from this folder, so that the failure below can be
    // put down to the print hook.
    RunResult shown = pdehost({"--plugins", plugins.string(), "pane", "setup", "show"});
    ASSERT_EQ(shown.status, 0) << "the pane itself works: " << shown.err;
    // Setup is the current pane when print is called, so the refusal comes from a pane that is not
    // the one in front.
    RunResult result = pdehost({"--plugins", plugins.string(), "--settings", dir.file("job.plist"),
                                "--save", "pane", "setup", "print"});
    EXPECT_EQ(result.status, 1) << result.err;
    // The whole list is compared: one line, and no further complaint from the other pane or from
    // the save.
    EXPECT_EQ(errors(result), std::vector<std::string>{"pdehost: print: a pane stopped the print"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(test_support::readFile(dir.file("job.plist")), before);
    // PlugIns was made by the test and belongs there; anything else beside job.plist would be a
    // staged file.
    EXPECT_EQ(leftBehind(dir.path(), {"job.plist", "PlugIns"}), std::vector<std::string>{});
}

TEST(PdehostTest, APPDOfAnotherMakerIsReportedInWords) {
    TempDir dir;
    RunResult result = pdehost({"--ppd", host_test::foreignMakerPPD(dir)});
    EXPECT_EQ(result.status, 1);
    std::vector<std::string> lines = errors(result);
    // One line for each of the three panes and a last one for the run as a whole. The count must
    // hold before the lines are read by index.
    ASSERT_EQ(lines.size(), 4u) << result.err;
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NE(lines[i].find("cannot be used: the printer is not a TORVAND quellix PRESS R4400: "
                                "its PPD names the maker \"Kestrel\" and the model \"Kestrel "
                                "Jetline 9\" (-30891)"),
                  std::string::npos)
            << lines[i];
    EXPECT_EQ(lines[3], "pdehost: no pane could be initialised");
}

TEST(PdehostTest, ABundleThatDoesNotLoadFailsTheRunButNotTheOtherPanes) {
    TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.path() / "Broken.plugin/Contents");
    // The property list breaks off after its opening tags, so the bundle has a folder and an
    // Info.plist but cannot be read as a bundle.
    test_support::writeFile(dir.file("Broken.plugin/Contents/Info.plist"), "<plist><dict>");
    fs::create_directory_symlink(test_support::builtPaneFolder("Finishing"),
                                 dir.path() / "Finishing.plugin");
    RunResult result = pdehost({"--plugins", dir.path().string(), "show"});
    EXPECT_EQ(result.status, 1);
    std::vector<std::string> lines = errors(result);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_NE(lines[0].find("bundle Broken.plugin does not load: "), std::string::npos) << lines[0];
    // Position 0 makes this a test of the start of the output: the pane that does load is shown in
    // full order from its heading on, although the run ends with status 1.
    EXPECT_EQ(result.out.rfind("Finishing (com.torvand.print.pde.R4400.Finishing)\n", 0), 0u)
        << result.out;
}

// Saved settings come from anywhere: a short paper-feed array, a duplex
// mode out of range, a mapping without a paper and options the PPD lacks
// are repaired to what the PPD offers.
TEST(PdehostTest, OddSavedSettingsAreRepairedNotTrusted) {
    TempDir dir;
    const std::string odd = dir.file("odd.plist");
    test_support::writeFile(odd, R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>com.apple.print.PrintSettings.PMPrimaryPaperFeed</key><array><string>InputSlot</string></array>
  <key>com.apple.print.PrintSettings.PMDuplexing</key><integer>77</integer>
  <key>com.apple.print.PageToPaperMappingType</key><integer>2</integer>
  <key>com.r4400.PrintSettings.PPDDict</key><dict>
    <key>Staple</key><string>NoSuchStaple</string>
    <key>MediaType</key><string></string>
  </dict>
</dict></plist>
)");
    RunResult result =
        pdehost({"--settings", odd, "--json", "pane", "setup", "pane", "finishing", "print"});
    // Odd values are mended and not treated as refused choices, so the status is 0 here and not 3.
    ASSERT_EQ(result.status, 0) << result.err;
    json ppd = json::parse(result.out)["ppd"];
    // NoSuchStaple is not an option of the PPD, and the printed ticket holds None in its place.
    EXPECT_EQ(ppd["Staple"], "None");
    EXPECT_EQ(ppd["MediaType"], "Plain");
}

// Installed equipment is checked against the rules only where the run
// names it: defaults of the PPD that a rule forbids together are the PPD's
// affair, not a fault of a tray the run installs.
TEST(PdehostTest, DefaultsTheRulesForbidTogetherDoNotRefuseOtherEquipment) {
    const std::string ppd = std::string(R4400_FIXTURES_DIR) + "/host/conflicting_defaults.ppd";
    RunResult other = pdehost({"--ppd", ppd, "--installed", "Tray3=True", "summary"});
    EXPECT_EQ(other.status, 0) << other.err;
    RunResult named = pdehost({"--ppd", ppd, "--installed", "Finisher=None", "summary"});
    EXPECT_EQ(named.status, 2) << named.err;
    EXPECT_NE(named.err.find("installed Finisher=None rules out HolePunchUnit=2_4Hole"),
              std::string::npos)
        << named.err;
}

TEST(PdehostTest, BadArgumentsAndFilesEndWithStatusTwoInOneLine) {
    TempDir dir;
    test_support::writeFile(dir.file("damaged.plist"),
                            "<plist><dict><key>PMDuplexing</key><integer>x");
    // A file name that is not UTF-8 is named once, its bytes escaped.
    test_support::writeFile(dir.file("\xFF.plist"), "<plist>");
    const std::string missing = dir.file("missing.ppd");
    const std::string notPPD = dir.file("accounts.ppd");
    test_support::writeFile(notPPD, "root:x:0:0:root:/root:/bin/bash\n");
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Case> cases{
        {{"--ppd", missing}, missing},
        {{"--ppd", notPPD}, notPPD + ":1: not a PPD file"},
        {{"--settings", dir.file("damaged.plist")}, "damaged.plist"},
        {{"--settings", dir.file("absent.plist")}, "absent.plist"},
        // Only the shell's completion, as the first word, asks for words.
        {{"--settings", "--complete", "paper"}, "unknown action \"paper\""},
        {{"--settings", dir.file("\xFF.plist")}, "settings " + dir.file("\\xFF.plist: ")},
        {{"--save"}, "--save needs --settings"},
        {{"--duplex", "sideways"}, "--duplex"},
        {{"--collate", "sometimes"}, "--collate"},
        {{"--installed", "Finisher"}, "expected KEY=OPTION"},
        {{"--installed", "Finisher=Robot"},
         "Finisher offers no such option (None (Not Installed), StapleFinisher (Staple Finisher), "
         "BookletFinisher (Booklet Finisher))"},
        {{"--installed", "staple=DualLeft"},
         "Staple is not installable equipment (the PPD's InstallableOptions: Finisher, "
         "HolePunchUnit, "},
        // The punch unit hangs on the finisher: the default one cannot stay.
        {{"--installed", "Finisher=None"},
         "installed Finisher=None rules out HolePunchUnit=2_4Hole (the PPD's default): "
         "*NonUIConstraints: *Finisher None *HolePunchUnit 2_4Hole (R4400.ppd:"},
        {{"--installed", "HolePunchUnit=2_3Hole", "--installed", "finisher=none"},
         "installed HolePunchUnit=2_3Hole rules out Finisher=None: "},
        {{"--installed", "Finisher=None", "--installed", "finisher=StapleFinisher"},
         "installed Finisher given twice"},
        {{"why", "=Left"}, "why =Left: expected LABEL[=ITEM]"},
        {{"--paper", "Foolscap"}, "no such paper"},
        {{"--feed", "Chute"}, "no such input slot"},
        {{"--os-version", "ten"}, "--os-version ten"},
        {{"--lang", "fr_FRANCE"}, "--lang fr_FRANCE: not a language such as fr"},
        {{"--no-such-flag"}, "--no-such-flag"},
        {{"dance"}, "unknown action \"dance\""},
        {{"set", "Staple"}, "expected LABEL=ITEM"},
        {{"pane"}, "pane needs a pane name"},
        {{"print", "show"}, "print closes the dialog"},
    };
    for (const Case& c : cases) {
        RunResult result = host_test::runPdehost(c.args);
        EXPECT_EQ(result.status, 2) << c.says << "\n" << result.err;
        std::vector<std::string> lines = host_test::lines(result.err);
        ASSERT_EQ(lines.size(), 1u) << result.err;
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        EXPECT_TRUE(result.out.empty());
    }
}

// The help names the system version the panes see without --os-version:
// the platform's own default, whatever the example beside it.
TEST(PdehostTest, HelpNamesTheSystemVersionThePanesSeeByDefault) {
    SInt32 bcd = 0;
    ASSERT_EQ(Gestalt(gestaltSystemVersion, &bcd), noErr);
    // Binary-coded decimal: 0x1049 is 10.4.9.
    const std::string byDefault = std::to_string(((bcd >> 12) & 0xF) * 10 + ((bcd >> 8) & 0xF)) +
                                  "." + std::to_string((bcd >> 4) & 0xF) + "." +
                                  std::to_string(bcd & 0xF);
    std::string line;
    for (const std::string& one : host_test::lines(host_test::runPdehost({"--help"}).out))
        if (one.find("--os-version") != std::string::npos) line = one;
    EXPECT_NE(line.find("(default " + byDefault + ")"), std::string::npos) << line;
}

// Every option that --help shows with a value, as "--name TYPE".
std::vector<std::string> optionsTakingAValue() {
    std::vector<std::string> found;
    // Group 1 is the option's name: leading spaces, then an optional short form with its comma,
    // then the name, a space and a capital letter that begins the type. From "  -x,--name TEXT" it
    // takes "--name"; from "  -o TEXT", which has no comma, it takes "-o". A flag without a type
    // does not match. The pattern is static, so it is compiled once.
    static const std::regex withValue(R"(^\s+(?:-\w,)?(--?[a-z][a-z-]*) [A-Z])");
    for (const std::string& line : host_test::lines(host_test::runPdehost({"--help"}).out)) {
        std::smatch match;
        if (std::regex_search(line, match, withValue)) found.push_back(match[1]);
    }
    return found;
}

// An empty value is never taken for the default: `--paper "$PAPER"` with
// the variable unset must fail, in either spelling.
TEST(PdehostTest, AnEmptyValueIsRefusedForEveryOptionThatTakesOne) {
    const std::vector<std::string> options = optionsTakingAValue();
    // If the layout of the help changed, the pattern might match nothing, and the loop below would
    // pass without testing anything. This lower limit prevents that.
    EXPECT_GE(options.size(), 10u);
    for (const std::string& option : options) {
        // For --paper the two forms are "--paper", "", "summary" and "--paper=", "summary". The
        // action at the end is a valid one, so the refusal can only be due to the empty value.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{option, "", "summary"},
              std::vector<std::string>{option + "=", "summary"}}) {
            // The form with "=" is the one with two arguments, so the size tells the two apart.
            if (option == "-o" && args.size() == 2) continue; // -o has no "=" spelling
            RunResult result = host_test::runPdehost(args);
            EXPECT_EQ(result.status, 2) << args[0] << "\n" << result.err;
            EXPECT_EQ(host_test::lines(result.err).size(), 1u) << result.err;
            // The message has to name the option, so that the user can tell which of several
            // values was empty.
            EXPECT_NE(result.err.find(option), std::string::npos) << result.err;
            EXPECT_TRUE(result.out.empty()) << args[0];
        }
    }
    // Here the value of -o is not empty, but the choice inside it is: a keyword and "=" with no
    // option after it.
    RunResult noOption = host_test::runPdehost({"-o", "Punch=", "summary"});
    EXPECT_EQ(noOption.status, 2) << noOption.err;
}

TEST(PdehostTest, AMissingSettingsFileIsCreatedBySave) {
    TempDir dir;
    const std::string settings = dir.file("new.plist");
    // Without --save a settings file that is not there is an error with status 2; with it the run
    // starts from the defaults and creates the file.
    RunResult result = pdehost({"--settings", settings, "--save", "print"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Print settings saved to " + settings), std::string::npos);
    // Reads the new file back, which shows that it is complete and not merely present.
    RunResult again = pdehost({"--settings", settings, "summary"});
    EXPECT_EQ(again.status, 0) << again.err;
}

// The PPD dictionary of a saved print-settings file.
json savedPPD(const std::string& path) {
    // Starts as an object and not as null, so that a file without PPD entries compares equal to an
    // empty dictionary in the printed result.
    json entries = json::object();
    CFPropertyListRef plist = PXPropertyListCreateFromFile(path.c_str(), nullptr);
    if (plist == nullptr) return entries;
    // A Get call hands over no ownership: the dictionary lives inside plist, so it is not released
    // here and may be read only until plist is.
    auto ppd = static_cast<CFDictionaryRef>(
        CFDictionaryGetValue(static_cast<CFDictionaryRef>(plist), kPXPPDDictKey));
    // A file with no PPD dictionary gives a count of 0, and then neither the copying nor the loop
    // touches the null pointer.
    CFIndex count = ppd != nullptr ? CFDictionaryGetCount(ppd) : 0;
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    // Fills both arrays in step, so keys[i] and values[i] belong to the same entry. They must have
    // room for the full count beforehand.
    if (count > 0) CFDictionaryGetKeysAndValues(ppd, keys.data(), values.data());
    for (size_t i = 0; i < keys.size(); ++i)
        entries[PXStringGetUTF8(static_cast<CFStringRef>(keys[i]))] =
            PXStringGetUTF8(static_cast<CFStringRef>(values[i]));
    // Comes after the loop, because the keys and values read there are borrowed from the property
    // list; the JSON object has its own copies of the text by now.
    CFRelease(plist);
    return entries;
}

TEST(PdehostTest, TheSampleSettingsLoadAndPrintAsSaved) {
    size_t samples = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(R4400_SOURCE_DIR "/samples/settings")) {
        if (entry.path().extension() != ".plist") continue;
        ++samples;
        RunResult result = pdehost({"--settings", entry.path().string(), "--json", "print"});
        ASSERT_EQ(result.status, 0) << entry.path() << "\n" << result.err;
        // Nothing in a sample is forbidden: printing it repairs none of its
        // choices. The job also names the Printer Features it leaves at
        // their defaults.
        json expected = savedPPD(entry.path().string());
        if (!expected.contains("JCLJobHold")) expected["JCLJobHold"] = "Off";
        EXPECT_EQ(json::parse(result.out)["ppd"], expected) << entry.path();
    }
    EXPECT_GE(samples, 1u);
}

// The print server's client library, with the thirty libraries it needs,
// is loaded by a run at a queue and by no other: the loader's list of the
// objects it maps says which.
TEST(PdehostTest, LoadsThePrintServersLibraryOnlyForAQueue) {
    const TempDir dir;
    const std::string socket = dir.file("no-server");
    struct Case {
        const char* arguments;
        int status;
        bool loadsCups;
    } cases[] = {{"show", 0, false}, {"--version", 0, false}, {"--printer press show", 5, true}};
    for (const Case& c : cases) {
        RunResult result = host_test::runShell("CUPS_SERVER='" + socket +
                                                   "' LD_DEBUG=files pdehost " + c.arguments,
                                               dir.path().string());
        EXPECT_EQ(result.status, c.status) << c.arguments << "\n" << result.err;
        EXPECT_NE(result.err.find("file=libr4400-platform.so"), std::string::npos)
            << c.arguments << ": the loader listed nothing";
        EXPECT_EQ(result.err.find("file=libcups.so") != std::string::npos, c.loadsCups)
            << c.arguments;
    }
    // Loaded late, the library still answers: the server is named as unreachable.
    RunResult queue = host_test::runShell(
        "CUPS_SERVER='" + socket + "' pdehost --printer press show", dir.path().string());
    EXPECT_NE(queue.err.find("print server " + socket + ": cannot be reached"), std::string::npos)
        << queue.err;
}

// Users run without the quarantine of freed objects, which every test
// turns on: their objects' memory is the runtime's own blocks, reused. The
// dialog says and keeps alive the same either way.
TEST(PdehostTest, RunsAlikeWithAndWithoutTheObjectQuarantine) {
    const TempDir dir;
    for (const char* actions : {"--check-leaks", "--check-leaks --json print"}) {
        RunResult quarantined = host_test::runShell(
            std::string("R4400_OBJECT_QUARANTINE=1 pdehost ") + actions, dir.path().string());
        RunResult reused = host_test::runShell(
            std::string("R4400_OBJECT_QUARANTINE=0 pdehost ") + actions, dir.path().string());
        ASSERT_EQ(quarantined.status, 0) << actions << "\n" << quarantined.err;
        EXPECT_EQ(reused.status, 0) << actions << "\n" << reused.err;
        EXPECT_EQ(reused.out, quarantined.out) << actions;
        EXPECT_EQ(reused.err, quarantined.err) << actions;
        EXPECT_NE(reused.err.find("leak check: no objects"), std::string::npos) << reused.err;
    }
}

} // namespace
