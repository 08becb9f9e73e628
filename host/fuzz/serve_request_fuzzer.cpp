// libFuzzer target: the requests of `pdehost serve`, as the bytes a client
// sends, read and answered by the server's own reader, checks and routes
// (the dialog on the press's PPD with the panes of the stage the program
// sits in, as pdehost finds them), without sockets.
//
// An input is up to four requests, each ended by a line "%%next%%"; in each,
// "{dialog}" stands for the name of the dialog the input last opened, and
// "{token}" for the server's token, so that mutations reach the routes of
// a dialog. Each request is also read in pieces whose sizes the input's
// first byte sets: the reader must come to the same request, or the same
// refusal, however its bytes come. After the input every dialog is closed,
// and nothing may be left alive. The presets and the PPD cache are in a
// private folder made at start (and removed at exit).
#include "http_request.h"
#include <dialog_server/serve.h>

#include <platform/core_objects.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pane_harness::serve::RequestReader;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
constexpr size_t kMostRequests = 4;
constexpr const char* kNext = "%%next%%\n";

fs::path& runFolder() {
    static fs::path folder;
    return folder;
}

// The stage the program sits in (its bin/), as pdehost finds it.
fs::path stage() {
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path().parent_path();
}

pane_harness::serve::ServedRequests& served() {
    static std::unique_ptr<pane_harness::serve::ServedRequests> server;
    if (!server) {
        pane_harness::serve::ServeOptions options;
        options.setup.ppdPath = stage() / R4400_DEFAULT_PPD_SUBPATH;
        options.setup.pluginDir = stage() / R4400_PLUGIN_SUBDIR;
        options.webFolder = stage() / R4400_WEB_SUBDIR;
        options.maxDialogs = 2;
        server = std::make_unique<pane_harness::serve::ServedRequests>(options, kToken);
    }
    return *server;
}

// The panes stay loaded between inputs: a dialog closes its bundles, and
// code that coverage counts in must not be unmapped under the fuzzer.
void pinPanes() {
    std::error_code error;
    for (const auto& bundle : fs::directory_iterator(stage() / R4400_PLUGIN_SUBDIR, error))
        for (const auto& executable :
             fs::directory_iterator(bundle.path() / "Contents" / "MacOS", error))
            (void)::dlopen(executable.path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The reader's verdict on the bytes fed in pieces of `piece` bytes.
std::string verdict(const std::string& bytes, size_t piece) {
    RequestReader reader;
    for (size_t at = 0; at < bytes.size(); at += piece)
        reader.feed(bytes.data() + at, std::min(piece, bytes.size() - at));
    switch (reader.state()) {
    case RequestReader::State::Complete:
        return "complete " + reader.request();
    case RequestReader::State::Refused:
        return "refused " + std::to_string(reader.refusalStatus());
    default:
        return "reading";
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "r4400-serve-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    runFolder() = pattern;
    std::atexit([] {
        std::error_code error;
        fs::remove_all(runFolder(), error);
    });
    ::setenv("HOME", (runFolder() / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (runFolder() / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (runFolder() / "cache").c_str(), 1);
    ::setenv("PPDLIB_CACHE_DIR", (runFolder() / "cache" / "ppd").c_str(), 1);
    pinPanes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 97;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> requests;
    for (size_t start = 0; start < text.size() && requests.size() < kMostRequests;) {
        const size_t end = std::min(text.find(kNext, start), text.size());
        requests.push_back(text.substr(start, end - start));
        start = end == text.size() ? end : end + std::string(kNext).size();
    }

    pane_harness::serve::ServedRequests& server = served();
    const CFIndex alive = PXLiveObjectCountAll();
    std::string dialog = std::string(32, 'f');
    for (std::string& request : requests) {
        replaceAll(request, "{token}", kToken);
        replaceAll(request, "{dialog}", dialog);
        if (verdict(request, request.size() + 1) != verdict(request, piece))
            __builtin_trap(); // the pieces changed what was read
        const std::string answer = server.answer(request);
        const size_t named = answer.find("\"dialog\":\"");
        if (answer.rfind("HTTP/1.1 201", 0) == 0 && named != std::string::npos)
            dialog = answer.substr(named + 10, 32);
    }
    server.closeDialogs();
    if (PXLiveObjectCountAll() != alive) __builtin_trap(); // the input left objects alive
    return 0;
}
