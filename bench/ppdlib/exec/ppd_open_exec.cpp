// The first open of a cached image as a user pays it: each open its own
// process, started afresh and timed to its end. Three programs take turns,
// which goes first rotating round by round:
//
//   ours:    open_once_ours, the library opening the PPD's cached image;
//   libcups: open_once_libcups, the reference parser opening the PPD;
//   limit:   open_once_limit, a process that opens, maps and hashes the
//            same image and does nothing else.
//
// Each program prints the time of its open alone, from its start to its end
// within the new process; the figures are those, and the whole process's
// time beside them.
//
// Without a corpus it measures the press's PPD and the largest corpus file
// (when there is a corpus) and prints ours/libcups and ours/limit for each as
// JSON lines. With --corpus it measures every file (or one in N), and prints
// the median and worst ratio to libcups, the files above half of libcups's
// time, and the median ratio to the limit.
//
//   ppd_open_exec [--rounds N] [--corpus DIR [--every N] [--each]]
#include "../../common/paired.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
    double open = -1;    // as the program timed its open
    double process = -1; // the whole process, from spawn to exit
};

// Runs the program to its end; both times in microseconds, negative when it
// failed.
Run runTimed(const std::string& program, const std::string& argument) {
    char* args[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()),
                    nullptr};
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const double start = bench::nowUs();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char text[64] = {};
    size_t got = 0;
    for (ssize_t n;
         got + 1 < sizeof text && (n = read(out[0], text + got, sizeof text - 1 - got)) > 0;)
        got += static_cast<size_t>(n);
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid) return {};
    const double spent = bench::nowUs() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return {std::atof(text), spent};
}

void emptyCache(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".ppdc") fs::remove(e.path(), ec);
}

// The one image in the cache folder.
std::string cachedImage(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".ppdc") return e.path().string();
    return {};
}

struct Figures {
    double ours = 0, libcups = 0, limit = 0;
    double oursProcess = 0, libcupsProcess = 0, limitProcess = 0;
    double toLibcups() const { return libcups > 0 ? ours / libcups : 0; }
    double toLimit() const { return limit > 0 ? ours / limit : 0; }
};

// The three programs on one PPD, `rounds` times each; false when one fails.
bool measure(const std::string& ppd, const std::string& cache, int rounds, Figures* out) {
    emptyCache(cache);
    // The first open compiles and caches the image; each program then runs
    // once untimed, so that all three start from files in memory.
    if (runTimed(R4400_OPEN_OURS, ppd).open < 0) return false;
    const std::string image = cachedImage(cache);
    if (image.empty() || runTimed(R4400_OPEN_LIBCUPS, ppd).open < 0 ||
        runTimed(R4400_OPEN_LIMIT, image).open < 0)
        return false;
    std::vector<double> opens[3], processes[3];
    for (int i = 0; i < rounds; i++) {
        for (int k = 0; k < 3; k++) {
            const int which = (i + k) % 3;
            const Run run = which == 0   ? runTimed(R4400_OPEN_OURS, ppd)
                            : which == 1 ? runTimed(R4400_OPEN_LIBCUPS, ppd)
                                         : runTimed(R4400_OPEN_LIMIT, image);
            if (run.open < 0) return false;
            opens[which].push_back(run.open);
            processes[which].push_back(run.process);
        }
    }
    *out = {bench::median(opens[0]),     bench::median(opens[1]),     bench::median(opens[2]),
            bench::median(processes[0]), bench::median(processes[1]), bench::median(processes[2])};
    return true;
}

void printFigures(const std::string& name, const Figures& f) {
    bench::printFigure("first open by exec, " + name, {f.ours, f.libcups});
    bench::printFigure("first open by exec against the limit, " + name, {f.ours, f.limit},
                       "a new process that maps and hashes the image");
    bench::printFigure("whole process of a first open, " + name, {f.oursProcess, f.libcupsProcess});
    bench::printFigure("whole process of a first open against the limit, " + name,
                       {f.oursProcess, f.limitProcess}, "the limit's whole process");
}

std::vector<std::string> corpusFiles(const std::string& corpus) {
    std::vector<std::string> names;
    std::ifstream manifest(corpus + "/manifest.txt");
    for (std::string line; std::getline(manifest, line);)
        if (!line.empty()) names.push_back(corpus + "/" + line);
    return names;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 0, every = 1;
    bool each = false;
    std::string corpus;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--corpus" && i + 1 < argc)
            corpus = argv[++i];
        else if (arg == "--every" && i + 1 < argc)
            every = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--each")
            each = true;
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--corpus DIR [--every N] [--each]]\n",
                         argv[0]);
            return 2;
        }
    }
    // A private cache folder: the user's is neither read nor left.
    std::string cache = (fs::temp_directory_path() / "ppd-open-exec-XXXXXX").string();
    if (!mkdtemp(cache.data())) return 1;
    setenv("PPDLIB_CACHE_DIR", cache.c_str(), 1);
    std::fprintf(stderr, "load before: %s\n", bench::machineLoad().c_str());
    bool ok = true;

    if (corpus.empty()) {
        if (rounds == 0) rounds = 41;
        std::vector<std::pair<std::string, std::string>> subjects = {{"sample", R4400_SAMPLE_PPD}};
#ifdef PPD_CORPUS_DIR
        std::string largest;
        uintmax_t largestSize = 0;
        for (const std::string& file : corpusFiles(PPD_CORPUS_DIR)) {
            std::error_code ec;
            const uintmax_t size = fs::file_size(file, ec);
            if (!ec && size > largestSize) largest = file, largestSize = size;
        }
        if (!largest.empty()) subjects.push_back({"largest corpus file", largest});
#endif
        for (const auto& [name, path] : subjects) {
            Figures f;
            if (!measure(path, cache, rounds, &f)) {
                std::fprintf(stderr, "%s: a program failed on %s\n", name.c_str(), path.c_str());
                ok = false;
                continue;
            }
            printFigures(name, f);
        }
    } else {
        if (rounds == 0) rounds = 5;
        const std::vector<std::string> files = corpusFiles(corpus);
        std::vector<double> toLibcups, toLimit;
        std::vector<std::pair<double, std::string>> worst;
        size_t aboveHalf = 0, failed = 0;
        for (size_t i = 0; i < files.size(); i += static_cast<size_t>(every)) {
            Figures f;
            // A file that either reader refuses has nothing to compare.
            if (!measure(files[i], cache, rounds, &f)) {
                failed++;
                continue;
            }
            toLibcups.push_back(f.toLibcups());
            toLimit.push_back(f.toLimit());
            worst.push_back({f.toLibcups(), files[i]});
            if (f.toLibcups() > 0.5) aboveHalf++;
            if (each)
                std::fprintf(stderr, "%.3f of libcups, %.2f of the limit: %s\n", f.toLibcups(),
                             f.toLimit(), files[i].c_str());
        }
        std::sort(worst.rbegin(), worst.rend());
        std::printf("first open by exec, %zu files (%zu refused by one reader), %d rounds each\n",
                    toLibcups.size(), failed, rounds);
        if (!toLibcups.empty()) {
            std::printf("  to libcups: median %.3f, worst %.3f (%s); %zu files above 0.5\n",
                        bench::median(toLibcups), worst.front().first, worst.front().second.c_str(),
                        aboveHalf);
            std::printf("  to the limit: median %.2f\n", bench::median(toLimit));
        }
        // Beside the figures, since they mean something only with it.
        std::printf("  load: %s\n", bench::machineLoad().c_str());
    }
    std::fprintf(stderr, "load after: %s\n", bench::machineLoad().c_str());
    fs::remove_all(cache);
    return ok ? 0 : 1;
}
