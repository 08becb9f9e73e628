// pdehost's job: the printer code that print --emit writes, committed only
// with a successful run, and the coverage of a PPD by the panes.
#include "support/host_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

using host_test::RunResult;
using nlohmann::json;
using test_support::TempDir;

namespace {

RunResult pdehost(std::vector<std::string> args) {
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
    for (const std::string& choice : choices)
        line += " '" + choice + "'";
    TempDir dir;
    return host_test::runShell(line, dir.path().string()).out;
}

TEST(PdehostJob, PrintEmitWritesTheJobsCodeAsPpdtoolDoes) {
    TempDir dir;
    const std::string code = dir.file("job.ps");
    RunResult run = pdehost({"--json", "--collate", "on", "--duplex", "none", "pane", "setup",
                             "set", "Media Type=Labels", "print", "--emit", code});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string written = test_support::readFile(code);
    EXPECT_EQ(written.rfind("\x1b%-12345X@PJL JOB\n@PJL ENTER LANGUAGE = POSTSCRIPT\n", 0), 0u)
        << "the JCL header first";
    EXPECT_NE(written.find("%%BeginFeature: *MediaType Labels\n"), std::string::npos);
    // The dialog's own settings in the options the panes read them as, then
    // the ticket's PPD dictionary.
    std::vector<std::string> choices{"PageSize=A4", "Collate=True", "Duplex=No", "InputSlot=Auto"};
    const json printed = json::parse(host_test::lines(run.out).back());
    for (const auto& [keyword, option] : printed["ppd"].items())
        choices.push_back(keyword + "=" + option.get<std::string>());
    EXPECT_TRUE(written == ppdtoolEmit(choices)) << "the code differs from ppdtool's";

    // The manual feed takes the place of the input slot, as on a server.
    run = pdehost({"--feed", "manual", "print", "--emit", code});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string manual = test_support::readFile(code);
    EXPECT_NE(manual.find("%%BeginFeature: *ManualFeed True\n"), std::string::npos);
    EXPECT_EQ(manual.find("*InputSlot"), std::string::npos);
}

// The dialog's settings loaded from a file are the job's, in the PPD's
// words, whatever the PPD's defaults: each loads without a warning, and is
// in the job's code and its lp options.
TEST(PdehostJob, SavedDialogSettingsAreTheJobsNotThePPDsDefaults) {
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
    for (const auto& c : cases) {
        TempDir dir;
        const std::string settings =
            dir.write("settings.plist",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
                          c.item + "</dict></plist>\n");
        const std::string code = dir.file("job.ps");
        RunResult run = pdehost(
            {"--ppd", ppd, "--settings", settings, "--strict", "print", "--lp", "--emit", code});
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.err;
        EXPECT_EQ(host_test::errorLines(run), std::vector<std::string>{}) << c.what;
        EXPECT_NE(test_support::readFile(code).find(c.code), std::string::npos)
            << c.what << "\n"
            << test_support::readFile(code);
        EXPECT_NE(run.out.find(c.lp), std::string::npos) << c.what << "\n" << run.out;
    }
}

TEST(PdehostJob, NoCodeIsWrittenByARunThatFails) {
    TempDir dir;
    const std::string code = dir.write("job.ps", "the last job\n");
    // The settings cannot be saved into a folder that is not there.
    RunResult run =
        pdehost({"--settings", dir.file("gone/settings.plist"), "--save", "print", "--emit", code});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("pdehost: no printer code written"), std::string::npos) << run.err;
    EXPECT_EQ(test_support::readFile(code), "the last job\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "nothing staged is left behind";

    run = host_test::runPdehost({"pane", "setup", "--emit", code});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--emit " + code + " goes with print"), std::string::npos) << run.err;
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

TEST(PdehostJob, CoverageSaysWhatEachPaneShowsAndWhatNoPaneDoes) {
    TempDir dir;
    const std::string ppd = dir.write("kestrel.ppd", host_test::asPressPPD(kRelabelled));
    RunResult run = pdehost({"--ppd", ppd, "--json", "coverage"});
    ASSERT_EQ(run.status, 0) << run.err;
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
    EXPECT_EQ(panes, (std::map<std::string, std::vector<std::string>>{
                         {"Finishing", {"Staple/Staple/Finishing"}},
                         {"Image Layout", {"Resolution/Print Quality/General"}},
                         {"Setup", {}}}));
    EXPECT_EQ(keywords(coverage["dialog"]), std::vector<std::string>{"Duplex/Two-Sided/General"});
    EXPECT_EQ(keywords(coverage["none"]),
              std::vector<std::string>{"EcoMode/Toner Saving/Finishing"});

    run = pdehost({"--ppd", ppd, "coverage"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("No pane: 1 keyword\n  EcoMode     Toner Saving   Finishing\n"),
              std::string::npos)
        << run.out;
}

} // namespace
