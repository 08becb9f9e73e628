// The library against the reference parser on every file of the PPD corpus:
// a cold open (compile and cache write, into a private cache folder) and an
// open of the cached image, each beside the reference parser opening the same
// file, the two taking turns. Prints the median, 90th percentile and worst
// ratio of each, the five worst files, the machine's load, and the figures as
// JSON lines.
//
//   ppdlib_corpus_sweep [CORPUS_DIR] [--iterations N] [--every N] [--each]
#include "../common/paired.h"
#include "ppd_opens.h"

#include <platform/ppd_library.h>

#include <cups/ppd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kRemeasured = 20;

struct FileFigures {
    std::string name;
    bench::Pair cold, cached;
};

// The cache folder holds one image at a time: emptying it makes the next
// open a cold one.
void emptyCache(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".ppdc") std::filesystem::remove(e.path(), ec);
}

double at(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    size_t i = static_cast<size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

// The file whose ratio is nearest the given one, for the times behind a figure.
const FileFigures& nearest(const std::vector<FileFigures>& files, double ratio, bool cold) {
    const FileFigures* best = &files.front();
    for (const auto& f : files) {
        double r = (cold ? f.cold : f.cached).ratio();
        if (std::abs(r - ratio) < std::abs((cold ? best->cold : best->cached).ratio() - ratio))
            best = &f;
    }
    return *best;
}

void summarise(const char* what, const std::vector<FileFigures>& files, bool cold) {
    std::vector<double> ratios;
    for (const auto& f : files)
        ratios.push_back((cold ? f.cold : f.cached).ratio());
    std::sort(ratios.begin(), ratios.end());
    const double med = at(ratios, 0.5), p90 = at(ratios, 0.9), worst = ratios.back();
    const auto above = std::count_if(ratios.begin(), ratios.end(), [](double r) { return r > 1; });
    std::printf("%s: median %.3fx, p90 %.3fx, worst %.3fx (ours / libcups, %zu files, %td above "
                "1x)\n",
                what, med, p90, worst, files.size(), above);
    std::vector<const FileFigures*> order;
    for (const auto& f : files)
        order.push_back(&f);
    std::sort(order.begin(), order.end(), [&](const FileFigures* a, const FileFigures* b) {
        return (cold ? a->cold : a->cached).ratio() > (cold ? b->cold : b->cached).ratio();
    });
    std::printf("  worst files:\n");
    for (size_t i = 0; i < order.size() && i < 5; ++i) {
        const bench::Pair& p = cold ? order[i]->cold : order[i]->cached;
        std::printf("    %.3fx  %9.1f us vs %9.1f us  %s\n", p.ratio(), p.oursUs, p.peerUs,
                    order[i]->name.c_str());
    }
    const std::string prefix = std::string("corpus/") + (cold ? "cold-open" : "cached-open");
    auto figure = [&](const char* name, double ratio) {
        const FileFigures& f = nearest(files, ratio, cold);
        bench::Pair p = cold ? f.cold : f.cached;
        bench::printFigure(prefix + "/" + name, p);
    };
    figure("median", med);
    figure("p90", p90);
    figure("worst", worst);
}

} // namespace

int main(int argc, char** argv) {
#ifdef PPD_CORPUS_DIR
    std::string corpus = PPD_CORPUS_DIR;
#else
    std::string corpus;
#endif
    int iterations = 7, every = 1;
    bool each = false; // a line for every file, as it is measured
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--iterations" && i + 1 < argc)
            iterations = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--each")
            each = true;
        else if (arg == "--every" && i + 1 < argc)
            every = std::max(1, std::atoi(argv[++i]));
        else if (!arg.empty() && arg[0] != '-')
            corpus = arg;
        else {
            std::fprintf(stderr, "usage: %s [CORPUS_DIR] [--iterations N] [--every N] [--each]\n",
                         argv[0]);
            return 2;
        }
    }
    std::ifstream manifest(corpus + "/manifest.txt");
    if (corpus.empty() || !manifest) {
        std::fprintf(stderr, "%s: no corpus at '%s' (build the ppd_corpus target)\n", argv[0],
                     corpus.c_str());
        return 2;
    }
    std::vector<std::string> names;
    for (std::string line; std::getline(manifest, line);)
        if (!line.empty()) names.push_back(line);

    // A private cache, so the sweep neither reads nor leaves the user's.
    std::string cache = (std::filesystem::temp_directory_path() / "ppdlib-sweep-XXXXXX").string();
    if (!mkdtemp(cache.data())) return 1;
    setenv("PPDLIB_CACHE_DIR", cache.c_str(), 1);

    std::printf("load before: %s\n", bench::machineLoad().c_str());
    std::vector<FileFigures> files;
    int refused = 0;
    for (size_t i = 0; i < names.size(); i += static_cast<size_t>(every)) {
        const std::string path = corpus + "/" + names[i];
        emptyCache(cache);
        if (!bench::openOurs(path)) { // files we refuse have nothing to compare
            ++refused;
            continue;
        }
        FileFigures f;
        f.name = names[i];
        f.cold = bench::alternateSingly(
            iterations, [&] { emptyCache(cache); }, [&] { bench::openOurs(path); },
            [&] { bench::openLibcups(path); });
        bench::openOurs(path); // the image the cached opens read
        f.cached = bench::alternateSingly(
            iterations, nullptr, [&] { bench::openOurs(path); }, [&] { bench::openLibcups(path); });
        if (each)
            std::printf("%6zu %.3f %.3f %s\n", files.size(), f.cold.ratio(), f.cached.ratio(),
                        f.name.c_str());
        files.push_back(std::move(f));
    }
    // A file can look slow when the machine was busy during its turns: the
    // worst files are measured again with more turns, and keep what that
    // second look finds for each figure.
    const int again = iterations * 3;
    for (bool cold : {true, false}) {
        std::vector<FileFigures*> order;
        for (auto& f : files)
            order.push_back(&f);
        auto ratioOf = [&](const FileFigures* f) { return (cold ? f->cold : f->cached).ratio(); };
        std::sort(order.begin(), order.end(), [&](const FileFigures* a, const FileFigures* b) {
            return ratioOf(a) > ratioOf(b);
        });
        for (size_t i = 0; i < order.size() && i < kRemeasured; ++i) {
            const std::string path = corpus + "/" + order[i]->name;
            emptyCache(cache);
            if (!cold) bench::openOurs(path);
            (cold ? order[i]->cold : order[i]->cached) = bench::alternateSingly(
                again, cold ? std::function<void()>([&] { emptyCache(cache); }) : nullptr,
                [&] { bench::openOurs(path); }, [&] { bench::openLibcups(path); });
        }
    }
    emptyCache(cache);
    std::filesystem::remove_all(cache);
    std::printf("load after: %s\n", bench::machineLoad().c_str());
    if (files.empty()) {
        std::fprintf(stderr, "%s: no file of the corpus opened\n", argv[0]);
        return 1;
    }
    std::printf("%zu files, %d refused by the library, %d turns each (the %zu worst of each "
                "figure measured again with %d)\n",
                files.size(), refused, iterations, kRemeasured, again);
    summarise("cold open (compile + cache write)", files, true);
    summarise("cached open", files, false);
    return 0;
}
