// What opening a cached image costs beside the reference parser opening the
// same PPD, both in one process and taking turns per round, so that both
// meet the same machine. Prints the ratio for the largest corpus file and
// the median over the corpus (every `step`-th file of the manifest).
// With --reopen, what a pane's reopen of the PPD through its printer-info
// ticket costs (open, the equipment's states, close), in microseconds.
//
//   ppd_open_ratio CORPUS_DIR [step [rounds]]
//   ppd_open_ratio --reopen PPD [opens]
#include <platform/ppd_library.h>
#include <platform/print_session.h>

#include <cups/ppd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double microseconds(Clock::time_point from) {
    return std::chrono::duration<double, std::micro>(Clock::now() - from).count();
}

// Our open and close, `repeat` times, in microseconds per open.
double ours(const std::string& path, int repeat) {
    const auto start = Clock::now();
    for (int i = 0; i < repeat; ++i) {
        PPDContextViel* ppd = nullptr;
        if (PXPPDOpenCompiledPPDFile(path.c_str(), &ppd) != noErr) return -1;
        ppdCloseCompiledPPDFromTicket(ppd, nullptr);
    }
    return microseconds(start) / repeat;
}

double reference(const std::string& path) {
    const auto start = Clock::now();
    ppd_file_t* ppd = ppdOpenFile(path.c_str());
    if (!ppd) return -1;
    ppdClose(ppd);
    return microseconds(start);
}

// Ours over the reference's, each the median of its rounds; < 0 when
// either refuses the file.
double ratio(const std::string& path, int rounds, double* oursUs, double* refUs) {
    std::vector<double> a, b;
    for (int r = 0; r < rounds; ++r) {
        const bool oursFirst = r % 2 == 0;
        double x = 0, y = 0;
        if (oursFirst) x = ours(path, 20);
        y = reference(path);
        if (!oursFirst) x = ours(path, 20);
        if (x < 0 || y < 0) return -1;
        a.push_back(x);
        b.push_back(y);
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    *oursUs = a[a.size() / 2];
    *refUs = b[b.size() / 2];
    return *oursUs / *refUs;
}

// A session whose printer-info ticket names `path`, reopened as a pane's
// update pass does; microseconds per reopen, the median of 9 runs.
int reopen(const std::string& path, int opens) {
    PMPrintSession session = nullptr;
    PMTicketRef printerInfo = kPMNoTicket;
    PMCreateSession(&session);
    PXSessionCreateTicket(session, kPMPrinterInfoTicketType, &printerInfo);
    CFStringRef text = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
    PMTicketSetCFString(printerInfo, kPXPrinterInfoPPDPathKey, text);
    CFRelease(text);
    // The dialog's own open, which it holds while the pane works.
    PPDContextViel* held = nullptr;
    PPDFileRecord heldFile{};
    if (ppdOpenCompiledPPDFromTicket(printerInfo, &held, &heldFile) != noErr) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), PXPPDGetLastError());
        return 1;
    }
    std::vector<double> runs;
    for (int run = 0; run < 9; ++run) {
        const auto start = Clock::now();
        for (int i = 0; i < opens; ++i) {
            PPDContextViel* ppd = nullptr;
            PPDFileRecord file{};
            ppdOpenCompiledPPDFromTicket(printerInfo, &ppd, &file);
            ppdCloseCompiledPPDFromTicket(ppd, &file);
        }
        runs.push_back(microseconds(start) / opens);
    }
    ppdCloseCompiledPPDFromTicket(held, &heldFile);
    PMRelease(session);
    std::sort(runs.begin(), runs.end());
    std::printf("reopen %s: %.2f us\n", path.c_str(), runs[runs.size() / 2]);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--reopen") {
        std::string cache =
            (std::filesystem::temp_directory_path() / "ppd-open-ratio-XXXXXX").string();
        if (!mkdtemp(cache.data())) return 1;
        setenv("PPDLIB_CACHE_DIR", cache.c_str(), 1);
        const int status = reopen(argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : 200);
        std::filesystem::remove_all(cache);
        return status;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: ppd_open_ratio CORPUS_DIR [step [rounds]]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int step = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;

    // A private cache, so the run neither reads nor leaves the user's.
    std::string cache = (std::filesystem::temp_directory_path() / "ppd-open-ratio-XXXXXX").string();
    if (!mkdtemp(cache.data())) return 1;
    setenv("PPDLIB_CACHE_DIR", cache.c_str(), 1);

    std::string largest;
    std::ifstream(dir + "/largest.txt") >> largest;
    std::vector<std::string> files;
    std::ifstream manifest(dir + "/manifest.txt");
    std::string name;
    for (int i = 0; std::getline(manifest, name); ++i)
        if (i % step == 0 && !name.empty()) files.push_back(dir + "/" + name);
    // The cache is filled first, as it was long before a dialog opens: an
    // image written a moment ago is checked in full at each open until the
    // file's change time lies in the past.
    if (!largest.empty()) ours(dir + "/" + largest, 1);
    for (const std::string& file : files)
        ours(file, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    double o = 0, r = 0;
    if (!largest.empty()) {
        if (ratio(dir + "/" + largest, rounds, &o, &r) >= 0)
            std::printf("largest %s: ours %.2f us, reference %.1f us, ratio %.2f%%\n",
                        largest.c_str(), o, r, 100 * o / r);
        else
            std::printf("largest %s: refused (%s)\n", largest.c_str(), PXPPDGetLastError());
    }

    std::vector<double> ratios;
    for (const std::string& file : files) {
        const double x = ratio(file, rounds, &o, &r);
        if (x >= 0) ratios.push_back(x);
    }
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty())
        std::printf("corpus (%zu files): median %.2f%%, 90th %.2f%%, worst %.2f%%\n", ratios.size(),
                    100 * ratios[ratios.size() / 2], 100 * ratios[ratios.size() * 9 / 10],
                    100 * ratios.back());
    std::filesystem::remove_all(cache);
    return 0;
}
