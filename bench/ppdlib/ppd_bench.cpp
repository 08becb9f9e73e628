// The library beside the reference parser opening the same file, on the
// press's PPD and on the corpus PPD with the most constraints: each iteration
// runs both, taking turns at going first, and the counters give the median
// time of each and their ratio. Figures: a compile alone, a cold open (compile
// and cache write, into a private cache folder) and an open of the cached
// image. After the table, each figure again as a JSON line.
#include "../common/paired.h"
#include "ppd_cache.h"
#include "ppd_opens.h"

#include <platform/ppd_library.h>

#include <benchmark/benchmark.h>
#include <cups/ppd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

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

std::vector<std::pair<std::string, bench::Pair>>& figures() {
    static std::vector<std::pair<std::string, bench::Pair>> all;
    return all;
}

enum class Figure { Compile, ColdOpen, CachedOpen };

// range(0): 0 = the press's PPD, 1 = the corpus PPD with the most constraints.
void Paired(benchmark::State& state, Figure figure) {
    const std::string& path = file(static_cast<int>(state.range(0)));
    if (path.empty() || !std::filesystem::exists(path)) {
        state.SkipWithError("PPD not found (build the ppd_corpus target)");
        return;
    }
    const std::string name = std::filesystem::path(path).filename().string();
    state.SetLabel(name);
    const std::string cacheFile = ppdlib::cacheFileFor(path);
    if (!bench::openOurs(path)) { // fills the cache for the cached opens
        state.SkipWithError(PXPPDGetLastError());
        return;
    }
    auto ours = [&] {
        if (figure == Figure::Compile) {
            auto out = ppdlib::compilePpd(path);
            benchmark::DoNotOptimize(out.ppd.get());
        } else {
            bench::openOurs(path);
        }
    };
    std::vector<double> a, b;
    bool oursFirst = true;
    for (auto _ : state) {
        if (figure == Figure::ColdOpen) {
            state.PauseTiming();
            std::remove(cacheFile.c_str());
            state.ResumeTiming();
        }
        if (oursFirst) {
            a.push_back(bench::elapsedUs(ours));
            b.push_back(bench::elapsedUs([&] { bench::openLibcups(path); }));
        } else {
            b.push_back(bench::elapsedUs([&] { bench::openLibcups(path); }));
            a.push_back(bench::elapsedUs(ours));
        }
        oursFirst = !oursFirst;
    }
    const bench::Pair p{bench::median(a), bench::median(b)};
    state.counters["ours_us"] = p.oursUs;
    state.counters["libcups_us"] = p.peerUs;
    state.counters["ratio"] = p.ratio();
    static const char* const kNames[] = {"compile", "cold-open", "cached-open"};
    figures().emplace_back(std::string("ppdlib/") + kNames[static_cast<int>(figure)] + "/" + name,
                           p);
}

void Compile(benchmark::State& state) {
    Paired(state, Figure::Compile);
}
void ColdOpen(benchmark::State& state) {
    Paired(state, Figure::ColdOpen);
}
void CachedOpen(benchmark::State& state) {
    Paired(state, Figure::CachedOpen);
}

BENCHMARK(Compile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(ColdOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(CachedOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // A private cache, so the run neither reads nor leaves the user's.
    std::string dir = (std::filesystem::temp_directory_path() / "ppdlib-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    setenv("PPDLIB_CACHE_DIR", dir.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    std::printf("load: %s\n", bench::machineLoad().c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    // Google Benchmark runs each benchmark more than once while it settles
    // the iteration count; the last run of each figure is the one reported.
    std::vector<std::pair<std::string, bench::Pair>> last;
    for (const auto& f : figures()) {
        bool replaced = false;
        for (auto& l : last)
            if (l.first == f.first) l.second = f.second, replaced = true;
        if (!replaced) last.push_back(f);
    }
    for (const auto& [name, pair] : last)
        bench::printFigure(name, pair);
    std::filesystem::remove_all(dir);
    return 0;
}
