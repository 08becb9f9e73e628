// libFuzzer target: lp's words for the dialog's own settings, as -o takes
// them (media, sides, collate, InputSlot, ManualFeed and the PPD keywords
// behind them). The input is one word a line, NAME=VALUE, split at the
// first "=" as the command line splits it; a line with no name is skipped.
//
// The words go into one setup, in order, as pdehost takes them before the
// dialog starts. What must hold, whatever the words:
//  - a word is taken or refused with HarnessError(BadInput), never another
//    failure, and a refused word leaves the setup as it was;
//  - the name's case does not matter: the same word in upper case is taken
//    or refused alike, to the same setup;
//  - a word taken is taken again without complaint and without change;
//  - the setup reached is read back whole from the words print --lp writes
//    for it, into a fresh setup.
#include <pane_harness/ascii_words.h>
#include <pane_harness/lp_words.h>

#include <platform/core_objects.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using pane_harness::DialogSetup;
using pane_harness::HarnessError;
using pane_harness::lowered;

constexpr size_t kMostWords = 16;

struct Word {
    std::string name, value;
};

std::vector<Word> words(const std::string& text) {
    std::vector<Word> list;
    size_t start = 0;
    while (start < text.size() && list.size() < kMostWords) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        list.push_back({line.substr(0, equals), line.substr(equals + 1)});
    }
    return list;
}

std::string raised(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a.has_value() == b.has_value() && (!a || lowered(*a) == lowered(*b));
}

// The dialog's own settings of two setups, texts in any case as they are taken.
bool sameSettings(const DialogSetup& a, const DialogSetup& b) {
    return sameText(a.paper, b.paper) && sameText(a.feed, b.feed) && a.duplex == b.duplex &&
           a.collate == b.collate;
}

// Exactly the same, case included: what a refused or repeated word must leave.
bool unchanged(const DialogSetup& before, const DialogSetup& after) {
    return before.paper == after.paper && before.feed == after.feed &&
           before.duplex == after.duplex && before.collate == after.collate;
}

enum class Verdict { NotOurs, Taken, Refused };

Verdict take(DialogSetup& setup, const Word& word) {
    const DialogSetup before = setup;
    try {
        return pane_harness::takeLpWord(setup, word.name, word.value) ? Verdict::Taken
                                                                      : Verdict::NotOurs;
    } catch (const HarnessError& e) {
        if (e.outcome() != pane_harness::Outcome::BadInput) __builtin_trap();
        if (!unchanged(before, setup)) __builtin_trap(); // a refusal changed the setup
        return Verdict::Refused;
    }
}

// The words print --lp writes for the setup's own settings. A paper whose
// name holds a comma is written as PageSize: media would read it as a list.
std::vector<Word> written(const DialogSetup& setup) {
    std::vector<Word> list;
    if (setup.paper)
        list.push_back(
            {setup.paper->find(',') == std::string::npos ? "media" : "PageSize", *setup.paper});
    if (setup.duplex)
        list.push_back({"sides", *setup.duplex == kPMDuplexNoTumble ? "two-sided-long-edge"
                                 : *setup.duplex == kPMDuplexTumble ? "two-sided-short-edge"
                                                                    : "one-sided"});
    if (setup.collate) list.push_back({"collate", *setup.collate ? "true" : "false"});
    if (setup.feed) {
        if (lowered(*setup.feed) == "manual")
            list.push_back({"ManualFeed", "True"});
        else
            list.push_back({"InputSlot", *setup.feed});
    }
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CFIndex alive = PXLiveObjectCountAll();
    {
        DialogSetup setup, shouted;
        for (const Word& word : words(text)) {
            const Verdict verdict = take(setup, word);
            if (take(shouted, {raised(word.name), word.value}) != verdict) __builtin_trap();
            if (!sameSettings(setup, shouted)) __builtin_trap(); // the name's case mattered
            if (verdict == Verdict::Taken) {
                const DialogSetup once = setup;
                if (take(setup, word) != Verdict::Taken)
                    __builtin_trap();                          // refused the second time
                if (!unchanged(once, setup)) __builtin_trap(); // the second time changed it
            }
        }
        if (setup.duplex && *setup.duplex != kPMDuplexNone && *setup.duplex != kPMDuplexNoTumble &&
            *setup.duplex != kPMDuplexTumble)
            __builtin_trap(); // no two-sided mode the dialog knows

        DialogSetup readBack;
        for (const Word& word : written(setup))
            if (take(readBack, word) != Verdict::Taken) __builtin_trap(); // its own words refused
        if (!sameSettings(setup, readBack)) __builtin_trap(); // the words lost a setting
    }
    if (PXLiveObjectCountAll() != alive) __builtin_trap(); // the input left objects alive
    return 0;
}
