/*
 * Prepares inputs for the dialog's tests and runs programs in a child process, handing back their
 * exit status and output as text. The PPD variants are made by splitting a text into lines,
 * replacing or dropping some and joining the rest; those given a temporary directory are written
 * there under a fixed name, so a second call of the same helper in that directory uses the same
 * path. Both pdehost and shell runs go through one fork-and-exec helper. The leak-checking run
 * adds its flag in front and checks the report, which errorLines then filters out so that tests
 * compare only the other messages.
 */
#include "host_test_support.h"

#include "pane_bundles.h"

#include <pane_facts/press.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace host_test {

using test_support::readFile;
using test_support::writeFile;

// A final line end adds no empty line, and empty text gives no lines. A carriage return is
// stripped too, so a text with CRLF ends comes out with plain newlines once rejoined.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        result.push_back(line);
    }
    return result;
}

namespace {

// Replaces every line that starts with the prefix; when none does, nothing is added.
std::string replaceLine(const std::string& text, const std::string& prefix,
                        const std::string& line) {
    std::string result;
    for (const std::string& l : lines(text))
        result += (l.rfind(prefix, 0) == 0 ? line : l) + "\n";
    return result;
}

// Matches whole keywords only: Staple is found in "*Staple None" but not in "*StapleUnit None".
// After such a partial hit the search goes on, since a constraint line can name the right keyword
// further along.
bool namesKeyword(const std::string& line, const std::string& keyword) {
    for (size_t at = line.find("*" + keyword); at != std::string::npos;
         at = line.find("*" + keyword, at + 1)) {
        size_t end = at + 1 + keyword.size();
        if (end == line.size() || line[end] == ' ' || line[end] == '/' || line[end] == ':')
            return true;
    }
    return false;
}

} // namespace

// The nickname gets the model's text as well.
std::string asPressPPD(const std::string& ppdText) {
    const std::string model = std::string("\"") + pane_facts::kPressModel + "\"";
    std::string text = replaceLine(
        ppdText,
        "*Manufacturer:", std::string("*Manufacturer: \"") + pane_facts::kPressMaker + "\"");
    text = replaceLine(text, "*ModelName:", "*ModelName: " + model);
    return replaceLine(text, "*NickName:", "*NickName: " + model);
}

std::string foreignMakerPPD(const test_support::TempDir& dir) {
    std::string text = readFile(R4400_SAMPLE_PPD);
    text = replaceLine(text, "*Manufacturer:", "*Manufacturer: \"Kestrel\"");
    text = replaceLine(text, "*ModelName:", "*ModelName: \"Kestrel Jetline 9\"");
    text = replaceLine(text, "*NickName:", "*NickName: \"Kestrel Jetline 9\"");
    std::string path = dir.file("foreign.ppd");
    writeFile(path, text);
    return path;
}

std::string ppdWithout(const test_support::TempDir& dir, const std::vector<std::string>& keywords) {
    std::string result;
    std::string skipping;
    for (const std::string& line : lines(readFile(R4400_SAMPLE_PPD))) {
        // Inside a dropped block everything goes, the closing line included, because the continue
        // also runs after skipping is cleared.
        if (!skipping.empty()) {
            if (line.rfind("*CloseUI: *" + skipping, 0) == 0) skipping.clear();
            continue;
        }
        bool drop = false;
        for (const std::string& keyword : keywords) {
            // The slash or colon after the keyword keeps a longer keyword with the same beginning
            // from opening a skip.
            if (line.rfind("*OpenUI *" + keyword + "/", 0) == 0 ||
                line.rfind("*OpenUI *" + keyword + ":", 0) == 0) {
                skipping = keyword;
                drop = true;
            } else if ((line.rfind("*UIConstraints:", 0) == 0 ||
                        line.rfind("*NonUIConstraints:", 0) == 0) &&
                       namesKeyword(line, keyword)) {
                drop = true;
            }
        }
        if (!drop) result += line + "\n";
    }
    std::string path = dir.file("reduced.ppd");
    writeFile(path, result);
    return path;
}

std::string onePaneFolder(const test_support::TempDir& dir, const std::string& bundle) {
    std::filesystem::path folder = dir.path() / ("only-" + bundle);
    // A second call for the same bundle returns the folder already made; creating the link again
    // would throw.
    if (std::filesystem::exists(folder)) return folder.string();
    std::filesystem::create_directories(folder);
    std::filesystem::create_directory_symlink(test_support::builtPaneFolder(bundle),
                                              folder / (bundle + ".plugin"));
    return folder.string();
}

pane_harness::DialogSetup sampleSetup() {
    pane_harness::DialogSetup setup;
    setup.ppdPath = R4400_SAMPLE_PPD;
    setup.pluginDir = R4400_PLUGIN_DIR;
    // The press staples only collated jobs.
    setup.collate = true;
    return setup;
}

namespace {

// The status is the exit code, or 128 plus the signal number (a segmentation fault, signal 11,
// gives 139). It stays -1 if the fork or the wait fails; 126 means the child could not be set up
// and 127 that the program could not be executed.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& dir) {
    // Output goes to files, not pipes, so the child can write any amount to both streams while the
    // parent only waits.
    test_support::TempDir scratch;
    const std::string outPath = scratch.file("out");
    const std::string errPath = scratch.file("err");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t child = fork();
    // The child leaves by _exit, which runs none of the exit handlers and flushes none of the
    // buffers it copied from the test process.
    if (child == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    RunResult result;
    int waitStatus = 0;
    if (child > 0 && waitpid(child, &waitStatus, 0) == child)
        result.status =
            WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

} // namespace

RunResult runPdehost(const std::vector<std::string>& args, const std::string& dir) {
    return runProgram(std::string(R4400_STAGE_DIR) + "/bin/pdehost", args, dir);
}

RunResult runPdehostCheckingLeaks(std::vector<std::string> args, const std::string& dir) {
    args.insert(args.begin(), "--check-leaks");
    RunResult result = runPdehost(args, dir);
    // A failed expectation is recorded but does not stop the test, so the result is returned
    // either way.
    EXPECT_NE(result.err.find("leak check: no objects, windows or controls left alive"),
              std::string::npos)
        << result.err;
    return result;
}

std::vector<std::string> errorLines(const RunResult& result) {
    std::vector<std::string> found;
    for (const std::string& line : lines(result.err))
        if (line.find("leak check:") == std::string::npos) found.push_back(line);
    return found;
}

// The command line comes last in the script, so its status becomes the shell's. The shell itself
// expands the old PATH.
RunResult runShell(const std::string& commandLine, const std::string& dir) {
    std::string script =
        "PATH='" + std::string(R4400_STAGE_DIR) + "/bin':\"$PATH\"\n" + commandLine;
    return runProgram("/bin/sh", {"-c", script}, dir);
}

pane_harness::ControlView control(const pane_harness::PaneView& view, const std::string& id) {
    const pane_harness::ControlView* found = view.find(id);
    // Throwing ends the calling test before a null control could be read.
    if (found == nullptr) throw std::runtime_error(view.title + " shows no control " + id);
    return *found;
}

} // namespace host_test
