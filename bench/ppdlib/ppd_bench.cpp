// Compiling a PPD and opening its cached image, each beside the reference
// parser opening the same file, on the press's PPD and on the corpus PPD
// with the most constraints.
#include "ppd_cache.h"

#include <platform/ppd_library.h>

#include <benchmark/benchmark.h>
#include <cups/ppd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string largestCorpusPpd() {
#ifdef PPD_CORPUS_DIR
    std::ifstream in(std::string(PPD_CORPUS_DIR) + "/largest.txt");
    std::string name;
    if (std::getline(in, name) && !name.empty()) return std::string(PPD_CORPUS_DIR) + "/" + name;
#endif
    return {};
}

const std::string& file(int which) {
    static const std::string sample = R4400_SAMPLE_PPD;
    static const std::string largest = largestCorpusPpd();
    return which == 0 ? sample : largest;
}

bool usable(benchmark::State& state, const std::string& path) {
    if (path.empty() || !std::filesystem::exists(path)) {
        state.SkipWithError("PPD not found (build the ppd_corpus target)");
        return false;
    }
    state.SetLabel(std::filesystem::path(path).filename().string());
    return true;
}

void Compile(benchmark::State& state) {
    const std::string& path = file(static_cast<int>(state.range(0)));
    if (!usable(state, path)) return;
    for (auto _ : state) {
        auto out = ppdlib::compilePpd(path);
        if (!out.ppd) state.SkipWithError(out.error.c_str());
        benchmark::DoNotOptimize(out.ppd.get());
    }
}

void OpenCachedImage(benchmark::State& state) {
    const std::string& path = file(static_cast<int>(state.range(0)));
    if (!usable(state, path)) return;
    PPDContextViel* ppd = nullptr;
    if (PXPPDOpenCompiledPPDFile(path.c_str(), &ppd) != noErr) { // fills the cache
        state.SkipWithError(PXPPDGetLastError());
        return;
    }
    ppdCloseCompiledPPDFromTicket(ppd, nullptr);
    for (auto _ : state) {
        PXPPDOpenCompiledPPDFile(path.c_str(), &ppd);
        benchmark::DoNotOptimize(ppd);
        ppdCloseCompiledPPDFromTicket(ppd, nullptr);
    }
}

void ReferenceOpenFile(benchmark::State& state) {
    const std::string& path = file(static_cast<int>(state.range(0)));
    if (!usable(state, path)) return;
    for (auto _ : state) {
        ppd_file_t* ppd = ppdOpenFile(path.c_str());
        if (!ppd) state.SkipWithError("reference parser refuses the file");
        benchmark::DoNotOptimize(ppd);
        ppdClose(ppd);
    }
}

// range(0): 0 = the press's PPD, 1 = the corpus PPD with the most constraints.
BENCHMARK(Compile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenCachedImage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReferenceOpenFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // A private cache, so the run neither reads nor leaves the user's.
    std::string dir = (std::filesystem::temp_directory_path() / "ppdlib-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    setenv("PPDLIB_CACHE_DIR", dir.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}
