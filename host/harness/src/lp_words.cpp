// lp's words for the dialog's own settings, read back into the setup the
// dialog starts from: print --lp writes them in the print system's names,
// and a script feeds them back with -o, so every word written must be read.
// Names are taken in any case, as the print system takes them; values as
// the setup's own options would take them.
#include <pane_harness/lp_words.h>

#include "wording.h"

#include <optional>
#include <utility>

namespace pane_harness {
namespace {

// Sets a setting once; the same value twice is no contradiction.
template <typename T>
void setOnce(std::optional<T>& field, const T& value, const std::string& word,
             const std::string& what) {
    if (field && !(*field == value))
        throw HarnessError(Outcome::BadInput,
                           "-o " + word + ": " + what + " is given twice, another way before");
    field = value;
}

void setText(std::optional<std::string>& field, const std::string& value, const std::string& word,
             const std::string& what) {
    if (field && lowered(*field) != lowered(value))
        throw HarnessError(Outcome::BadInput, "-o " + word + ": " + what + " is given twice (" +
                                                  *field + ", then " + value + ")");
    field = value;
}

std::optional<SInt32> duplexOfSides(const std::string& value) {
    const std::string v = lowered(value);
    if (v == "one-sided") return kPMDuplexNone;
    if (v == "two-sided-long-edge") return kPMDuplexNoTumble;
    if (v == "two-sided-short-edge") return kPMDuplexTumble;
    return std::nullopt;
}

std::optional<SInt32> duplexOfOption(const std::string& value) {
    const std::string v = lowered(value);
    if (v == "duplexnotumble") return kPMDuplexNoTumble;
    if (v == "duplextumble") return kPMDuplexTumble;
    if (v == "none" || v == "no" || v == "false" || v == "off" || v == "simplex")
        return kPMDuplexNone;
    return std::nullopt;
}

std::optional<bool> truth(const std::string& value) {
    const std::string v = lowered(value);
    if (v == "true" || v == "yes" || v == "on") return true;
    if (v == "false" || v == "no" || v == "off") return false;
    return std::nullopt;
}

} // namespace

bool takeLpWord(DialogSetup& setup, const std::string& name, const std::string& value) {
    const std::string key = lowered(name);
    const std::string word = name + "=" + value;
    if (key == "media" || key == "pagesize" || key == "pageregion") {
        std::string paper = value, slot;
        if (const size_t comma = value.find(','); key == "media" && comma != std::string::npos) {
            paper = value.substr(0, comma);
            slot = value.substr(comma + 1);
            if (slot.find(',') != std::string::npos)
                throw HarnessError(Outcome::BadInput,
                                   "-o " + word + ": expected a paper and at most a feed");
        }
        // Both are checked before either is set: a word refused for its feed
        // leaves the paper as it was.
        std::optional<std::string> takenPaper = setup.paper, takenFeed = setup.feed;
        setText(takenPaper, paper, word, "the paper");
        if (!slot.empty()) setText(takenFeed, slot, word, "the paper feed");
        setup.paper = std::move(takenPaper);
        setup.feed = std::move(takenFeed);
        return true;
    }
    if (key == "sides" || key == "duplex") {
        const std::optional<SInt32> mode =
            key == "sides" ? duplexOfSides(value) : duplexOfOption(value);
        if (!mode)
            throw HarnessError(Outcome::BadInput,
                               "-o " + word + ": expected " +
                                   (key == "sides"
                                        ? "one-sided, two-sided-long-edge or two-sided-short-edge"
                                        : "None, DuplexNoTumble or DuplexTumble"));
        setOnce(setup.duplex, *mode, word, "the two-sided mode");
        return true;
    }
    if (key == "collate") {
        const std::optional<bool> on = truth(value);
        if (!on) throw HarnessError(Outcome::BadInput, "-o " + word + ": expected true or false");
        setOnce(setup.collate, *on, word, "the collation");
        return true;
    }
    if (key == "inputslot") {
        setText(setup.feed, value, word, "the paper feed");
        return true;
    }
    if (key == "manualfeed") {
        const std::optional<bool> on = truth(value);
        if (!on) throw HarnessError(Outcome::BadInput, "-o " + word + ": expected True or False");
        // The manual feed switched off leaves the feed to the slot, if one is named.
        if (*on)
            setText(setup.feed, std::string("manual"), word, "the paper feed");
        else if (setup.feed && lowered(*setup.feed) == "manual")
            throw HarnessError(Outcome::BadInput,
                               "-o " + word + ": the paper feed is given twice (manual, then not)");
        return true;
    }
    return false;
}

} // namespace pane_harness
