// The update pass at a click (flag 0) and at a synchronisation (flag 1), on
// the press's PPD and on the corpus PPD with the most constraints, beside
// what libcups spends to grey the same pane's choices: for every choice of
// the pane's keywords, the conflicts with the options marked now. What the
// reasons cost a click is measured both ways: the click without them
// beside the one with them, and the two in alternating blocks of one
// benchmark, which reports their ratio.
#include "test_pane.h"

#include <pde/reasons.h>

#include <benchmark/benchmark.h>
#include <cups/ppd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

PaneOptions EveryKeyword() {
    PaneOptions options;
    options.allKeywords = true;
    return options;
}

struct Subject {
    const char* name;
    std::string ppd;
    PaneOptions (*layout)();
};

const Subject kSubjects[] = {
    {"sample/pane", R4400_SAMPLE_PPD, PaneLayoutOptions},
    {"sample/every-keyword", R4400_SAMPLE_PPD, EveryKeyword},
    {"corpus/pane", R4400_PRESS_CORPUS_PPD, PaneLayoutOptions},
    {"corpus/every-keyword", R4400_PRESS_CORPUS_PPD, EveryKeyword},
};

// The row a click changes: the first popup with at least two options.
PDECTRLTBL* ClickedRow(MyContextBlock* context) {
    for (SInt32 i = 0; i < context->ctrlCount; i++) {
        PDECTRLTBL* row = &context->ctrlTable[i];
        if (row->menu && row->optionCount >= 2) return row;
    }
    for (SInt32 i = 0; i < context->ctrlCount; i++) {
        if (context->ctrlTable[i].control) return &context->ctrlTable[i];
    }
    return nullptr;
}

using PassFunction = OSStatus (*)(MyContextBlock*, QZUpdateFlag);

void Pass(benchmark::State& state, const Subject& subject, QZUpdateFlag flag, PassFunction pass,
          bool reasons) {
    TestPane pane(subject.ppd, subject.layout());
    if (!pane.ok()) {
        state.SkipWithError(pane.error().c_str());
        return;
    }
    MyContextBlock* context = pane.context();
    PDECTRLTBL* row = ClickedRow(context);
    if (!row) {
        state.SkipWithError("the pane has no controls here");
        return;
    }
    Common_SetReasonRecording(context, reasons);
    Common_UpdateControls(context, kQZUpdateFromTicket);
    SInt16 position = 0;
    for (auto _ : state) {
        // A click: the new value is stored, then the pass runs.
        position = SInt16((position + 1) % 2);
        SetControlValue(row->control, row->menu ? SInt16(position + 1) : position);
        row->curOption = row->optionIndex[position];
        benchmark::DoNotOptimize(pass(context, flag));
    }
    state.counters["rows"] = double(context->ctrlCount);
    state.counters["rules"] = double(context->constraints ? context->constraints->count : 0);
}

// Clicks with the reasons recorded and without, in blocks that take turns
// (which goes first turns too), so that both meet the same machine: the
// counters give each click's time and the ratio of the two.
void ReasonsCost(benchmark::State& state, const Subject& subject) {
    TestPane pane(subject.ppd, subject.layout());
    if (!pane.ok()) {
        state.SkipWithError(pane.error().c_str());
        return;
    }
    MyContextBlock* context = pane.context();
    PDECTRLTBL* row = ClickedRow(context);
    if (!row) {
        state.SkipWithError("the pane has no controls here");
        return;
    }
    Common_UpdateControls(context, kQZUpdateFromTicket);
    constexpr int kBlock = 200;
    SInt16 position = 0;
    auto block = [&](bool reasons) {
        Common_SetReasonRecording(context, reasons);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlock; i++) {
            position = SInt16((position + 1) % 2);
            SetControlValue(row->control, row->menu ? SInt16(position + 1) : position);
            row->curOption = row->optionIndex[position];
            benchmark::DoNotOptimize(Common_UpdateControls(context, kQZUpdateControlsOnly));
        }
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count();
    };
    double with = 0, without = 0;
    bool withFirst = true;
    for (auto _ : state) {
        if (withFirst) {
            with += block(true);
            without += block(false);
        } else {
            without += block(false);
            with += block(true);
        }
        withFirst = !withFirst;
    }
    const double clicks = double(state.iterations()) * kBlock;
    state.counters["with_us"] = with / clicks;
    state.counters["without_us"] = without / clicks;
    state.counters["ratio"] = without > 0 ? with / without : 0;
}

// The same pane's state, in libcups's terms.
struct CupsPane {
    ppd_file_t* ppd = nullptr;
    std::vector<std::string> keywords;
    ~CupsPane() {
        if (ppd) ppdClose(ppd);
    }
};

void Libcups(benchmark::State& state, const Subject& subject) {
    TestPane pane(subject.ppd, subject.layout());
    if (!pane.ok()) {
        state.SkipWithError(pane.error().c_str());
        return;
    }
    MyContextBlock* context = pane.context();
    Common_UpdateControls(context, kQZUpdateFromTicket);

    CupsPane cups;
    cups.ppd = ppdOpenFile(subject.ppd.c_str());
    if (!cups.ppd) {
        state.SkipWithError("libcups cannot open the PPD");
        return;
    }
    // The options chosen now, of the pane and of the rows it consults.
    int optionCount = 0;
    cups_option_t* options = nullptr;
    auto add = [&](const std::string& keyword, const PDECTRLTBL& row) {
        if (row.mainIndex == 0 || row.curOption == 0) return;
        optionCount = cupsAddOption(keyword.c_str(), pane.optionName(row, row.curOption).c_str(),
                                    optionCount, &options);
    };
    for (const std::string& keyword : pane.ownKeywords()) {
        add(keyword, pane.own(keyword));
        if (pane.own(keyword).mainIndex != 0) cups.keywords.push_back(keyword);
    }
    for (const std::string& keyword : pane.otherKeywords())
        add(keyword, pane.other(keyword));

    for (auto _ : state) {
        ppdMarkDefaults(cups.ppd);
        cupsMarkOptions(cups.ppd, optionCount, options);
        int conflicts = 0;
        for (const std::string& keyword : cups.keywords) {
            ppd_option_t* option = ppdFindOption(cups.ppd, keyword.c_str());
            if (!option) continue;
            for (int c = 0; c < option->num_choices; c++) {
                cups_option_t* conflicting = nullptr;
                const int n = cupsGetConflicts(cups.ppd, keyword.c_str(), option->choices[c].choice,
                                               &conflicting);
                cupsFreeOptions(n, conflicting);
                conflicts += n > 0;
            }
        }
        benchmark::DoNotOptimize(conflicts);
    }
    cupsFreeOptions(optionCount, options);
    state.counters["keywords"] = double(cups.keywords.size());
}

bool RegisterAll() {
    for (const Subject& subject : kSubjects) {
        if (!std::ifstream(subject.ppd)) continue;
        const std::string name = subject.name;
        benchmark::RegisterBenchmark(("pass/click/" + name).c_str(), Pass, subject,
                                     kQZUpdateControlsOnly, Common_UpdateControls, true)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("pass/click-without-reasons/" + name).c_str(), Pass, subject,
                                     kQZUpdateControlsOnly, Common_UpdateControls, false)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("reasons/click-ratio/" + name).c_str(), ReasonsCost, subject)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("pass/sync/" + name).c_str(), Pass, subject,
                                     kQZUpdateFromTicket, Common_UpdateControls, true)
            ->Unit(benchmark::kMicrosecond);
        // What the index saves: the same click with every pair and rule walked.
        benchmark::RegisterBenchmark(("full-walk/click/" + name).c_str(), Pass, subject,
                                     kQZUpdateControlsOnly, Common_UpdateControlsByPairs, true)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("libcups/grey/" + name).c_str(), Libcups, subject)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}

const bool registered = RegisterAll();

} // namespace

BENCHMARK_MAIN();
