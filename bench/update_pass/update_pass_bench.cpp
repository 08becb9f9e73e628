// The update pass at a click beside what libcups spends for the same click,
// on the press's PPD and on the corpus PPD with the most constraints, each
// as the pane lays it out and with every UI keyword of the PPD as a row.
//
//   click: the pass after a click, beside a dialog built on libcups marking
//          the clicked choice and asking for the conflicts (ppdMarkOption,
//          ppdConflicts);
//   grey:  the same pass, beside such a dialog greying its menus: every
//          choice of the pane's keywords marked, the conflicts asked for,
//          the choice unmarked again;
//   sync:  the full pass at a synchronisation, beside libcups marking the
//          defaults and the options chosen now, then greying as above;
//   reasons: the click with the reasons recorded beside the click without.
//
// Every figure times ours and the peer's in turns (bench/common/paired.h)
// and prints a JSON line.
#include "test_pane.h"

#include "../common/paired.h"

#include <pde/reasons.h>

#include <cups/ppd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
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
        PDECTRLTBL* row = &context->ctrlTable[i];
        if (row->control && row->optionCount >= 2) return row;
    }
    return nullptr;
}

// The pane's state in libcups's terms: the same PPD with the options chosen
// now marked, outside any timed region, as a dialog holds it between clicks.
class CupsDialog {
  public:
    CupsDialog(const std::string& path, TestPane& pane, const PDECTRLTBL* clicked) {
        ppd_ = ppdOpenFile(path.c_str());
        if (!ppd_) return;
        for (const std::string& keyword : pane.ownKeywords()) {
            const PDECTRLTBL& row = pane.own(keyword);
            add(pane, keyword, row);
            if (row.mainIndex != 0) keywords_.push_back(keyword);
            if (&row == clicked) {
                clickedKeyword_ = keyword;
                for (int k = 0; k < 2; k++)
                    clickedChoices_[k] = pane.optionName(row, row.optionIndex[k]);
            }
        }
        for (const std::string& keyword : pane.otherKeywords())
            add(pane, keyword, pane.other(keyword));
        markChosen();
    }
    ~CupsDialog() {
        cupsFreeOptions(optionCount_, options_);
        if (ppd_) ppdClose(ppd_);
    }
    CupsDialog(const CupsDialog&) = delete;
    CupsDialog& operator=(const CupsDialog&) = delete;

    bool ok() const { return ppd_ != nullptr && !clickedKeyword_.empty(); }
    size_t keywordCount() const { return keywords_.size(); }

    // The clicked keyword takes its other choice and the conflicts are asked for.
    int click() {
        position_ = 1 - position_;
        ppdMarkOption(ppd_, clickedKeyword_.c_str(), clickedChoices_[position_].c_str());
        return ppdConflicts(ppd_);
    }

    // Every choice of the pane's keywords tried in turn against what is
    // marked now, as greying the menus takes.
    int grey() {
        int conflicting = 0;
        for (const std::string& keyword : keywords_) {
            ppd_option_t* option = ppdFindOption(ppd_, keyword.c_str());
            if (!option) continue;
            ppd_choice_t* marked = ppdFindMarkedChoice(ppd_, keyword.c_str());
            const std::string was = marked ? marked->choice : "";
            for (int c = 0; c < option->num_choices; c++) {
                ppdMarkOption(ppd_, keyword.c_str(), option->choices[c].choice);
                conflicting += ppdConflicts(ppd_) > 0;
            }
            if (!was.empty())
                ppdMarkOption(ppd_, keyword.c_str(), was.c_str());
            else
                ppdMarkDefaults(ppd_); // no choice was marked: back to none but the defaults
        }
        return conflicting;
    }

    void markChosen() {
        ppdMarkDefaults(ppd_);
        cupsMarkOptions(ppd_, optionCount_, options_);
    }

  private:
    void add(TestPane& pane, const std::string& keyword, const PDECTRLTBL& row) {
        if (row.mainIndex == 0 || row.curOption == 0) return;
        optionCount_ = cupsAddOption(keyword.c_str(), pane.optionName(row, row.curOption).c_str(),
                                     optionCount_, &options_);
    }

    ppd_file_t* ppd_ = nullptr;
    int optionCount_ = 0;
    cups_option_t* options_ = nullptr;
    std::vector<std::string> keywords_;
    std::string clickedKeyword_;
    std::string clickedChoices_[2];
    int position_ = 0;
};

volatile int gSink = 0;

bool Run(const Subject& subject) {
    TestPane pane(subject.ppd, subject.layout());
    if (!pane.ok()) {
        std::fprintf(stderr, "%s: %s\n", subject.name, pane.error().c_str());
        return false;
    }
    MyContextBlock* context = pane.context();
    PDECTRLTBL* row = ClickedRow(context);
    if (!row) {
        std::fprintf(stderr, "%s: the pane has no control with two options\n", subject.name);
        return false;
    }
    CupsDialog cups(subject.ppd, pane, row);
    if (!cups.ok()) {
        std::fprintf(stderr, "%s: libcups cannot open the PPD\n", subject.name);
        return false;
    }
    Common_SetReasonRecording(context, true);
    Common_UpdateControls(context, kQZUpdateFromTicket);

    // A click: the new value is stored, as the control-hit handler does,
    // then the pass runs.
    SInt16 position = 0;
    auto click = [&] {
        position = SInt16(1 - position);
        SetControlValue(row->control, row->menu ? SInt16(position + 1) : position);
        row->curOption = row->optionIndex[position];
        gSink = Common_UpdateControls(context, kQZUpdateControlsOnly);
    };
    const std::string name = subject.name;
    bench::printFigure("click " + name, bench::alternate(click, [&] { gSink = cups.click(); }));
    bench::printFigure("grey " + name, bench::alternate(click, [&] {
                           cups.click();
                           gSink = cups.grey();
                       }));
    bench::printFigure(
        "sync " + name,
        bench::alternate([&] { gSink = Common_UpdateControls(context, kQZUpdateFromTicket); },
                         [&] {
                             cups.markChosen();
                             gSink = cups.grey();
                         }));
    bool reasons = false;
    bench::Pair cost = bench::alternate(
        [&] {
            if (!reasons) Common_SetReasonRecording(context, reasons = true);
            click();
        },
        [&] {
            if (reasons) Common_SetReasonRecording(context, reasons = false);
            click();
        });
    Common_SetReasonRecording(context, true);
    bench::printFigure("reasons " + name, cost, "the click without reasons");
    std::fprintf(stderr, "%s: %d rows, %d rules, %zu keywords for libcups\n", subject.name,
                 int(context->ctrlCount),
                 int(context->constraints ? context->constraints->count : 0), cups.keywordCount());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    return bench::runSubjects(argc > 1 ? argv[1] : nullptr, kSubjects, Run);
}
