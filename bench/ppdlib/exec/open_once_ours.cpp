// One open and close of a PPD through the library, as the first open of a
// new process makes it: the whole of this program's life is what a dialog
// pays before it can ask the PPD anything. It prints the open's own time in
// microseconds, from before the open to after the close.
//
//     open_once_ours PPD
#include <platform/ppd_library.h>

#include <cstdio>
#include <ctime>

static double _MyNowUs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: open_once_ours PPD\n");
        return 2;
    }
    const double start = _MyNowUs();
    PPDContextViel* ppd = nullptr;
    if (PXPPDOpenCompiledPPDFile(argv[1], &ppd) != noErr) {
        std::fprintf(stderr, "open_once_ours: %s: %s\n", argv[1], PXPPDGetLastError());
        return 1;
    }
    ppdCloseCompiledPPDFromTicket(ppd, nullptr);
    std::printf("%.3f\n", _MyNowUs() - start);
    return 0;
}
