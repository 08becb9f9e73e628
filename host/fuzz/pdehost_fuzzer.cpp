// libFuzzer target: pdehost's command line. The input is the argument list,
// one argument a line. pdehost's own main is built into this program (as
// pdehost_main), so each input runs the dialog in this process as the
// program would: parse, load the panes, run the actions, print, save.
//
// It runs in a private folder made at start and removed at exit: the working
// directory of every run, HOME, XDG_CONFIG_HOME (the presets), XDG_CACHE_HOME and
// PPDLIB_CACHE_DIR all point into it (and CUPS_SERVER at a socket there that
// nothing listens on), and an argument holding "/" is refused,
// so every file a run names or writes is one of that folder. The folder holds
// a few PPDs, saved settings and a preset to name; after each input it is put
// back as it was. serve is refused: no input starts a server.
#include <platform/core_objects.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

int pdehost_main(int argc, char** argv);

namespace {

namespace fs = std::filesystem;

constexpr size_t kMostArguments = 32;
constexpr size_t kLongestArgument = 256;

struct Fixture {
    const char* source; // under the source tree
    const char* target; // under the run folder
    struct stat made {};
};

std::vector<Fixture>& fixtures() {
    static std::vector<Fixture> list{
        {"samples/ppd/R4400.ppd", "R4400.ppd"},
        {"tests/fixtures/reasons/dialog.ppd", "reasons.ppd"},
        {"tests/fixtures/constraints/rule_kinds.ppd", "rules.ppd"},
        {"samples/settings/booklet-a5.plist", "booklet.plist"},
        {"samples/settings/recycled-stapled-punched.plist", "stapled.plist"},
        {"samples/settings/recycled-stapled-punched.plist", "config/r4400/presets/stapled.plist"},
    };
    return list;
}

fs::path& runFolder() {
    static fs::path folder;
    return folder;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_mode == b.st_mode;
}

// Every fixture as it was made; anything else a run left is removed.
void restoreRunFolder() {
    const fs::path& run = runFolder();
    std::vector<fs::path> keep{run / "cache", run / "home", run / "config"};
    for (Fixture& f : fixtures()) {
        const fs::path target = run / f.target;
        keep.push_back(target);
        struct stat now {};
        if (::lstat(target.c_str(), &now) == 0 && sameFile(now, f.made)) continue;
        std::error_code error;
        fs::remove_all(target, error);
        fs::create_directories(target.parent_path());
        fs::copy_file(fs::path(R4400_SOURCE_DIR) / f.source, target);
        ::chmod(target.c_str(), 0644);
        if (::lstat(target.c_str(), &f.made) != 0) std::abort();
    }
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(run, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path path = it->path();
        if (path == run / "cache") {
            it.disable_recursion_pending();
            continue;
        }
        if (std::find(keep.begin(), keep.end(), path) != keep.end()) continue;
        bool holdsKept = std::any_of(keep.begin(), keep.end(), [&](const fs::path& k) {
            return k.string().rfind(path.string() + "/", 0) == 0;
        });
        if (holdsKept) continue;
        it.disable_recursion_pending();
        std::error_code ignored;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path, ignored);
    }
    fs::create_directories(run / "home");
    fs::create_directories(run / "cache");
}

// The panes stay loaded between inputs: a dialog closes its bundles, and
// code that coverage counts in must not be unmapped under the fuzzer.
void pinPanes() {
    std::error_code error;
    const fs::path stage = fs::read_symlink("/proc/self/exe", error).parent_path().parent_path();
    for (const auto& bundle : fs::directory_iterator(stage / "PlugIns", error)) {
        for (const auto& executable :
             fs::directory_iterator(bundle.path() / "Contents" / "MacOS", error))
            (void)::dlopen(executable.path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "r4400-pdehost-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    runFolder() = pattern;
    std::atexit([] {
        std::error_code error;
        fs::remove_all(runFolder(), error);
    });
    const fs::path& run = runFolder();
    ::setenv("HOME", (run / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (run / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (run / "cache").c_str(), 1);
    ::setenv("PPDLIB_CACHE_DIR", (run / "cache" / "ppd").c_str(), 1);
    // A queue an input names reaches no print server: the one libcups is
    // sent to listens nowhere, so no job is ever sent from here.
    ::setenv("CUPS_SERVER", (run / "no-print-server.sock").c_str(), 1);
    ::setenv("CUPS_SERVERROOT", run.c_str(), 1);
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    restoreRunFolder();
    pinPanes();
    // What the dialog shows is of no interest here; that it can be written is.
    int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) std::abort();
    ::close(null);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments{"pdehost"};
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start <= text.size();) {
        size_t end = std::min(text.find('\n', start), text.size());
        std::string argument = text.substr(start, end - start);
        if (argument.size() > kLongestArgument || arguments.size() > kMostArguments) return 0;
        // argv holds C strings: the program never sees what follows a NUL.
        argument.resize(std::min(argument.find('\0'), argument.size()));
        if (argument.find('/') != std::string::npos || argument == "serve") return -1;
        arguments.push_back(argument);
        start = end + 1;
    }
    if (!text.empty() && text.back() == '\n') arguments.pop_back();
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The run stands in its folder; the fuzzer, between runs, where it was
    // started (its corpus and artifact paths may be relative to it).
    const fs::path started = fs::current_path();
    if (::chdir(runFolder().c_str()) != 0) std::abort();
    const CFIndex alive = PXLiveObjectCountAll();
    (void)pdehost_main(static_cast<int>(argv.size() - 1), argv.data());
    if (PXLiveObjectCountAll() != alive) __builtin_trap(); // the run left objects alive
    restoreRunFolder();
    if (::chdir(started.c_str()) != 0) std::abort();
    return 0;
}
