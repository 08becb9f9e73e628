// How the update pass grows with the rules: the Finishing pane on PPDs made
// from the press's own with random rules (rule_generator.h, seeded), at 10k,
// 20k, 30k and the format's limit of 32,767 rules. Each figure times the
// pass on the larger PPD and on the one of 10k rules in turns, so that its
// ratio is the growth itself: linear growth gives 2, 3 and 3.3.
//
//   rules/click LAYOUT N:  the pass after a click (reasons recorded, as the
//                          dialog runs it);
//   rules/sync LAYOUT N:   the full pass at a synchronisation;
//
// LAYOUT being the Finishing pane as laid out, or every UI keyword of the
// PPD as a row.
//
//   rule_scaling_bench [SEED]
//   rule_scaling_bench --only click|sync LAYOUT RULES TIMES [SEED]
//
// The second form times nothing: it runs one pass TIMES over on one PPD, for
// a profiler (valgrind --tool=callgrind counts its instructions whatever the
// load), LAYOUT being pane or every-keyword.
#include "rule_generator.h"
#include "test_pane.h"

#include "../common/paired.h"

#include <pde/reasons.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

volatile int gSink = 0;

// Twice the rounds and the time of the other figures: a pass takes tens of
// microseconds, and on a shared machine a burst of other work over a
// fraction of a short run moves its median.
constexpr int kRounds = 41;
constexpr double kBudgetUs = 800000;

PaneOptions EveryKeyword() {
    PaneOptions options;
    options.allKeywords = true;
    return options;
}

// The pane as it is laid out, and every UI keyword of the PPD as a row
// (which the random rules then reach from every side).
struct Layout {
    const char* name;
    PaneOptions (*options)();
};
const Layout kLayouts[] = {{"pane", PaneLayoutOptions}, {"every-keyword", EveryKeyword}};

// The row a click changes: the first popup with at least two options.
PDECTRLTBL* ClickedRow(MyContextBlock* context) {
    for (SInt32 i = 0; i < context->ctrlCount; i++) {
        PDECTRLTBL* row = &context->ctrlTable[i];
        if (row->menu && row->optionCount >= 2) return row;
    }
    return nullptr;
}

// A pane on one generated PPD, with its click and its sync.
struct Subject {
    Subject(const std::string& path, const PaneOptions& options) : pane(path, options) {
        if (!pane.ok()) return;
        context = pane.context();
        row = ClickedRow(context);
        Common_SetReasonRecording(context, true);
        Common_UpdateControls(context, kQZUpdateFromTicket);
    }
    bool ok() const { return row != nullptr; }
    void click() {
        position = static_cast<SInt16>(1 - position);
        SetControlValue(row->control, static_cast<SInt16>(position + 1));
        row->curOption = row->optionIndex[position];
        gSink = Common_UpdateControls(context, kQZUpdateControlsOnly);
    }
    void sync() { gSink = Common_UpdateControls(context, kQZUpdateFromTicket); }

    TestPane pane;
    MyContextBlock* context = nullptr;
    PDECTRLTBL* row = nullptr;
    SInt16 position = 0;
};

} // namespace

// The form for a profiler: one pass of one PPD, times over.
int RunOnly(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s --only click|sync LAYOUT RULES TIMES [SEED]\n", argv[0]);
        return 2;
    }
    const std::string pass = argv[2], layoutName = argv[3];
    const size_t rules = std::strtoul(argv[4], nullptr, 10);
    const long times = std::strtol(argv[5], nullptr, 10);
    const uint64_t seed = argc > 6 ? std::strtoull(argv[6], nullptr, 10) : 4400;
    const Layout* layout = nullptr;
    for (const Layout& l : kLayouts) {
        if (layoutName == l.name) layout = &l;
    }
    if ((pass != "click" && pass != "sync") || layout == nullptr || rules == 0 || times <= 0) {
        std::fprintf(stderr, "usage: %s --only click|sync LAYOUT RULES TIMES [SEED]\n", argv[0]);
        return 2;
    }
    const bench::RuleGenerator generator(R4400_SAMPLE_PPD);
    char folder[] = "/tmp/r4400-rules-XXXXXX";
    if (!generator.ok() || !mkdtemp(folder)) return 1;
    const std::string cache = std::string(folder) + "/cache";
    setenv("PPDLIB_CACHE_DIR", cache.c_str(), 1);
    const std::string path = std::string(folder) + "/rules.ppd";
    std::ofstream(path) << generator.withRules(rules, seed);
    int status = 0;
    {
        Subject subject(path, layout->options());
        if (!subject.ok()) {
            std::fprintf(stderr, "%s: cannot build the pane\n", path.c_str());
            status = 1;
        } else {
            for (long t = 0; t < times; t++)
                pass == "click" ? subject.click() : subject.sync();
        }
    }
    unlink(path.c_str());
    std::string remove = std::string("rm -rf '") + folder + "'";
    if (std::system(remove.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", folder);
    return status;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--only") return RunOnly(argc, argv);
    const uint64_t seed = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 4400;
    std::fprintf(stderr, "load %s\n", bench::machineLoad().c_str());
    const bench::RuleGenerator generator(R4400_SAMPLE_PPD);
    if (!generator.ok()) {
        std::fprintf(stderr, "%s: too few UI keywords to make rules of\n", R4400_SAMPLE_PPD);
        return 1;
    }
    char folder[] = "/tmp/r4400-rules-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    // The images go to a cache of the bench's own, gone with it.
    const std::string cache = std::string(folder) + "/cache";
    setenv("PPDLIB_CACHE_DIR", cache.c_str(), 1);

    const size_t sizes[] = {10000, 20000, 30000, 32767};
    std::string paths[std::size(sizes)];
    for (size_t s = 0; s < std::size(sizes); s++) {
        paths[s] = std::string(folder) + "/rules-" + std::to_string(sizes[s]) + ".ppd";
        std::ofstream(paths[s]) << generator.withRules(sizes[s], seed);
    }
    std::fprintf(stderr, "seed %llu; %zu rules of the PPD's own\n",
                 static_cast<unsigned long long>(seed), generator.existingRules());
    bool all = true;
    for (const Layout& layout : kLayouts) {
        std::unique_ptr<Subject> subjects[std::size(sizes)];
        bool built = true;
        for (size_t s = 0; s < std::size(sizes); s++) {
            subjects[s] = std::make_unique<Subject>(paths[s], layout.options());
            if (!subjects[s]->ok()) {
                std::fprintf(stderr, "%s: %s\n", paths[s].c_str(),
                             subjects[s]->pane.ok() ? "no popup with two options"
                                                    : subjects[s]->pane.error().c_str());
                built = false;
            }
        }
        all = all && built;
        if (!built) continue;
        Subject& base = *subjects[0];
        for (size_t s = 1; s < std::size(sizes); s++) {
            Subject& big = *subjects[s];
            const std::string n = std::string(layout.name) + " " + std::to_string(sizes[s]);
            bench::printFigure(
                "rules/click " + n,
                bench::alternate([&] { big.click(); }, [&] { base.click(); }, kRounds, kBudgetUs),
                "the click at 10000 rules");
            bench::printFigure(
                "rules/sync " + n,
                bench::alternate([&] { big.sync(); }, [&] { base.sync(); }, kRounds, kBudgetUs),
                "the sync at 10000 rules");
        }
    }
    for (const std::string& path : paths)
        unlink(path.c_str());
    std::string remove = std::string("rm -rf '") + folder + "'";
    if (std::system(remove.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", folder);
    return all ? 0 : 1;
}
