// The job that print --lp writes, read by libcups as lp hands it on: every
// PPD choice the dialog printed, its paper, two-sided printing, collation
// and paper feed come out marked as printed. (libcups knows a one-sided
// choice of Duplex only as None or False; the press's is No, its default,
// which one-sided jobs are marked with because nothing marks them else.)
#include "support/host_test_support.h"
#include "temp_dir.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

using host_test::RunResult;
using nlohmann::json;

// libcups keeps the names of the two-sided choices in the cache it builds
// for cupsMarkOptions and does not free them when the PPD is closed: its
// leak, not the dialog's, so the leak check of the sanitizer build passes
// over it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:_ppdCacheCreateWithPPD\n";
}

namespace {

struct Job {
    const char* name;
    std::vector<std::string> args; // the dialog's options and actions before print
    std::string paper;             // the PageSize the job prints on
    std::string duplex;            // the Duplex it prints with, "" for the PPD's default
    std::string collate;           // the Collate it prints with, "" for the PPD's default
    std::string inputSlot;         // the InputSlot it is fed from, "" for the PPD's default
    std::string manualFeed;        // "" when a slot unmarked it (the PPD's default slot too)
};

void PrintTo(const Job& job, std::ostream* out) {
    *out << job.name;
}

// The values of the -o words of an lp command line.
std::vector<std::string> optionWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> values;
    std::string word;
    while (in >> word) {
        EXPECT_EQ(word, "-o") << line;
        if (in >> word) values.push_back(word);
    }
    return values;
}

std::string marked(ppd_file_t* ppd, const char* keyword) {
    ppd_choice_t* choice = ppdFindMarkedChoice(ppd, keyword);
    return choice != nullptr ? choice->choice : "";
}

class LpJobTest : public ::testing::TestWithParam<Job> {};

TEST_P(LpJobTest, LibcupsMarksWhatTheDialogPrinted) {
    const Job& job = GetParam();
    std::vector<std::string> args = job.args;
    args.insert(args.end(), {"print", "--lp"});
    RunResult lp = host_test::runPdehostCheckingLeaks(args);
    ASSERT_EQ(lp.status, 0) << lp.err;
    args.back() = "--json";
    RunResult printed = host_test::runPdehostCheckingLeaks(args);
    ASSERT_EQ(printed.status, 0) << printed.err;
    const json result = json::parse(printed.out);
    std::string words;
    for (const json& word : result["lp"])
        words += (words.empty() ? "" : " ") + word.get<std::string>();
    EXPECT_EQ(words + "\n", lp.out) << "the JSON names the same job";

    int count = 0;
    cups_option_t* options = nullptr;
    for (const std::string& value : optionWords(lp.out))
        count = cupsParseOptions(value.c_str(), count, &options);
    ppd_file_t* ppd = ppdOpenFile(R4400_SAMPLE_PPD);
    ASSERT_NE(ppd, nullptr);
    ppdMarkDefaults(ppd);
    cupsMarkOptions(ppd, count, options);

    size_t checked = 0;
    for (const auto& [keyword, option] : result["ppd"].items()) {
        if (ppdFindOption(ppd, keyword.c_str()) == nullptr) continue;
        EXPECT_EQ(marked(ppd, keyword.c_str()), option.get<std::string>()) << keyword;
        ++checked;
    }
    EXPECT_GE(checked, 80u);
    EXPECT_EQ(marked(ppd, "PageSize"), job.paper);
    EXPECT_EQ(marked(ppd, "Duplex"), job.duplex.empty() ? "No" : job.duplex);
    EXPECT_EQ(marked(ppd, "Collate"), job.collate.empty() ? "False" : job.collate);
    // libcups takes the manual feed and the input slots as one choice:
    // either unmarks the other.
    EXPECT_EQ(marked(ppd, "ManualFeed"), job.manualFeed);
    if (job.manualFeed != "True") {
        EXPECT_EQ(marked(ppd, "InputSlot"), job.inputSlot.empty() ? "Auto" : job.inputSlot);
    }
    ppdClose(ppd);
    cupsFreeOptions(count, options);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, LpJobTest,
    ::testing::Values(Job{"Defaults", {}, "A4", "", "", "", ""},
                      Job{"StapledAndPunchedLongEdge",
                          {"--paper", "A3", "--duplex", "long-edge", "--collate", "on", "-o",
                           "Staple=DualLeft", "-o", "Punch=2Hole"},
                          "A3",
                          "DuplexNoTumble",
                          "True",
                          "",
                          ""},
                      Job{"RecycledFromTray2ShortEdge",
                          {"--paper", "Envelope DL", "--scale-to-paper", "A5", "--duplex",
                           "short-edge", "--collate", "off", "--feed", "Tray2", "-o",
                           "MediaType=Recycled", "-o", "Resolution=1200dpi"},
                          "A5",
                          "DuplexTumble",
                          "False",
                          "Tray2",
                          ""},
                      Job{"ManualFeedOneSided",
                          {"--feed", "manual", "--duplex", "none", "-o", "Prepunched=True", "-o",
                           "PrintPosition=Center"},
                          "A4",
                          "No",
                          "",
                          "",
                          "True"},
                      Job{"OtherPunchUnit",
                          {"--installed", "HolePunchUnit=2_3Hole", "--collate", "on", "-o",
                           "Punch=3Hole", "-o", "Offset=True"},
                          "A4",
                          "",
                          "True",
                          "",
                          ""}),
    [](const ::testing::TestParamInfo<Job>& info) { return std::string(info.param.name); });

// Every choice that libcups marks in the PPD after the lp words: each
// option's keyword and marked choice, the installed equipment left out (it
// is the queue's, not the job's).
std::map<std::string, std::string> markedJob(const std::string& ppdPath, const std::string& lp) {
    int count = 0;
    cups_option_t* options = nullptr;
    for (const std::string& value : optionWords(lp))
        count = cupsParseOptions(value.c_str(), count, &options);
    std::map<std::string, std::string> job;
    ppd_file_t* ppd = ppdOpenFile(ppdPath.c_str());
    EXPECT_NE(ppd, nullptr) << ppdPath;
    if (ppd != nullptr) {
        ppdMarkDefaults(ppd);
        cupsMarkOptions(ppd, count, options);
        for (int g = 0; g < ppd->num_groups; ++g) {
            if (std::string(ppd->groups[g].name) == "InstallableOptions") continue;
            for (int o = 0; o < ppd->groups[g].num_options; ++o)
                job[ppd->groups[g].options[o].keyword] =
                    marked(ppd, ppd->groups[g].options[o].keyword);
        }
        ppdClose(ppd);
    }
    cupsFreeOptions(count, options);
    return job;
}

// A queue whose defaults were changed (as lpadmin -o rewrites the PPD's
// *Default lines) prints the job of the complete lp words as the PPD file
// does; the short form, which leaves out what the file's defaults say,
// prints another job there.
TEST(LpWords, TheCompleteWordsPrintTheSameJobOnAQueueWithOtherDefaults) {
    test_support::TempDir dir;
    std::string text = test_support::readFile(R4400_SAMPLE_PPD);
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"*DefaultPageSize: A4", "*DefaultPageSize: A5"},
          {"*DefaultPageRegion: A4", "*DefaultPageRegion: A5"},
          {"*DefaultDuplex: No", "*DefaultDuplex: DuplexNoTumble"},
          {"*DefaultCollate: False", "*DefaultCollate: True"},
          {"*DefaultInputSlot: Auto", "*DefaultInputSlot: Tray2"},
          {"*DefaultMediaType: Plain", "*DefaultMediaType: Recycled"},
          {"*DefaultResolution: 600dpi", "*DefaultResolution: 1200dpi"}}) {
        const size_t at = text.find(from + "\n");
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    const std::string queue = dir.write("queue.ppd", text);

    const std::vector<std::string> args{"--collate", "on",          "-o",   "Staple=DualLeft",
                                        "-o",        "Punch=2Hole", "print"};
    auto words = [&](const char* form) {
        std::vector<std::string> all = args;
        all.push_back(form);
        RunResult run = host_test::runPdehostCheckingLeaks(all);
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    };
    const std::string complete = words("--lp"), changed = words("--lp-changed");
    const auto printed = markedJob(R4400_SAMPLE_PPD, complete);
    EXPECT_EQ(printed.at("Staple"), "DualLeft");
    EXPECT_EQ(markedJob(queue, complete), printed);
    EXPECT_EQ(markedJob(R4400_SAMPLE_PPD, changed), printed)
        << "the same job on the file's defaults";
    EXPECT_NE(markedJob(queue, changed), printed) << "the short form leans on the defaults";
}

// The lp words fed back to pdehost print the same words, in any order; a
// set of choices the rules do not allow is refused with every reason.
TEST(LpWords, PdehostTakesItsOwnWordsInAnyOrderAndRefusesWhatTheRulesForbid) {
    RunResult first = host_test::runPdehostCheckingLeaks(
        {"--duplex", "long-edge", "--collate", "on", "-o", "CbJobInformation=JobInfo", "-o",
         "CbJobInfoLines=2Lines", "-o", "Staple=DualLeft", "print", "--lp"});
    ASSERT_EQ(first.status, 0) << first.err;
    std::vector<std::string> words;
    for (const std::string& value : optionWords(first.out))
        words.insert(words.end(), {"-o", value});
    std::vector<std::string> reversed;
    for (size_t i = words.size(); i >= 2; i -= 2)
        reversed.insert(reversed.end(), {words[i - 2], words[i - 1]});
    for (std::vector<std::string> again : {words, reversed}) {
        again.insert(again.end(), {"print", "--lp"});
        RunResult run = host_test::runPdehostCheckingLeaks(again);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, first.out);
    }

    RunResult refused = host_test::runPdehostCheckingLeaks(
        {"-o", "Punch=3Hole", "-o", "collate=false", "-o", "Staple=DualLeft", "print", "--lp"});
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.out, "");
    const std::vector<std::string> errors = host_test::errorLines(refused);
    ASSERT_EQ(errors.size(), 1u) << refused.err;
    for (const char* reason : {"-o Punch=3Hole: HolePunchUnit=2_4Hole rules it out",
                               "-o Staple=DualLeft: ", "Collate=False rules it out"})
        EXPECT_NE(errors[0].find(reason), std::string::npos) << reason << "\n" << errors[0];
}

// The job hold, a keyword no pane shows, is chosen among the Printer
// Features and printed in the JCL header as libcups writes it (its job name
// and user, which a server fills in, set aside).
TEST(PrinterFeatures, TheJobHoldIsInTheJCLAsLibcupsWritesIt) {
    test_support::TempDir dir;
    const std::string code = dir.file("job.ps");
    RunResult run = host_test::runPdehostCheckingLeaks(
        {"-o", "JCLJobHold=Hold", "print", "--lp", "--emit", code});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("-o JCLJobHold=Hold"), std::string::npos) << run.out;
    const std::string written = test_support::readFile(code);
    const std::string enter = "@PJL ENTER LANGUAGE = POSTSCRIPT\n";
    const size_t end = written.find(enter);
    ASSERT_NE(end, std::string::npos) << written;
    std::string ours = written.substr(0, end + enter.size());
    const std::string job = "\x1b%-12345X@PJL JOB\n";
    ASSERT_EQ(ours.rfind(job, 0), 0u) << ours;
    ours.replace(0, job.size(), "\x1b%-12345X@PJL\n");

    ppd_file_t* ppd = ppdOpenFile(R4400_SAMPLE_PPD);
    ASSERT_NE(ppd, nullptr);
    ppdMarkDefaults(ppd);
    ppdMarkOption(ppd, "JCLJobHold", "Hold");
    char* bytes = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&bytes, &size);
    ppdEmitJCL(ppd, out, 42, "user", "title");
    std::fclose(out);
    std::string theirs(bytes, size);
    std::free(bytes);
    ppdClose(ppd);
    for (const std::string line : {"@PJL JOB NAME = \"title\" DISPLAY = \"42 user title\"\n",
                                   "@PJL SET USERNAME = \"user\"\n"})
        if (const size_t at = theirs.find(line); at != std::string::npos)
            theirs.erase(at, line.size());
    EXPECT_EQ(ours, theirs);
    EXPECT_NE(ours.find("@PJL SET HOLD = ON\n"), std::string::npos);
}

// A rule between a pane's keyword and a Printer Features keyword holds
// both ways, with its reason: whichever is chosen first rules out the other.
TEST(PrinterFeatures, ARuleWithAPaneKeywordHoldsBothWays) {
    test_support::TempDir dir;
    const std::string ppd =
        dir.write("proof.ppd", test_support::readFile(R4400_SAMPLE_PPD) +
                                   "*UIConstraints: *JCLJobHold Proof *Staple\n"
                                   "*UIConstraints: *Staple *JCLJobHold Proof\n");
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {"the pane first",
         {"pane", "finishing", "set", "Staple=2 Staples (Left)", "-o", "JCLJobHold=Proof"},
         "-o JCLJobHold=Proof: Staple=DualLeft rules it out (proof.ppd:"},
        {"the feature first",
         {"-o", "JCLJobHold=Proof", "pane", "finishing", "set", "Staple=2 Staples (Left)"},
         "\"2 Staples (Left)\" is disabled: JCLJobHold=Proof rules it out (proof.ppd:"},
        {"one request", {"-o", "Staple=DualLeft", "-o", "JCLJobHold=Proof"}, "rules it out"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--ppd", ppd, "--collate", "on"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("print");
        RunResult run = host_test::runPdehostCheckingLeaks(args);
        EXPECT_EQ(run.status, 3) << c.what << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << "\n" << run.err;
    }
    RunResult alone = host_test::runPdehostCheckingLeaks(
        {"--ppd", ppd, "-o", "JCLJobHold=Proof", "print", "--lp"});
    EXPECT_EQ(alone.status, 0) << alone.err;

    // The view of the Printer Features greys the proof with its reason, and
    // a choice there is in the summary.
    RunResult view = host_test::runPdehostCheckingLeaks(
        {"--ppd", ppd, "--collate", "on", "--why", "-o", "Staple=DualLeft", "pane",
         "Printer Features", "show", "why", "JCLJobHold=Proof", "set", "JCLJobHold=Hold",
         "summary"});
    ASSERT_EQ(view.status, 0) << view.err;
    for (const char* line :
         {"Printer Features\n  Job Information\n    Job Hold: Print Now\n",
          "      Job Hold=Print One Proof Copy: Staple=DualLeft rules it out (proof.ppd:",
          "Job Hold=Print One Proof Copy: disabled\n",
          "    from: Staple is 2 Staples (Left) in the Finishing pane\n",
          "  Printer Features\n    Job Hold: Hold in Queue\n"})
        EXPECT_NE(view.out.find(line), std::string::npos) << line << "\n" << view.out;
}

const std::string kFeatureRules = std::string(R4400_FIXTURES_DIR) + "/host/feature_rules.ppd";

// "(feature_rules.ppd:N)" for the line of the fixture that writes `rule`.
std::string placeOf(const std::string& rule) {
    const std::string text = test_support::readFile(kFeatureRules);
    const size_t at = text.find(rule);
    EXPECT_NE(at, std::string::npos) << rule;
    return "(feature_rules.ppd:" +
           std::to_string(1 + std::count(text.begin(), text.begin() + at, '\n')) + ")";
}

// The conflicts libcups finds once the lp words, then `over`, are marked
// on the PPD's defaults.
int cupsConflicts(const std::string& lp, const std::vector<std::string>& over = {}) {
    int count = 0;
    cups_option_t* options = nullptr;
    for (const std::string& value : optionWords(lp))
        count = cupsParseOptions(value.c_str(), count, &options);
    for (const std::string& value : over)
        count = cupsParseOptions(value.c_str(), count, &options);
    ppd_file_t* ppd = ppdOpenFile(kFeatureRules.c_str());
    EXPECT_NE(ppd, nullptr);
    int conflicts = -1;
    if (ppd != nullptr) {
        ppdMarkDefaults(ppd);
        cupsMarkOptions(ppd, count, options);
        conflicts = ppdConflicts(ppd);
        ppdClose(ppd);
    }
    cupsFreeOptions(count, options);
    return conflicts;
}

// The last choice of a job, in a pane or among the Printer Features, is
// taken exactly when libcups finds the job it makes free of conflicts; a
// refusal names the term of the rule that rules it out, the feature for a
// pane's choice. The fixture's rules run both ways between a pane's
// keyword and a feature, pairwise and with several terms, one without an
// option.
TEST(PrinterFeatures, AChoiceIsRefusedExactlyWhenLibcupsFindsTheJobInConflict) {
    const std::string pair = placeOf("*UIConstraints: *JCLJobHold Proof *Staple DualLeft");
    const std::string draft = placeOf("*UIConstraints: *Watermark Draft *JCLJobHold Hold");
    const std::string anyStaple = placeOf("*cupsUIConstraints staple:");
    const std::string held = placeOf("*cupsUIConstraints held:");
    const std::string features = "Printer Features";
    const struct {
        const char* what;
        std::vector<std::string> before; // the job so far
        std::string pane;                // where the last choice is made
        std::string choice;              // KEYWORD=OPTION
        std::string refusedBy;           // "" when it is taken
    } cases[] = {
        {"a feature after the pane",
         {"pane", "finishing", "set", "Staple=DualLeft"},
         features,
         "JCLJobHold=Proof",
         "Staple=DualLeft rules it out " + pair},
        {"the pane after the feature",
         {"pane", features, "set", "JCLJobHold=Proof"},
         "finishing",
         "Staple=DualLeft",
         "JCLJobHold=Proof rules it out " + pair},
        {"another option of either",
         {"pane", features, "set", "JCLJobHold=Proof"},
         "finishing",
         "Staple=TopLeft",
         ""},
        {"a term without option, the pane last",
         {"pane", features, "set", "EcoMode=True"},
         "finishing",
         "Staple=TopLeft",
         "EcoMode=True rules it out " + anyStaple},
        {"a term without option, the feature last",
         {"pane", "finishing", "set", "Staple=TopLeft"},
         features,
         "EcoMode=True",
         "Staple=TopLeft rules it out " + anyStaple},
        {"a term without option at None",
         {"pane", features, "set", "EcoMode=True"},
         "finishing",
         "Staple=None",
         ""},
        {"three terms, the pane's last",
         {"pane", features, "set", "EcoMode=True", "set", "JCLJobHold=Hold"},
         "setup",
         "Prepunched=True",
         "EcoMode=True rules it out " + held},
        {"three terms, a feature's last",
         {"pane", "setup", "set", "Prepunched=True", "pane", features, "set", "EcoMode=True"},
         features,
         "JCLJobHold=Hold",
         "EcoMode=True rules it out " + held},
        {"two terms of three",
         {"pane", features, "set", "EcoMode=True"},
         "setup",
         "Prepunched=True",
         ""},
        {"two features",
         {"pane", features, "set", "Watermark=Draft"},
         features,
         "JCLJobHold=Hold",
         "Watermark=Draft rules it out " + draft},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"--ppd", kFeatureRules};
        args.insert(args.end(), c.before.begin(), c.before.end());
        RunResult before = host_test::runPdehostCheckingLeaks([&] {
            std::vector<std::string> all = args;
            all.insert(all.end(), {"print", "--lp"});
            return all;
        }());
        ASSERT_EQ(before.status, 0) << before.err;
        const int conflicts = cupsConflicts(before.out, {c.choice});

        args.insert(args.end(), {"pane", c.pane, "set", c.choice, "print", "--lp"});
        RunResult run = host_test::runPdehostCheckingLeaks(args);
        if (c.refusedBy.empty()) {
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.out.find("-o " + c.choice + " "), std::string::npos) << run.out;
            EXPECT_EQ(conflicts, 0);
        } else {
            EXPECT_EQ(run.status, 3) << run.out;
            EXPECT_NE(run.err.find(c.refusedBy), std::string::npos) << run.err;
            EXPECT_GT(conflicts, 0);
        }
    }

    // The pane's own view shows the item a feature rules out as disabled,
    // with the feature's reason, though the pane itself does not know it.
    RunResult why = host_test::runPdehostCheckingLeaks(
        {"--ppd", kFeatureRules, "--why", "pane", features, "set", "JCLJobHold=Proof", "pane",
         "finishing", "show", "why", "Staple=DualLeft"});
    ASSERT_EQ(why.status, 0) << why.err;
    for (const std::string& line :
         {"    Staple=2 Staples (Left): JCLJobHold=Proof rules it out " + pair +
              "; choose Job Hold other than Print One Proof Copy in Printer Features\n",
          std::string("Staple=2 Staples (Left): disabled\n"),
          std::string("    from: Job Hold is Print One Proof Copy in the Printer Features pane\n"),
          std::string("  to choose 2 Staples (Left): -o JCLJobHold=Off\n")})
        EXPECT_NE(why.out.find(line), std::string::npos) << line << "\n" << why.out;
    // The other way, a feature's why names the pane's choice and the change
    // that allows it.
    why = host_test::runPdehostCheckingLeaks({"--ppd", kFeatureRules, "pane", "finishing", "set",
                                              "Staple=DualLeft", "pane", features, "why",
                                              "JCLJobHold=Proof"});
    ASSERT_EQ(why.status, 0) << why.err;
    EXPECT_EQ(why.out, "Job Hold=Print One Proof Copy: disabled\n"
                       "  Staple=DualLeft rules it out " +
                           pair +
                           "\n"
                           "    rule: *UIConstraints: *JCLJobHold Proof *Staple DualLeft\n"
                           "    from: Staple is 2 Staples (Left) in the Finishing pane\n"
                           "    fix:  choose Staple other than 2 Staples (Left) in Finishing\n"
                           "  to choose Print One Proof Copy: -o Staple=None\n");
}

// Print settings holding these PPD choices (property-list text).
std::string savedChoices(const std::vector<std::pair<std::string, std::string>>& choices) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
                       "<key>com.r4400.PrintSettings.PPDDict</key><dict>\n";
    for (const auto& [keyword, option] : choices)
        text += "  <key>" + keyword + "</key><string>" + option + "</string>\n";
    return text + "</dict>\n</dict></plist>\n";
}

// Saved settings come back pane by pane, then the Printer Features, each
// against what came back before it: a saved feature that a rule forbids
// beside that is not kept, and the warning says so with the rule; the job
// the dialog then prints is one libcups finds free of conflicts, though the
// saved choices are not.
TEST(PrinterFeatures, ASavedFeatureTheRulesForbidBesideWhatCameBackFirstIsNotKept) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> saved;
        std::string warning;
        std::vector<std::string> printed; // KEYWORD=OPTION, each an -o of the job
    } cases[] = {
        {"a pane's choice and a feature",
         {{"Staple", "DualLeft"}, {"JCLJobHold", "Proof"}},
         "Printer Features: JCLJobHold Proof -> Off: Staple=DualLeft rules it out " +
             placeOf("*UIConstraints: *JCLJobHold Proof *Staple DualLeft"),
         {"Staple=DualLeft", "JCLJobHold=Off"}},
        {"two features: the later one gives way",
         {{"JCLJobHold", "Hold"}, {"Watermark", "Draft"}},
         "Printer Features: JCLJobHold Hold -> Off: Watermark=Draft rules it out " +
             placeOf("*UIConstraints: *Watermark Draft *JCLJobHold Hold"),
         {"Watermark=Draft", "JCLJobHold=Off"}},
        {"three terms, a pane's among them",
         {{"Prepunched", "True"}, {"JCLJobHold", "Hold"}, {"EcoMode", "True"}},
         "Printer Features: EcoMode True -> False: Prepunched=True rules it out " +
             placeOf("*cupsUIConstraints held:"),
         {"Prepunched=True", "JCLJobHold=Hold", "EcoMode=False"}},
    };
    test_support::TempDir dir;
    const std::string file = dir.file("job.plist");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> saved;
        for (const auto& [keyword, option] : c.saved)
            saved.push_back(keyword + "=" + option);
        EXPECT_GT(cupsConflicts("", saved), 0);
        test_support::writeFile(file, savedChoices(c.saved));

        RunResult run = host_test::runPdehostCheckingLeaks(
            {"--ppd", kFeatureRules, "--settings", file, "print", "--lp"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(host_test::errorLines(run), std::vector<std::string>{"pdehost: " + c.warning});
        const std::vector<std::string> printed = optionWords(run.out);
        for (const std::string& choice : c.printed)
            EXPECT_NE(std::find(printed.begin(), printed.end(), choice), printed.end()) << run.out;
        EXPECT_EQ(cupsConflicts(run.out), 0) << run.out;

        RunResult strict = host_test::runPdehostCheckingLeaks(
            {"--ppd", kFeatureRules, "--settings", file, "--save", "--strict", "print"});
        EXPECT_EQ(strict.status, 4) << strict.err;
        EXPECT_EQ(test_support::readFile(file), savedChoices(c.saved));
    }
    // In the user's language, as the panes' own saved choices are.
    test_support::writeFile(file, savedChoices(cases[0].saved));
    RunResult french = host_test::runPdehostCheckingLeaks(
        {"--lang", "fr", "--ppd", kFeatureRules, "--settings", file, "print"});
    ASSERT_EQ(french.status, 0) << french.err;
    EXPECT_EQ(host_test::errorLines(french),
              std::vector<std::string>{
                  "pdehost: Fonctions de l'imprimante: JCLJobHold Proof -> Off: Staple=DualLeft "
                  "l'exclut " +
                  placeOf("*UIConstraints: *JCLJobHold Proof *Staple DualLeft")});
}

// All -o of a command are one request: a pane's choice that a feature of
// the job rules out waits for the request to change the feature, and the
// other way round, in either order, as lp hands them over together.
TEST(PrinterFeatures, ARequestChangesPanesAndFeaturesInAnyOrder) {
    const std::string features = "Printer Features";
    const struct {
        const char* what;
        std::vector<std::string> before;
        std::vector<std::string> request; // KEYWORD=OPTION, each an -o
    } cases[] = {
        {"the pane waits for the feature",
         {"pane", features, "set", "JCLJobHold=Proof"},
         {"Staple=DualLeft", "JCLJobHold=Off"}},
        {"the feature waits for the pane",
         {"pane", "finishing", "set", "Staple=DualLeft"},
         {"JCLJobHold=Proof", "Staple=None"}},
        {"three terms",
         {"pane", features, "set", "EcoMode=True", "set", "JCLJobHold=Hold"},
         {"Prepunched=True", "EcoMode=False"}},
        {"a term without option",
         {"pane", features, "set", "EcoMode=True"},
         {"Staple=TopLeft", "EcoMode=False", "JCLJobHold=Proof"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string first;
        for (bool reversed : {false, true}) {
            std::vector<std::string> args{"--ppd", kFeatureRules};
            args.insert(args.end(), c.before.begin(), c.before.end());
            std::vector<std::string> request = c.request;
            if (reversed) std::reverse(request.begin(), request.end());
            for (const std::string& choice : request)
                args.insert(args.end(), {"-o", choice});
            args.insert(args.end(), {"print", "--lp"});
            RunResult run = host_test::runPdehostCheckingLeaks(args);
            ASSERT_EQ(run.status, 0) << run.err;
            for (const std::string& choice : c.request)
                EXPECT_NE(run.out.find("-o " + choice + " "), std::string::npos) << run.out;
            EXPECT_EQ(cupsConflicts(run.out), 0) << run.out;
            if (reversed) {
                EXPECT_EQ(run.out, first);
            }
            first = run.out;
        }
    }
    // What no order allows is refused with the rule's reason; resolve
    // finds the nearest job that libcups takes, a feature changed if need be.
    RunResult refused = host_test::runPdehostCheckingLeaks(
        {"--ppd", kFeatureRules, "-o", "Staple=DualLeft", "-o", "JCLJobHold=Proof", "print"});
    EXPECT_EQ(refused.status, 3);
    EXPECT_NE(refused.err.find("rules it out (feature_rules.ppd:"), std::string::npos)
        << refused.err;
    test_support::TempDir dir;
    std::string text = test_support::readFile(kFeatureRules);
    const std::string from = "*DefaultJCLJobHold: Off";
    text.replace(text.find(from), from.size(), "*DefaultJCLJobHold: Proof");
    const std::string proofs = dir.write("proofs.ppd", text);
    RunResult resolved = host_test::runPdehostCheckingLeaks(
        {"--ppd", proofs, "-o", "Staple=DualLeft", "resolve", "print", "--lp"});
    ASSERT_EQ(resolved.status, 0) << resolved.err;
    EXPECT_NE(resolved.out.find("  -o JCLJobHold=Off instead of -o JCLJobHold=Proof\n"),
              std::string::npos)
        << resolved.out;
    const size_t job = resolved.out.rfind("-o media=");
    ASSERT_NE(job, std::string::npos) << resolved.out;
    EXPECT_NE(resolved.out.find("-o Staple=DualLeft ", job), std::string::npos) << resolved.out;
    EXPECT_EQ(cupsConflicts(resolved.out.substr(job)), 0) << resolved.out;
}

} // namespace
