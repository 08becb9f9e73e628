// Whole processes, each started afresh (fork and exec) and timed to its
// end: `pdehost show` with a warm cache beside
//   - a small libcups program that opens the same PPD, marks its defaults
//     and greys every choice of the shown pane's keywords (cups_grey);
//   - the least a libcups dialog does: open, mark the defaults, check the
//     conflicts, print every option (cups_show);
//   - `pdehost --version`, the cost of starting the program at all.
// The two of a pair take turns, which goes first alternating; the medians
// and their ratio are printed as JSON lines, the peak memory of each (its
// median maximum resident set) and the page faults each took (the median)
// on stderr: a fault is work, which the machine's load does not change.
// Each pair is printed twice: by wall time, and by the processor time each
// process used (user and system), which the machine's load inflates far
// less.
//
//   process_bench [ROUNDS]
#include "../common/paired.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the program to its end with its output thrown away; its wall time in
// microseconds, or a negative number when it failed, its peak resident
// memory in kilobytes, the processor time it used in microseconds and the
// page faults it took.
double runTimed(const std::vector<std::string>& argv, long* peakKb = nullptr,
                double* cpuUs = nullptr, long* faults = nullptr) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const double start = bench::nowUs();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage = {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
    const double spent = bench::nowUs() - start;
    if (peakKb) *peakKb = usage.ru_maxrss;
    auto micros = [](const timeval& t) { return t.tv_sec * 1e6 + static_cast<double>(t.tv_usec); };
    if (cpuUs) *cpuUs = micros(usage.ru_utime) + micros(usage.ru_stime);
    if (faults) *faults = usage.ru_minflt + usage.ru_majflt;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? spent : -1;
}

std::string readCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// The keywords of the pane that `show` shows first, as the dialog itself
// reports them.
std::vector<std::string> shownKeywords(const std::string& ppd) {
    const std::string out = readCommand(std::string(R4400_PDEHOST) + " --ppd '" + ppd +
                                        "' --plugins '" + R4400_PLUGIN_DIR + "' --json coverage");
    std::vector<std::string> keywords;
    const auto json = nlohmann::json::parse(out, nullptr, false);
    if (json.is_discarded() || !json.contains("panes") || json["panes"].empty()) return keywords;
    for (const auto& keyword : json["panes"][0]["keywords"])
        keywords.push_back(keyword["keyword"].get<std::string>());
    return keywords;
}

// Both programs `rounds` times in turns; the figure with ours first.
bool pairRuns(const std::string& figure, const std::vector<std::string>& ours,
              const std::vector<std::string>& theirs, const char* peer, int rounds) {
    // Each program runs once before timing, so that both start from files
    // in memory (and ours from a cache that holds the PPD's image).
    if (runTimed(ours) < 0 || runTimed(theirs) < 0) {
        std::fprintf(stderr, "%s: a program failed\n", figure.c_str());
        return false;
    }
    std::vector<double> a, b, peakA, peakB, cpuA, cpuB, faultsA, faultsB;
    for (int i = 0; i < rounds; i++) {
        const bool oursFirst = i % 2 == 0;
        long firstPeak = 0, secondPeak = 0, firstFaults = 0, secondFaults = 0;
        double firstCpu = 0, secondCpu = 0;
        const double first =
            runTimed(oursFirst ? ours : theirs, &firstPeak, &firstCpu, &firstFaults);
        const double second =
            runTimed(oursFirst ? theirs : ours, &secondPeak, &secondCpu, &secondFaults);
        if (first < 0 || second < 0) {
            std::fprintf(stderr, "%s: a program failed\n", figure.c_str());
            return false;
        }
        a.push_back(oursFirst ? first : second);
        b.push_back(oursFirst ? second : first);
        peakA.push_back(static_cast<double>(oursFirst ? firstPeak : secondPeak));
        peakB.push_back(static_cast<double>(oursFirst ? secondPeak : firstPeak));
        cpuA.push_back(oursFirst ? firstCpu : secondCpu);
        cpuB.push_back(oursFirst ? secondCpu : firstCpu);
        faultsA.push_back(static_cast<double>(oursFirst ? firstFaults : secondFaults));
        faultsB.push_back(static_cast<double>(oursFirst ? secondFaults : firstFaults));
    }
    bench::printFigure(figure, {bench::median(a), bench::median(b)}, peer);
    bench::printFigure(figure + " (processor time)", {bench::median(cpuA), bench::median(cpuB)},
                       peer);
    std::fprintf(stderr,
                 "%s: %d runs each; peak memory %.0f KB, the other's %.0f KB; page faults %.0f, "
                 "the other's %.0f\n",
                 figure.c_str(), rounds, bench::median(peakA), bench::median(peakB),
                 bench::median(faultsA), bench::median(faultsB));
    return true;
}

bool pair(const std::string& name, const std::string& ppd, int rounds) {
    const std::vector<std::string> ours = {R4400_PDEHOST, "--ppd",          ppd,
                                           "--plugins",   R4400_PLUGIN_DIR, "show"};
    std::vector<std::string> grey = {R4400_CUPS_GREY, ppd};
    const std::vector<std::string> keywords = shownKeywords(ppd);
    if (keywords.empty()) {
        std::fprintf(stderr, "%s: pdehost shows no keyword of %s\n", name.c_str(), ppd.c_str());
        return false;
    }
    grey.insert(grey.end(), keywords.begin(), keywords.end());
    bool ok = pairRuns("process: pdehost show, " + name, ours, grey, nullptr, rounds);
    ok = pairRuns("process: pdehost show against the least libcups dialog, " + name, ours,
                  {R4400_CUPS_SHOW, ppd}, nullptr, rounds) &&
         ok;
    ok = pairRuns("process: pdehost show against pdehost --version, " + name, ours,
                  {R4400_PDEHOST, "--version"}, "pdehost --version", rounds) &&
         ok;
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    // A private cache of compiled PPDs: the user's is neither read nor left.
    std::string dir = (std::filesystem::temp_directory_path() / "process-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    setenv("PPDLIB_CACHE_DIR", dir.c_str(), 1);
    std::fprintf(stderr, "load %s\n", bench::machineLoad().c_str());
    bool ok = pair("sample", R4400_SAMPLE_PPD, rounds);
    ok = pair("corpus (press-named)", R4400_PRESS_NAMED_PPD, rounds) && ok;
    std::fprintf(stderr, "load at the end %s\n", bench::machineLoad().c_str());
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
