// The words pdehost uses for a reason, its source and its fix.
#include <pane_harness/reasons.h>

#include <pane_harness/host_words.h>

#include "wording.h"

namespace pane_harness {
namespace {

std::string fileName(const std::string& path) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept;
    // "ppd/mine.ppd" gives "mine.ppd".
    return path.substr(path.find_last_of('/') + 1);
}

// The dialog's own settings in words.
std::string dialogSetting(const Reason& reason) {
    // Falls back to the PPD's option name when completeReason found no words for it.
    const std::string shown = reason.optionText.empty() ? reason.option : reason.optionText;
    if (reason.keyword == "PageSize") return hostWords("source.paper", {{"option", shown}});
    if (reason.keyword == "Collate")
        return hostWords("source.collate", {{"option", lowered(shown)}});
    if (reason.keyword == "Duplex") return hostWords("source.duplex", {{"option", shown}});
    if (reason.keyword == "InputSlot") return hostWords("source.feed", {{"option", shown}});
    // The option is not quoted here; it picks one of two sentences, and anything but True reads as
    // manual feed being off.
    if (reason.keyword == "ManualFeed")
        return hostWords(reason.option == "True" ? "source.manual-feed" : "source.no-manual-feed");
    return hostWords("source.dialog", {{"keyword", reason.keyword}, {"option", shown}});
}

} // namespace

// These names are the "source" values in the JSON and the words sourceOf reads back, so changing
// one changes both. Choices leaves the switch to share the final return, which also answers a
// value outside the enum.
std::string sourceName(ReasonSource source) {
    switch (source) {
    case ReasonSource::Pane:
        return "pane";
    case ReasonSource::OtherPane:
        return "other-pane";
    case ReasonSource::Assumed:
        return "assumed";
    case ReasonSource::Dialog:
        return "dialog";
    case ReasonSource::Equipment:
        return "equipment";
    case ReasonSource::Choices:
        break;
    }
    return "choices";
}

std::string describeReason(const Reason& reason) {
    // Tested before the keyword, because for Choices completeReason stores the control's own
    // keyword, which would otherwise be worded as a rule.
    if (reason.source == ReasonSource::Choices) return hostWords("reason.few-choices");
    // Without a constraining keyword there is no rule to quote, so a general sentence about
    // equipment is used.
    if (reason.keyword.empty()) return hostWords("reason.equipment");
    if (reason.file.empty())
        return hostWords("reason.rule", {{"keyword", reason.keyword}, {"option", reason.option}});
    return hostWords("reason.rule-at", {{"keyword", reason.keyword},
                                        {"option", reason.option},
                                        {"file", fileName(reason.file)},
                                        {"line", std::to_string(reason.line)}});
}

std::string describeSource(const Reason& reason) {
    const std::string shown = reason.optionText.empty() ? reason.option : reason.optionText;
    switch (reason.source) {
    case ReasonSource::Pane:
    case ReasonSource::OtherPane:
        // An empty pane means that no pane shows the keyword. The sentence then gives the raw
        // keyword and option, as there is no label to refer to.
        if (reason.pane.empty())
            return hostWords("source.keyword",
                             {{"keyword", reason.keyword}, {"option", reason.option}});
        return hostWords("source.pane",
                         {{"label", reason.label}, {"option", shown}, {"pane", reason.pane}});
    case ReasonSource::Assumed: {
        // Two facts pick one of four sentences: whether a pane shows the keyword, and whether the
        // state assumed is the default or the last one. An assumed default that no pane shows
        // gives "source.assumed-default-no-pane".
        const char* key =
            reason.pane.empty()
                ? (reason.assumedDefault ? "source.assumed-default-no-pane"
                                         : "source.assumed-last-no-pane")
                : (reason.assumedDefault ? "source.assumed-default" : "source.assumed-last");
        return hostWords(key, {{"pane", reason.pane},
                               {"label", reason.label.empty() ? reason.keyword : reason.label},
                               {"option", shown}});
    }
    case ReasonSource::Dialog:
        return dialogSetting(reason);
    case ReasonSource::Equipment:
        // Mirrors the test in describeReason, so that both sentences stay general when no keyword
        // is known.
        if (reason.keyword.empty()) return hostWords("source.equipment");
        return hostWords("source.equipment-has",
                         {{"keyword", reason.keyword}, {"option", reason.option}});
    case ReasonSource::Choices:
        break;
    }
    return hostWords("source.choices");
}

std::string describeFix(const Fix& fix) {
    switch (fix.kind) {
    case Fix::Kind::Choose:
        // A definite item wins over avoid; chooseFix fills avoid only when it found no item.
        if (!fix.item.empty())
            return hostWords("fix.choose",
                             {{"label", fix.label}, {"item", fix.item}, {"pane", fix.pane}});
        return hostWords("fix.choose-other",
                         {{"label", fix.label}, {"avoid", fix.avoid}, {"pane", fix.pane}});
    case Fix::Kind::Install:
        return hostWords("fix.install", {{"units", alternatives(fix.equipment)}});
    case Fix::Kind::DialogOption:
        // The option is already text to type, such as "--paper A4", and needs no sentence around
        // it. With option "--feed" and avoid "manual", the sentence asks for another feed instead.
        if (fix.avoid.empty()) return fix.option;
        return hostWords("fix.dialog-other", {{"option", fix.option}, {"avoid", fix.avoid}});
    case Fix::Kind::None:
        break;
    }
    // Empty text means no fix, which reasonJson turns into null.
    return {};
}

} // namespace pane_harness
