// ppdtool as a user runs it: output, messages and exit statuses.
#include "ppd_cache.h"
#include "ppd_test_support.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ppdtest;

namespace {

// Runs the ppdtool binary through a shell and compares what it prints and its exit status with
// expected texts. A test takes a fixture or writes a small PPD of its own, builds the shell words,
// and reads the result from the ToolRun that ppdtool() returns. JSON output is parsed and compared
// by value, while messages are compared as text, often by their beginning alone. The statuses the
// tests expect are 0 for success, 1 for problems found inside a PPD, 2 for bad arguments, unusable
// paths and failed output, and 4 for a strict run that was refused.
struct ToolRun {
    // Stays -1 when the pipe could not be opened or the shell did not exit normally, so it never
    // equals a status a test expects.
    int status = -1;
    std::string out; // stdout and stderr together
};

// Runs ppdtool with the shell words args; its standard output goes to
// output when given (its standard error is still read).
ToolRun ppdtool(const std::string& args, const std::string& output = "") {
    ToolRun r;
    // The order of the redirections matters, as the shell applies them from left to right. 2>&1
    // first ties standard error to the pipe, then >output moves standard output alone; the other
    // way round the messages would go to output too and r.out would be empty. args is pasted in
    // unquoted so that the shell splits it into words, which means a path in it must hold no
    // blanks or shell signs.
    std::string cmd = std::string(PPDTOOL_PATH) + " " + args + " 2>&1" +
                      (output.empty() ? std::string() : " >" + output);
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    // fread returns 0 at the end of the output. Appending by length keeps a short last block and
    // any zero bytes.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int st = pclose(p);
    // pclose gives a wait status, not an exit code, so it has to be unpacked before it can be
    // compared with 1, 2 or 4. A shell ended by a signal has no exit code and gives -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Adds nothing to PpdTest and serves to list these tests under a name of their own.
class PpdTool : public PpdTest {};

TEST_F(PpdTool, DumpPrintsTheAgreedJson) {
    ToolRun r = ppdtool("dump " + fixture("fixture.ppd"));
    // Asserted before parsing, so that a failed run shows its message and not a parse exception.
    ASSERT_EQ(r.status, 0) << r.out;
    // r.out holds standard error as well, so a single warning line around the JSON would make
    // parse throw and fail the test.
    auto got = nlohmann::ordered_json::parse(r.out);
    auto expected = nlohmann::ordered_json::parse(readFile(fixture("fixture.dump.json")));
    EXPECT_EQ(got, expected) << got.dump(1);
    // The field order is part of the format.
    std::vector<std::string> keys;
    // The expected keys are spelled out in the test, so an expected file written anew with another
    // order does not slip through.
    for (auto it = got.begin(); it != got.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"manufacturer", "modelName", "languageEncoding",
                                              "keywords", "constraints", "multiConstraints",
                                              "resolvers", "installableConflicts", "groups"}));
}

// Keywords are bytes as the file wrote them; the JSON view reads those that
// are not UTF-8 in the file's encoding, as it reads translations.
TEST_F(PpdTool, DumpReadsKeywordsInTheFilesEncoding) {
    // The bytes \xe9 and \xe8 are é and è in ISO Latin 1 and, standing alone, are not valid UTF-8.
    // A hex escape in C++ swallows all the hex digits that follow it, so the next character must
    // not be 0-9 or a-f: "\xe9t" works because t is no hex digit.
    std::string file =
        write("latin1.ppd", "*PPD-Adobe: \"4.3\"\n"
                            "*LanguageEncoding: ISOLatin1\n"
                            "*Manufacturer: \"Soci\xe9t\xe9\"\n"
                            "*OpenUI *Qualit\xe9/Qualit\xe9: PickOne\n"
                            "*DefaultQualit\xe9: Tr\xe8sHaute\n"
                            "*Qualit\xe9 Tr\xe8sHaute: \"\"\n"
                            "*CloseUI: *Qualit\xe9\n"
                            "*UIConstraints: *Qualit\xe9 Basse *Qualit\xe9 Tr\xe8sHaute\n");
    for (const char* command : {"dump", "check --json"}) {
        ToolRun r = ppdtool(std::string(command) + " " + file);
        // nlohmann's exception texts contain "json.exception", and its serializer throws by
        // default on bytes that are not UTF-8. Finding the words in the output would mean a Latin
        // 1 byte reached the serializer unconverted.
        ASSERT_EQ(r.out.find("json.exception"), std::string::npos) << command << "\n" << r.out;
        ASSERT_NO_THROW(nlohmann::ordered_json::parse(r.out)) << command << "\n" << r.out;
    }
    ToolRun r = ppdtool("dump " + file);
    ASSERT_EQ(r.status, 0) << r.out;
    auto got = nlohmann::ordered_json::parse(r.out);
    // Here é is written as a character, which is two bytes in UTF-8, against the single byte in
    // the file. The comparison therefore holds only if the tool has converted it.
    EXPECT_EQ(got["manufacturer"], "Soci\u00e9t\u00e9");
    ASSERT_EQ(got["keywords"].size(), 1u);
    EXPECT_EQ(got["keywords"][0]["keyword"], "Qualit\u00e9");
    EXPECT_EQ(got["keywords"][0]["default"], "Tr\u00e8sHaute");
    EXPECT_EQ(got["keywords"][0]["options"][0]["keyword"], "Tr\u00e8sHaute");
    // check quotes the same keywords as dump reads them, in JSON and in text.
    r = ppdtool("check --json " + file);
    auto problems = nlohmann::ordered_json::parse(r.out);
    // The rule has two sides, and only Basse is missing from the options. The side with the
    // accented option must find its match, or there would be a second problem.
    ASSERT_EQ(problems.size(), 1u) << r.out;
    EXPECT_EQ(problems[0]["message"], "constraint names Basse, which *Qualit\u00e9 does not offer");
    r = ppdtool("check " + file);
    // The leading ": " and the closing line break pin the whole message, and leave the file and
    // line in front of it open.
    EXPECT_NE(r.out.find(": constraint names Basse, which *Qualit\u00e9 does not offer\n"),
              std::string::npos)
        << r.out;
}

TEST_F(PpdTool, CheckReportsEveryProblemWithFileAndLine) {
    std::string file = write("warn.ppd", "*PPD-Adobe: \"4.3\"\n"
                                         "*OpenUI *Media: PickOne\n"
                                         "*DefaultMedia: Glossy\n"
                                         "*Media Plain: \"\"\n"
                                         "*CloseUI: *Media\n"
                                         "*Media Late: \"\"\n"
                                         "*ThisKeywordIsMuchLongerThanFortyCharacters: \"x\"\n"
                                         "*UIConstraints: *Media Matte *Other\n"
                                         "*UIConstraints: *Media\n"
                                         "stray text\n"
                                         "*UIConstraints: *Media Plain *Media Late *Media\n"
                                         "*cupsUIResolver R: \"*Media Plain *Media\"\n"
                                         "*cupsUIConstraints E: \"\"\n");
    ToolRun r = ppdtool("check " + file);
    EXPECT_EQ(r.status, 1);
    for (const std::string& expected :
         {file + ":6: warning: option Late of *Media outside its *OpenUI",
          file + ":7: warning: main keyword", file + ":9: warning: malformed *UIConstraints",
          file + ":10: warning: text outside a statement",
          file + ":11: warning: *UIConstraints \"*Media Plain *Media Late *Media\" has more "
                 "than two keywords and options; the words after Late are ignored",
          file + ":12: warning: malformed *cupsUIResolver R",
          file + ":13: warning: malformed *cupsUIConstraints E",
          file + ":3: warning: *DefaultMedia Glossy", file + ":8: warning: constraint names Matte",
          file + ":8: warning: constraint names *Other"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\nin:\n" << r.out;

    // False stands before True on purpose: a checkbox whose first option is True draws a warning,
    // as checkbox-first-on.ppd shows further down.
    std::string clean =
        write("clean.ppd", "*PPD-Adobe: \"4.3\"\n*OpenUI *A: Boolean\n*DefaultA: True\n"
                           "*A False: \"\"\n*A True: \"\"\n*CloseUI: *A\n");
    r = ppdtool("check " + clean);
    EXPECT_EQ(r.status, 0) << r.out;
    // A file without problems gives no text at all, not even a line saying so.
    EXPECT_EQ(r.out, "");

    std::string bad = write("bad.ppd", "*PPD-Adobe: \"4.3\n");
    r = ppdtool("check " + bad);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(bad + ":1: error: unterminated"), std::string::npos) << r.out;
}

// A choice that the rules or the default equipment rule out is a warning
// naming the rule and its line, and the code is written all the same; a
// strict run writes nothing and ends with status 4.
TEST_F(PpdTool, EmitWarnsOfEveryChoiceTheRulesRuleOut) {
    const std::string ppd = fixture("fixture.ppd");
    const struct {
        const char* choices;
        std::string warnings;
    } cases[] = {
        {"Staple=Dual", "ppdtool: Staple=Dual: Finisher=None rules it out: *UIConstraints: "
                        "*Finisher None *Staple Dual (fixture.ppd:62)\n"},
        // A rule's side without an option holds for any staple but Off.
        {"Finisher=Stapler Staple=TopLeft PageSize=Tabloid",
         "ppdtool: PageSize=Tabloid: Staple=TopLeft rules it out: *NonUIConstraints: *Staple "
         "*PageSize Tabloid (fixture.ppd:64)\n"},
        {"Finisher=Stapler Staple=Dual", ""},
    };
    for (const auto& c : cases) {
        ToolRun r = ppdtool("emit " + ppd + " " + c.choices + " --section any");
        EXPECT_EQ(r.status, 0) << r.out;
        // rfind with position 0 can match at the very start alone, so a result of 0 means "begins
        // with". An empty text matches at once, so for the last case it is the strict run below
        // that shows there was no warning.
        EXPECT_EQ(r.out.rfind(c.warnings, 0), 0u) << c.choices << "\n" << r.out;
        EXPECT_NE(r.out.find("%%BeginFeature: *Staple"), std::string::npos) << r.out;
        ToolRun strict = ppdtool("emit " + ppd + " " + c.choices + " --strict --section any");
        if (c.warnings.empty()) {
            // Without a broken rule --strict must not change a byte of the output.
            EXPECT_EQ(strict.out, r.out) << c.choices;
            EXPECT_EQ(strict.status, 0);
        } else {
            // The whole output is compared, so no part of the job's code may come out before or
            // after the refusal.
            EXPECT_EQ(strict.out, c.warnings + "ppdtool: nothing written\n") << c.choices;
            EXPECT_EQ(strict.status, 4);
        }
    }
}

// The job's code comes out on standard output as it is, each choice once:
// the later of two choices of a keyword counts.
TEST_F(PpdTool, EmitWritesTheJobsCodeSectionBySection) {
    // Staple is chosen twice, the second time in odd capitals. The result must be TopLeft in the
    // PPD's own spelling, so keywords and options are matched without regard to case and written
    // as the file has them.
    ToolRun r =
        ppdtool("emit " + fixture("fixture.ppd") +
                " Finisher=Stapler Staple=Dual staple=toplEFT PageSize=Letter --section any");
    ASSERT_EQ(r.status, 0) << r.out;
    // The PostScript around the feature keeps a failing one from ending the job: [ sets a mark,
    // stopped catches an error, and cleartomark removes whatever was left on the stack.
    EXPECT_NE(r.out.find("[{\n%%BeginFeature: *Staple TopLeft\n<</Staple 1>> setpagedevice\n"
                         "%%EndFeature\n} stopped cleartomark\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Dual"), std::string::npos) << r.out;
    EXPECT_LT(r.out.find("*Staple"), r.out.find("*PageSize Letter")) << "order 20 before 30";
    // A section with no code for this job gives empty output, without a message in its place.
    EXPECT_EQ(ppdtool("emit " + fixture("fixture.ppd") + " --section prolog").out, "");
    r = ppdtool("emit " + fixture("fixture.ppd"));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("*Staple Off"), std::string::npos) << "the defaults, every section";
    // A choice refused outright counts as a bad argument and ends with 2, unlike one that a rule
    // forbids, which ends with 0, or with 4 under --strict. The message quotes the choice as it
    // was typed.
    for (const std::string choice : {"Staple=Twice", "Resolution=300"}) {
        r = ppdtool("emit " + fixture("fixture.ppd") + " " + choice);
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_EQ(r.out.rfind("ppdtool: " + fixture("fixture.ppd") + ": " + choice + ": ", 0), 0u)
            << r.out;
    }
}

// Where the panes and print servers would read a file differently, one
// fixture each: the warning, at its line, in text and in JSON alike.
TEST_F(PpdTool, CheckWarnsWhereThePanesAndPrintServersDiffer) {
    struct Case {
        const char* fixture;
        std::vector<std::pair<int, std::string>> warnings; // line, start of the message
    } cases[] = {
        {"side-without-option.ppd",
         {{19, "constraint side *MediaColor without option: the panes read it as any option but "
               "the default White"}}},
        {"checkbox-options.ppd", {{3, "*Trim has 3 options; a checkbox shows exactly two"}}},
        {"checkbox-first-on.ppd", {{4, "the first option of *Trim is True"}}},
        {"option-custom.ppd", {{6, "option Custom of *Screen"}}},
        {"default-names-nothing.ppd", {{4, "*DefaultScreen Fine is not an option of *Screen"}}},
        {"pane-ui-type.ppd",
         {{4, "*Offset is PickOne; the Finishing pane shows it as a checkbox"},
          {9, "*Staple is PickMany; the Finishing pane shows it as a popup menu"}}},
        {"multi-keyword-rule.ppd",
         {{18, "*cupsUIConstraints trayB \"*Tray B *Fold Half *Punch\": the panes apply only"}}},
    };
    for (const Case& c : cases) {
        const std::string file = fixture(std::string("check/") + c.fixture);
        ToolRun json = ppdtool("check --json " + file);
        EXPECT_EQ(json.status, 1) << c.fixture;
        // With exceptions turned off, parse returns a discarded value for bad JSON. The check for
        // an array then fails and prints the output.
        auto list = nlohmann::json::parse(json.out, nullptr, false);
        ASSERT_TRUE(list.is_array()) << json.out;
        // Asserted because the loop indexes list by the size of the expected table.
        ASSERT_EQ(list.size(), c.warnings.size()) << c.fixture << "\n" << json.out;
        ToolRun text = ppdtool("check " + file);
        for (size_t i = 0; i < c.warnings.size(); ++i) {
            const auto& [line, message] = c.warnings[i];
            EXPECT_EQ(list[i]["file"], file);
            EXPECT_EQ(list[i]["line"], line) << c.fixture;
            EXPECT_EQ(list[i]["severity"], "warning");
            EXPECT_EQ(list[i]["message"].get<std::string>().rfind(message, 0), 0u)
                << c.fixture << ": " << list[i]["message"];
            // The table holds just the start of a message, but here the full message from the JSON
            // is looked up in the text, up to its line break. The two forms cannot drift apart
            // even in the part the table leaves out.
            EXPECT_NE(text.out.find(file + ":" + std::to_string(line) +
                                    ": warning: " + list[i]["message"].get<std::string>() + "\n"),
                      std::string::npos)
                << text.out;
        }
    }
    // With --json a file without problems still gives a list, an empty one, so a script can always
    // parse the output. The plain form prints nothing in this case.
    ToolRun clean = ppdtool("check --json " + write("clean.ppd", "*PPD-Adobe: \"4.3\"\n"
                                                                 "*OpenUI *Screen: PickOne\n"
                                                                 "*DefaultScreen: Auto\n"
                                                                 "*Screen Auto: \"\"\n"
                                                                 "*CloseUI: *Screen\n"));
    EXPECT_EQ(clean.out, "[]\n");
}

TEST_F(PpdTool, CompileFillsTheCache) {
    ToolRun r = ppdtool("compile " + fixture("fixture.ppd"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.rfind("compiled " + cacheDir() + "/", 0), 0u) << r.out;
    // Counts on the cache folder being empty at the start, and leaves no room for a temporary file
    // beside the entry.
    EXPECT_EQ(listDir(cacheDir()).size(), 1u);
    r = ppdtool("compile " + fixture("fixture.ppd"));
    EXPECT_EQ(r.status, 0);
    // The file has not changed between the two runs, so the entry written by the first must be
    // accepted by the second.
    EXPECT_EQ(r.out.rfind("up to date ", 0), 0u) << r.out;
}

// In another language the texts change where the PPD translates them, and
// the keywords, options and rules do not.
TEST_F(PpdTool, DumpInALanguageGivesThePpdsTranslations) {
    ToolRun own = ppdtool("dump " + fixture("localized.ppd"));
    ToolRun french = ppdtool("dump --lang fr_CA " + fixture("localized.ppd"));
    ASSERT_EQ(own.status, 0) << own.out;
    ASSERT_EQ(french.status, 0) << french.out;
    auto before = nlohmann::ordered_json::parse(own.out);
    auto after = nlohmann::ordered_json::parse(french.out);
    // A reference into after, not a copy. The checks on it must stay above the loop that blanks
    // the translations, or they would read empty strings.
    const auto& staple = after["keywords"][0];
    EXPECT_EQ(staple["translation"], "Agrafage");
    EXPECT_EQ(staple["options"][1]["translation"], "Deux broches");
    EXPECT_EQ(staple["options"][2]["translation"], "");
    EXPECT_EQ(after["groups"][0]["translation"], "G\u00e9n\u00e9ral");
    // Blanks the translations of keywords, options and groups in both views. Whatever still
    // differs afterwards is something a language must not change, and the comparison at the end
    // finds it.
    for (auto* view : {&before, &after}) {
        for (auto& keyword : (*view)["keywords"]) {
            keyword["translation"] = "";
            for (auto& option : keyword["options"])
                option["translation"] = "";
        }
        for (auto& group : (*view)["groups"])
            group["translation"] = "";
    }
    EXPECT_EQ(after, before);
}

TEST_F(PpdTool, BadArgumentsAndFilesGetOneLineAndAStatus) {
    std::string bad = write("bad.ppd", "*PPD-Adobe: \"4.3\"\n*Include: \"gone.ppd\"\n");
    const std::string fifo = path("pipe.ppd"), loop = path("loop.ppd"),
                      dangling = path("dangling.ppd");
    // A plain open of a pipe for reading waits until someone writes to it, and nobody does here. A
    // tool that did so before looking at the file's type would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The link names itself, relative to its own folder, so following it never ends. The next link
    // names a file that is never made.
    ASSERT_EQ(symlink("loop.ppd", loop.c_str()), 0);
    ASSERT_EQ(symlink("gone.ppd", dangling.c_str()), 0);
    // message is the start of the output. Where it is just "ppdtool: ", the wording is left open
    // and the status and the single line are what counts.
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"", 2, "ppdtool: "},
        {"frobnicate x.ppd", 2, "ppdtool: "},
        {"dump", 2, "ppdtool: "},
        {"dump " + path("absent.ppd"), 2, "ppdtool: " + path("absent.ppd") + ": no such file"},
        // What is there but is no file to read is said for what it is.
        {"dump " + fixture("check"), 2,
         "ppdtool: " + fixture("check") + ": a folder, not a PPD file"},
        {"check /dev/null", 2, "ppdtool: /dev/null: a device, not a PPD file"},
        {"emit " + fifo, 2, "ppdtool: " + fifo + ": a named pipe (FIFO), not a PPD file"},
        {"compile " + loop, 2, "ppdtool: " + loop + ": a loop of symbolic links"},
        {"dump " + dangling, 2,
         "ppdtool: " + dangling + ": a symbolic link to a file that does not exist"},
        {"dump " + bad + "/x.ppd", 2, "ppdtool: " + bad + "/x.ppd: no such file (a part of"},
        {"dump " + bad, 1, "ppdtool: " + bad + ":2: cannot read included file"},
        {"compile " + bad, 1, "ppdtool: " + bad + ":2: "},
        {"emit " + fixture("fixture.ppd") + " Staple", 2,
         "ppdtool: Staple: expected KEYWORD=OPTION"},
        {"emit " + fixture("fixture.ppd") + " --section trailer", 2, "ppdtool: "},
        {"dump --lang fr_FRANCE " + fixture("localized.ppd"), 2,
         "ppdtool: --lang fr_FRANCE: not a language"},
    };
    for (const auto& c : cases) {
        ToolRun r = ppdtool(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_EQ(r.out.rfind(c.message, 0), 0u) << c.args << "\n" << r.out;
        // Exactly one line break means one message, with no usage text or second error after it.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.args << "\n" << r.out;
    }
    // Two of the cases run compile and fail, and neither may leave an entry behind.
    EXPECT_TRUE(listDir(cacheDir()).empty());
}

// A full disk is a failed run whatever the command wrote, help included:
// status 2 and one line saying so, never a silent 0.
TEST_F(PpdTool, OutputThatCannotBeWrittenFailsTheRun) {
    const std::string ppd = fixture("fixture.ppd");
    // On Linux each write to /dev/full fails for lack of space. check gets a fixture with a
    // warning, because without one it would write nothing and could not fail; its usual status 1
    // must give way to 2.
    for (const std::string& args :
         std::vector<std::string>{"dump " + ppd, "emit " + ppd, "check --json " + ppd,
                                  "check " + fixture("check/option-custom.ppd"), "compile " + ppd,
                                  "--help", "--version"}) {
        ToolRun r = ppdtool(args, "/dev/full");
        EXPECT_EQ(r.status, 2) << args << "\n" << r.out;
        EXPECT_EQ(r.out, "ppdtool: standard output: No space left on device\n") << args;
    }
    // A closed standard output is no better.
    ToolRun closed = ppdtool("dump " + ppd, "&-");
    EXPECT_EQ(closed.status, 2) << closed.out;
    EXPECT_EQ(closed.out, "ppdtool: standard output: Bad file descriptor\n");
}

} // namespace
