// An installation as a person makes one: installed into a prefix, the
// prefix moved elsewhere, and the programs run from there without a word
// about where the build or the sources are.
#include "support/host_test_support.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

using host_test::RunResult;

namespace {

namespace fs = std::filesystem;

// Inside single quotes the shell takes every character as it is except the quote itself, which has
// to close the string, stand escaped and open it again: it's becomes 'it'\''s'.
std::string quotedForShell(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Every long option that a --help text names.
std::set<std::string> optionsOf(const std::string& help) {
    std::set<std::string> options;
    // The match runs over lowercase letters and hyphens, so --save-preset is taken whole and stops
    // before a space, "=" or bracket that follows it.
    static const std::regex option("--[a-z][a-z-]*");
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it)
        options.insert(it->str());
    return options;
}

// The first word of every line of one section of a --help text.
std::set<std::string> sectionWords(const std::string& help, const std::string& heading) {
    std::set<std::string> words;
    bool inSection = false;
    for (const std::string& line : host_test::lines(help)) {
        if (!inSection) {
            // The heading must be the whole line. The section then runs to the first empty line,
            // and a heading that is not found gives an empty set.
            inSection = line == heading;
        } else if (line.empty()) {
            break;
        } else {
            std::istringstream in(line);
            std::string word;
            in >> word;
            words.insert(word);
        }
    }
    return words;
}

// What a rendered manual page lists as entries: the first words of the
// lines at the entries' indent ("-h, --help" gives both).
std::set<std::string> pageEntries(const std::string& page) {
    std::set<std::string> entries;
    for (const std::string& line : host_test::lines(page)) {
        // An entry has exactly seven spaces before it; an eighth means the deeper text that
        // describes it. The size test comes before line[7] is read. Prose at the same indent gives
        // its first word too, so the set is fit only for asking whether a word is present.
        if (line.rfind("       ", 0) != 0 || line.size() < 8 || line[7] == ' ') continue;
        std::istringstream in(line);
        std::string word;
        // For "-h, --help" the loop stores "-h" without its comma and stops at "--help", which has
        // none and is stored after the loop.
        while (in >> word && word.back() == ',')
            entries.insert(word.substr(0, word.size() - 1));
        entries.insert(word);
    }
    return entries;
}

// Each test gets its own scratch folder and a fresh installation, so a test may rename or remove
// installed files without touching another. The helpers build on prefix_, which names the moved
// prefix only once SetUp has finished.
class InstalledPrefix : public ::testing::Test {
  protected:
    // Installed in one folder and run from another, so that nothing can be
    // found through the path it was installed at.
    void SetUp() override {
        const std::string installed = scratch_.file("installed");
        // This call comes before prefix_ is set, so PATH then starts with a bare "bin"; the
        // install does not need it, as cmake is given by its macro.
        RunResult install =
            shell(quotedForShell(R4400_CMAKE_COMMAND) + " --install " +
                  quotedForShell(R4400_BUILD_DIR) + " --prefix " + quotedForShell(installed));
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // prefix that is not there.
        ASSERT_EQ(install.status, 0) << install.out << install.err;
        prefix_ = scratch_.path() / "moved";
        // After the rename the path given to --prefix no longer exists, so anything that still
        // relies on it fails.
        fs::rename(installed, prefix_);
    }

    // A shell command line, run in a folder of its own with the moved
    // prefix's bin first on PATH and a PPD cache of its own.
    RunResult shell(const std::string& commandLine) {
        const fs::path work = scratch_.path() / "work";
        // Does nothing when the folder exists, so several calls in one test share it, along with
        // the files they leave there.
        fs::create_directories(work);
        // The old PATH stays behind the prefix's bin, so system tools such as readelf and man are
        // still found. PATH is normally in the environment already and stays exported, while the
        // cache variable is new and needs the export.
        return host_test::runShell("PATH=" + quotedForShell((prefix_ / "bin").string()) +
                                       ":\"$PATH\"\n"
                                       "export PPDLIB_CACHE_DIR=" +
                                       quotedForShell(scratch_.file("cache")) + "\n" + commandLine,
                                   work.string());
    }

    std::string installedFile(const std::string& path) const { return (prefix_ / path).string(); }

    // What bash completion offers for the words of a command line, the last
    // one being completed.
    std::set<std::string> completions(const std::string& program,
                                      const std::vector<std::string>& words) {
        std::string line = quotedForShell(program);
        for (const std::string& word : words)
            line += " " + quotedForShell(word);
        // Does by hand what bash does on Tab: fills COMP_WORDS and COMP_CWORD, then calls the
        // program's function. As the program is word 0, the count of words is the index of the
        // last: for --duplex and "" it is 2. The config folder is the test's own, so a user's
        // presets cannot show up.
        const std::string script =
            "export XDG_CONFIG_HOME=" + quotedForShell(scratch_.file("config")) + "\nsource " +
            quotedForShell(installedFile("share/bash-completion/completions/" + program)) +
            "\nCOMP_WORDS=(" + line + ")\nCOMP_CWORD=" + std::to_string(words.size()) + "\n_" +
            program + "\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
        test_support::writeFile(scratch_.file("complete.bash"), script);
        // A bash of its own runs the script, because it uses arrays, and without startup files,
        // which could change what is offered.
        RunResult result =
            shell("bash --norc --noprofile " + quotedForShell(scratch_.file("complete.bash")));
        EXPECT_EQ(result.status, 0) << result.err;
        // A completion that complains would write into the user's prompt, so any error text fails
        // the test even when the words are right.
        EXPECT_EQ(result.err, "");
        std::set<std::string> offered;
        for (const std::string& word : host_test::lines(result.out))
            if (!word.empty()) offered.insert(word);
        return offered;
    }

    test_support::TempDir scratch_;
    fs::path prefix_;
};

// Users get the code alone: no symbol table and no debug information in
// what is installed (the build tree keeps them).
TEST_F(InstalledPrefix, InstallsProgramsLibrariesAndPanesStripped) {
    for (const char* binary : {"bin/pdehost", "bin/ppdtool", "lib/libr4400-platform.so",
                               "PlugIns/Finishing.plugin/Contents/MacOS/Finishing",
                               "PlugIns/Setup.plugin/Contents/MacOS/Setup",
                               "PlugIns/ImageLayout.plugin/Contents/MacOS/ImageLayout"}) {
        // -W keeps each section on one line, however long its name.
        RunResult sections = shell("readelf -S -W " + quotedForShell(installedFile(binary)));
        ASSERT_EQ(sections.status, 0) << binary << ": " << sections.err;
        // The checks after this one are for absence and would pass on empty output; finding
        // .dynsym first shows that the sections were really listed.
        ASSERT_NE(sections.out.find(" .dynsym "), std::string::npos) << binary << sections.out;
        EXPECT_EQ(sections.out.find(" .symtab "), std::string::npos) << binary;
        EXPECT_EQ(sections.out.find(" .debug_info "), std::string::npos) << binary;
    }
}

TEST_F(InstalledPrefix, RunsTheDialogOnThePanesAndThePPDOfItsOwnPrefix) {
    RunResult result = shell("pdehost --check-leaks");
    ASSERT_EQ(result.status, 0) << result.err;
    size_t panes = 0;
    for (const std::string& line : host_test::lines(result.out))
        if (line.find(" (com.torvand.print.pde.R4400.") != std::string::npos) ++panes;
    EXPECT_EQ(panes, 3u) << result.out;
    EXPECT_NE(result.out.find("\nSummary\n"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("leak check: no objects, windows or controls left alive"),
              std::string::npos)
        << result.err;

    // Each program and pane takes the library of its own prefix.
    for (const char* binary :
         {"bin/pdehost", "bin/ppdtool", "PlugIns/Finishing.plugin/Contents/MacOS/Finishing",
          "PlugIns/Setup.plugin/Contents/MacOS/Setup",
          "PlugIns/ImageLayout.plugin/Contents/MacOS/ImageLayout"}) {
        RunResult linked = shell("ldd " + quotedForShell(installedFile(binary)));
        // The match points into linked.out, so linked has to outlive it.
        std::smatch found;
        ASSERT_TRUE(
            std::regex_search(linked.out, found, std::regex("libr4400-platform.so => (\\S+)")))
            << binary << ": " << linked.out << linked.err;
        // canonical makes two spellings of one file equal, as with ".." or a symbolic link. It
        // throws when the path does not exist, so a library that ldd reports as "not found" fails
        // here too.
        EXPECT_EQ(fs::canonical(found[1].str()),
                  fs::canonical(installedFile("lib/libr4400-platform.so")))
            << binary;
    }
}

TEST_F(InstalledPrefix, WithoutItsPPDOrItsPanesSaysWhichOneIsMissing) {
    const std::string ppd = installedFile("share/r4400/ppd/R4400.ppd");
    const std::string plugins = installedFile("PlugIns");
    fs::rename(ppd, ppd + ".away");
    RunResult noPPD = shell("pdehost");
    EXPECT_EQ(noPPD.status, 2);
    EXPECT_NE(noPPD.err.find(ppd), std::string::npos) << noPPD.err;

    // The PPD goes back before the panes are taken away, so each run lacks one thing and its
    // message can only be about that.
    fs::rename(ppd + ".away", ppd);
    fs::rename(plugins, plugins + ".away");
    RunResult noPanes = shell("pdehost");
    EXPECT_EQ(noPanes.status, 2);
    EXPECT_NE(noPanes.err.find(plugins), std::string::npos) << noPanes.err;
}

TEST_F(InstalledPrefix, ServesThePageInstalledWithIt) {
    // The loop waits up to 200 times 0.05 s, ten seconds, for the server to write its address. The
    // fetch's status is saved before kill and wait replace it, and becomes the status of the whole
    // script. The server's errors are copied to stderr so that a failure shows them.
    RunResult result = shell(
        "pdehost serve >address 2>errors & server=$!\n"
        "for i in $(seq 200); do [ -s address ] && break; sleep 0.05; done\n"
        "python3 -c 'import urllib.request as u; "
        "print(u.urlopen(open(\"address\").read().strip(), timeout=30).read().decode())'\n"
        "fetched=$?\n"
        "kill -TERM $server; wait $server; echo \"stopped: $?\"; cat errors >&2; exit $fetched");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("<script type=\"module\" src=\"app.js\"></script>"),
              std::string::npos)
        << result.out;
    // wait returns the server's own exit status, so this asks that SIGTERM end it with 0 and not
    // as a process killed by a signal.
    EXPECT_NE(result.out.find("stopped: 0"), std::string::npos) << result.out << result.err;
}

TEST_F(InstalledPrefix, BothProgramsSayTheirVersion) {
    for (const std::string program : {"pdehost", "ppdtool"}) {
        RunResult result = shell(program + " --version");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, program + " " R4400_VERSION "\n");
    }
}

TEST_F(InstalledPrefix, ManualPagesRenderCleanAndNameEveryOptionOfTheHelp) {
    for (const std::string program : {"pdehost", "ppdtool"}) {
        RunResult help = shell(program + " --help");
        ASSERT_EQ(help.status, 0) << help.err;
        // The fixed locale and width make the page come out alike on every machine, which
        // pageEntries needs for its indent. --warnings sends the formatter's complaints to stderr,
        // where the check below finds them.
        RunResult page = shell("LC_ALL=C MANWIDTH=80 man --warnings -l " +
                               quotedForShell(installedFile("share/man/man1/" + program + ".1")));
        ASSERT_EQ(page.status, 0) << page.err;
        EXPECT_EQ(page.err, "") << program << ".1";
        std::set<std::string> named = optionsOf(help.out);
        named.merge(sectionWords(help.out, "Subcommands:"));
        // Guards the loop below, which would check nothing if the help text yielded no words.
        EXPECT_GE(named.size(), 3u) << help.out;
        const std::set<std::string> entries = pageEntries(page.out);
        for (const std::string& word : named)
            EXPECT_EQ(entries.count(word), 1u) << program << ".1 has no entry for " << word;
    }
}

TEST_F(InstalledPrefix, CompletionOffersWhatTheProgramsTake) {
    RunResult pdehostHelp = shell("pdehost --help");
    // The sets must be equal, so an option missing from the completion fails, and so does one the
    // help does not name.
    EXPECT_EQ(completions("pdehost", {"--"}), optionsOf(pdehostHelp.out));
    RunResult ppdtoolHelp = shell("ppdtool --help");
    std::set<std::string> ppdtoolWords = optionsOf(ppdtoolHelp.out);
    ppdtoolWords.merge(sectionWords(ppdtoolHelp.out, "Subcommands:"));
    EXPECT_EQ(completions("ppdtool", {""}), ppdtoolWords);

    const std::string ppdStem = installedFile("share/r4400/ppd/R");
    const std::string ppd = installedFile("share/r4400/ppd/R4400.ppd");
    // Its two paper sizes exist only here, so offering them shows that completion read the PPD
    // named on the command line.
    const std::string tinyPPD = scratch_.file("tiny.ppd");
    test_support::writeFile(tinyPPD, "*PPD-Adobe: \"4.3\"\n*OpenUI *PageSize: PickOne\n"
                                     "*DefaultPageSize: Tiny\n*PageSize Tiny: \"\"\n"
                                     "*PageSize Small: \"\"\n*CloseUI: *PageSize\n");
    // This is under the folder that completions sets as XDG_CONFIG_HOME. The files are empty
    // because only their names, less .plist, are offered.
    const fs::path presets = fs::path(scratch_.file("config")) / "r4400" / "presets";
    fs::create_directories(presets);
    for (const char* name : {"Draft.plist", "Two up.plist"})
        test_support::writeFile((presets / name).string(), "");
    struct Case {
        std::string program;
        std::vector<std::string> words;
        std::set<std::string> offered;
    };
    // What is offered replaces the word being completed. Punch, "=" and 4 as three words give
    // 4Hole alone, while Punch=2 as one word gives Punch=2Hole. The unreadable PPD must give
    // nothing, and quietly, since completions also checks stderr.
    const std::vector<Case> cases{
        {"pdehost",
         {""},
         {"pane", "set", "why", "resolve", "show", "summary", "coverage", "print", "presets",
          "serve"}},
        {"pdehost", {"--duplex", ""}, {"none", "long-edge", "short-edge"}},
        {"pdehost", {"--collate", "o"}, {"on", "off"}},
        {"pdehost", {"--ppd", ppdStem}, {ppd}},
        {"pdehost", {"show", "pane", ""}, {"finishing", "setup", "image-layout"}},
        {"ppdtool", {"check", ppdStem}, {ppd}},
        // Preset names as the shell reads them back, spaces and all.
        {"pdehost", {"--preset", ""}, {"Draft", "Two\\ up"}},
        {"pdehost", {"--save-preset", "Tw"}, {"Two\\ up"}},
        {"pdehost", {"--preset", "Two\\ u"}, {"Two\\ up"}},
        // The PPD's words, split at "=" as bash splits a word: the keyword
        // with its "=", then its options; the dialog's own keywords and the
        // equipment are not choices.
        {"pdehost", {"--paper", "SRA"}, {"SRA3", "SRA4"}},
        {"pdehost", {"-o", "Pun"}, {"Punch="}},
        {"pdehost", {"-o", "Punch", "=", "4"}, {"4Hole", "4HoleSwedish"}},
        {"pdehost",
         {"show", "set", "Punch", "="},
         {"None", "2Hole", "3Hole", "4Hole", "4HoleSwedish"}},
        {"pdehost", {"-o", "Punch=2"}, {"Punch=2Hole"}},
        {"pdehost", {"-o", "PageSiz"}, {}},
        {"pdehost", {"-o", "HolePunchU"}, {}},
        {"pdehost", {"--installed", "HolePunchU"}, {"HolePunchUnit="}},
        {"pdehost",
         {"--installed", "Finisher", "=", ""},
         {"None", "StapleFinisher", "BookletFinisher"}},
        // From the PPD the command line names, in either spelling.
        {"pdehost", {"--ppd", tinyPPD, "--paper", ""}, {"Tiny", "Small"}},
        {"pdehost", {"--ppd", "=", tinyPPD, "--paper", "S"}, {"Small"}},
        {"pdehost", {"--ppd", "/no/such.ppd", "--paper", ""}, {}},
        {"ppdtool",
         {"emit", ppd, "--section", ""},
         {"exit", "prolog", "document", "page", "jcl", "any"}},
    };
    for (const Case& c : cases) {
        // Only for the failure message, so the words are joined without quoting.
        std::string line = c.program;
        for (const std::string& word : c.words)
            line += " " + word;
        EXPECT_EQ(completions(c.program, c.words), c.offered) << line;
    }
    // The pane names offered are the ones the dialog takes.
    for (const std::string& pane : completions("pdehost", {"pane", ""})) {
        RunResult result = shell("pdehost pane " + pane + " show");
        EXPECT_EQ(result.status, 0) << pane << ": " << result.err;
    }
}

} // namespace
