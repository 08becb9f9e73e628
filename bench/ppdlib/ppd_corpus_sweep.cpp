// The library against the reference parser on every file of the PPD corpus:
// a cold open (compile and cache write, into a private cache folder), an
// open of a cached image this process has checked before (every open of a
// process but its first) and the first open of a cached image in a process
// (checked in full), each beside the reference parser opening the same
// file, the two taking turns. Prints the median, 90th percentile and worst
// ratio of each, the five worst files, the machine's load, and the figures as
// JSON lines; and what a kilobyte of a cold open costs in the files heavy
// with translations beside the others.
//
//   ppdlib_corpus_sweep [CORPUS_DIR] [--iterations N] [--every N] [--each] [--cold]
//
// --cold measures the cold opens alone.
#include "../common/paired.h"
#include "ppd_opens.h"

#include <platform/ppd_library.h>

#include <cups/ppd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kRemeasured = 20;

enum class Kind { Cold, Cached, FirstCached };
constexpr Kind kKinds[] = {Kind::Cold, Kind::Cached, Kind::FirstCached};

struct FileFigures {
    std::string name;
    double kilobytes = 0;
    bool translationHeavy = false;
    bench::Pair cold, cached, firstCached;
    bench::Pair& of(Kind k) {
        return k == Kind::Cold ? cold : k == Kind::Cached ? cached : firstCached;
    }
    const bench::Pair& of(Kind k) const { return const_cast<FileFigures*>(this)->of(k); }
};

// The cache folder holds one image at a time: emptying it makes the next
// open a cold one.
void emptyCache(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".ppdc") std::filesystem::remove(e.path(), ec);
}

// The one image in the cache folder.
std::string cachedImage(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".ppdc") return e.path().string();
    return {};
}

// The library trusts a cache file it has checked once its change time is
// behind the coarse clock (a later write must then move it); until then it
// checks every open in full. Waits for that, as any open but the first
// minutes after a write finds it.
void waitUntilSettled(const std::string& file) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) return;
    for (int i = 0; i < 100; ++i) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > st.st_ctim.tv_sec ||
            (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec))
            return;
        usleep(1000);
    }
}

// A new change time for the cache file: the library knows it no more, and
// the next open checks it in full, as a new process does.
void forgetChecked(const std::string& file) {
    chmod(file.c_str(), 0600);
}

// A statement that translates into another language: *ll.Keyword or
// *ll_CC.Keyword, after its asterisk.
bool isTranslation(std::string_view keyword) {
    auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    auto letter = [&](char c) { return lower(c) || (c >= 'A' && c <= 'Z'); };
    if (keyword.size() > 3 && keyword[2] == '.') return lower(keyword[0]) && lower(keyword[1]);
    return keyword.size() > 6 && keyword[5] == '.' && lower(keyword[0]) && lower(keyword[1]) &&
           keyword[2] == '_' && letter(keyword[3]) && letter(keyword[4]);
}

// Heavy with translations: the file lists *cupsLanguages, or more than a
// third of its statements translate into another language.
bool translationHeavy(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    size_t statements = 0, translations = 0;
    bool languages = false;
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 2 || line[0] != '*' || line[1] == '%') continue;
        ++statements;
        const std::string_view keyword = std::string_view(line).substr(1);
        if (keyword.substr(0, 14) == "cupsLanguages:") languages = true;
        translations += isTranslation(keyword.substr(0, keyword.find_first_of(" :/")));
    }
    return languages || translations * 3 > statements;
}

// What a kilobyte of a cold open costs ours in the files heavy with
// translations and in the others: the median over the files, and all their
// time over all their bytes; and the first beside the second.
void perKilobyte(const std::vector<FileFigures>& files) {
    struct Group {
        std::vector<double> each;
        double us = 0, kilobytes = 0;
        double pooled() const { return kilobytes > 0 ? us / kilobytes : 0; }
    } heavy, others;
    for (const auto& f : files) {
        Group& g = f.translationHeavy ? heavy : others;
        if (f.kilobytes <= 0) continue;
        g.each.push_back(f.cold.oursUs / f.kilobytes);
        g.us += f.cold.oursUs;
        g.kilobytes += f.kilobytes;
    }
    if (heavy.each.empty() || others.each.empty()) return;
    const double medHeavy = bench::median(heavy.each), medOthers = bench::median(others.each);
    std::printf("cold open per kilobyte, ours (translation-heavy: *cupsLanguages, or more than a "
                "third of the statements *ll.Keyword / *ll_CC.Keyword):\n"
                "  translation-heavy %zu files: median %.3f us/KB, all %.3f us/KB\n"
                "  others            %zu files: median %.3f us/KB, all %.3f us/KB\n"
                "  translation-heavy / others: median %.3fx, all %.3fx\n",
                heavy.each.size(), medHeavy, heavy.pooled(), others.each.size(), medOthers,
                others.pooled(), medHeavy / medOthers, heavy.pooled() / others.pooled());
    std::printf("{\"figure\": \"corpus/cold-open/translation-heavy-per-kb\", \"heavy_us_per_kb\": "
                "%.4f, \"others_us_per_kb\": %.4f, \"ratio\": %.4g, \"pooled_ratio\": %.4g}\n",
                medHeavy, medOthers, medHeavy / medOthers, heavy.pooled() / others.pooled());
}

double at(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    size_t i = static_cast<size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

// The file whose ratio is nearest the given one, for the times behind a figure.
const FileFigures& nearest(const std::vector<FileFigures>& files, double ratio, Kind kind) {
    const FileFigures* best = &files.front();
    for (const auto& f : files)
        if (std::abs(f.of(kind).ratio() - ratio) < std::abs(best->of(kind).ratio() - ratio))
            best = &f;
    return *best;
}

void summarise(const std::vector<FileFigures>& files, Kind kind) {
    static const char* const kWhat[] = {"cold open (compile + cache write)",
                                        "cached open (a file this process has checked)",
                                        "cached open checked in full (as a process's first is)"};
    const char* what = kWhat[static_cast<int>(kind)];
    std::vector<double> ratios;
    for (const auto& f : files)
        ratios.push_back(f.of(kind).ratio());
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
        return a->of(kind).ratio() > b->of(kind).ratio();
    });
    std::printf("  worst files:\n");
    for (size_t i = 0; i < order.size() && i < 5; ++i) {
        const bench::Pair& p = order[i]->of(kind);
        std::printf("    %.3fx  %9.1f us vs %9.1f us  %s\n", p.ratio(), p.oursUs, p.peerUs,
                    order[i]->name.c_str());
    }
    static const char* const kFigure[] = {"cold-open", "cached-open", "first-cached-open"};
    const std::string prefix = std::string("corpus/") + kFigure[static_cast<int>(kind)];
    auto figure = [&](const char* name, double ratio) {
        bench::printFigure(prefix + "/" + name, nearest(files, ratio, kind).of(kind));
    };
    figure("median", med);
    figure("p90", p90);
    figure("worst", worst);
}

// The two cached figures of one file whose image the cold opens wrote.
void measureCached(FileFigures& f, const std::string& path, const std::string& cache,
                   int iterations) {
    bench::openOurs(path); // writes the image when it is not there
    const std::string image = cachedImage(cache);
    waitUntilSettled(image);
    bench::openOurs(path); // checks it in full, once
    f.cached = bench::alternateSingly(
        iterations, nullptr, [&] { bench::openOurs(path); }, [&] { bench::openLibcups(path); });
    f.firstCached = bench::alternateSingly(
        iterations, [&] { forgetChecked(image); }, [&] { bench::openOurs(path); },
        [&] { bench::openLibcups(path); });
}

} // namespace

int main(int argc, char** argv) {
#ifdef PPD_CORPUS_DIR
    std::string corpus = PPD_CORPUS_DIR;
#else
    std::string corpus;
#endif
    int iterations = 7, every = 1;
    bool each = false;     // a line for every file, as it is measured
    bool coldOnly = false; // the cold opens alone
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--iterations" && i + 1 < argc)
            iterations = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--each")
            each = true;
        else if (arg == "--cold")
            coldOnly = true;
        else if (arg == "--every" && i + 1 < argc)
            every = std::max(1, std::atoi(argv[++i]));
        else if (!arg.empty() && arg[0] != '-')
            corpus = arg;
        else {
            std::fprintf(stderr,
                         "usage: %s [CORPUS_DIR] [--iterations N] [--every N] [--each] [--cold]\n",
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
        struct stat st {};
        if (stat(path.c_str(), &st) == 0) f.kilobytes = static_cast<double>(st.st_size) / 1024;
        f.translationHeavy = translationHeavy(path);
        f.cold = bench::alternateSingly(
            iterations, [&] { emptyCache(cache); }, [&] { bench::openOurs(path); },
            [&] { bench::openLibcups(path); });
        if (!coldOnly) measureCached(f, path, cache, iterations);
        if (each)
            std::printf("%6zu %.3f %.3f %s\n", files.size(), f.cold.ratio(), f.cached.ratio(),
                        f.name.c_str());
        files.push_back(std::move(f));
    }
    // A file can look slow when the machine was busy during its turns: the
    // worst files are measured again with more turns, and keep what that
    // second look finds for each figure.
    const int again = iterations * 3;
    for (Kind kind : kKinds) {
        if (coldOnly && kind != Kind::Cold) continue;
        std::vector<FileFigures*> order;
        for (auto& f : files)
            order.push_back(&f);
        std::sort(order.begin(), order.end(), [&](const FileFigures* a, const FileFigures* b) {
            return a->of(kind).ratio() > b->of(kind).ratio();
        });
        for (size_t i = 0; i < order.size() && i < kRemeasured; ++i) {
            const std::string path = corpus + "/" + order[i]->name;
            emptyCache(cache);
            if (kind == Kind::Cold) {
                order[i]->cold = bench::alternateSingly(
                    again, [&] { emptyCache(cache); }, [&] { bench::openOurs(path); },
                    [&] { bench::openLibcups(path); });
            } else {
                FileFigures remeasured;
                measureCached(remeasured, path, cache, again);
                order[i]->of(kind) = remeasured.of(kind);
            }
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
    for (Kind kind : kKinds)
        if (!coldOnly || kind == Kind::Cold) summarise(files, kind);
    perKilobyte(files);
    return 0;
}
