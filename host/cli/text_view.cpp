// The dialog's views as text, laid out the way the pane shows them.
#include "views.h"

#include <pane_harness/host_words.h>

#include <algorithm>
#include <map>

namespace pane_harness::pdehost {
namespace {

// A checkbox reads value as on or off, any nonzero value being ticked. Every other kind reads it
// as a position in items, counted from 1.
std::string controlText(const ControlView& control) {
    std::string text = control.label;
    if (control.kind == ControlKind::Checkbox) {
        text += control.value != 0 ? " [x]" : " [ ]";
    } else {
        text += ": " + control.chosenText();
        // A value of 0 picks no item. A negative one becomes a huge size_t, so the upper bound
        // below rejects it before items is indexed.
        size_t chosen = static_cast<size_t>(control.value);
        if (control.enabled && chosen >= 1 && chosen <= control.items.size() &&
            !control.items[chosen - 1].enabled)
            text += " " + hostWords("view.item-disabled");
    }
    // The chosen item's mark above needs an enabled control and this one a disabled control, so a
    // line carries at most one of the two.
    if (!control.enabled) text += " " + hostWords("view.control-disabled");
    return text;
}

// Characters, not bytes: what lines captions up in a terminal for the
// scripts the tables are written in.
size_t shownWidth(const std::string& text) {
    // In UTF-8 the bytes after a character's first have 10 as their top two bits, so masked with
    // 0xC0 they give 0x80 and are not counted. "é", two bytes long, counts as 1.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// "rule:", "from:" and "fix:" in the language in force, each padded to the
// widest so that what follows them lines up.
struct Captions {
    std::string rule, from, fix;
};

Captions reasonCaptions() {
    Captions captions{hostWords("view.rule"), hostWords("view.from"), hostWords("view.fix")};
    const size_t widest =
        std::max({shownWidth(captions.rule), shownWidth(captions.from), shownWidth(captions.fix)});
    // Padding goes one space past the widest caption, so text can be appended to a caption
    // directly. Widths 5, 5 and 4 get 1, 1 and 2 spaces. As widest is the maximum, the subtraction
    // cannot wrap below zero.
    for (std::string* caption : {&captions.rule, &captions.from, &captions.fix})
        caption->append(widest - shownWidth(*caption) + 1, ' ');
    return captions;
}

// A reason and what lifts it, in one line.
std::string briefly(const Reason& reason) {
    const std::string fix = describeFix(reason.fix);
    return describeReason(reason) + (fix.empty() ? "" : "; " + fix);
}

// The empty list has to be caught first, since front() on an empty vector is undefined.
std::string firstOf(const std::vector<Reason>& reasons) {
    return reasons.empty() ? hostWords("view.no-reason") : briefly(reasons.front());
}

// Everything about one reason, indented under what it disables.
std::string reasonBlock(const Reason& reason) {
    const Captions captions = reasonCaptions();
    std::string text = "  " + describeReason(reason) + "\n";
    // The rule and fix lines drop out when they have no text, while the source line is always
    // written, so a block has two to four lines.
    if (!reason.ruleText.empty()) text += "    " + captions.rule + reason.ruleText + "\n";
    text += "    " + captions.from + describeSource(reason) + "\n";
    const std::string fix = describeFix(reason.fix);
    if (!fix.empty()) text += "    " + captions.fix + fix + "\n";
    return text;
}

std::string enabledWord(bool enabled) {
    return hostWords(enabled ? "view.enabled" : "view.disabled");
}

// Serves both an item asked about by itself and each disabled item of a control. An item without
// reasons gets its heading line alone.
std::string itemReasons(const ControlView& control, const MenuItemView& item) {
    std::string text = control.label + "=" + item.text + ": " + enabledWord(item.enabled) + "\n";
    for (const Reason& reason : item.reasons)
        text += reasonBlock(reason);
    return text;
}

} // namespace

std::string paneText(const PaneView& pane, bool listItems, bool why) {
    // The host's own view has no bundle to name.
    std::string text =
        pane.title + (pane.bundleId.empty() ? std::string() : " (" + pane.bundleId + ")") + "\n";
    // A grouped view writes each group's text over its lines, which it
    // indents under it.
    const std::string in = pane.groups.empty() ? "" : "  ";
    for (size_t at = 0; at < pane.lines.size(); ++at) {
        // A group is placed by the index of its first line. One with a count of 0 gets no heading,
        // and groups sharing a first line are written in the order of pane.groups.
        for (const ViewGroup& group : pane.groups)
            if (group.first == at && group.count != 0) text += "  " + group.text + "\n";
        const auto& line = pane.lines[at];
        std::string row;
        for (const ControlView& control : line)
            row += (row.empty() ? "" : "   ") + controlText(control);
        text += in + "  " + row + "\n";
        for (const ControlView& control : line) {
            if (why && !control.enabled)
                text += in + "    " + control.label + ": " + firstOf(control.reasons) + "\n";
            for (size_t i = 0; i < control.items.size(); ++i) {
                const MenuItemView& item = control.items[i];
                // The leading ": " makes this non-empty exactly when why is set and the item is
                // disabled, which the test further down relies on.
                const std::string reason = why && !item.enabled ? ": " + firstOf(item.reasons) : "";
                if (listItems) {
                    // value counts from 1 and i from 0, so a value of 2 stars items[1] and a value
                    // of 0 stars nothing.
                    const bool chosen = static_cast<size_t>(control.value) == i + 1;
                    text += in + "    " + (chosen ? "* " : "  ") + item.text +
                            (item.enabled ? "" : " " + hostWords("view.control-disabled")) +
                            reason + "\n";
                } else if (!reason.empty()) {
                    // With no item list to stand under, the line names the control as well, and
                    // enabled items are left out.
                    text += in + "    " + control.label + "=" + item.text + reason + "\n";
                }
            }
        }
    }
    if (pane.lines.empty()) text += "  " + hostWords("view.no-controls") + "\n";
    return text;
}

std::string whyText(const WhyAnswer& answer) {
    const ControlView& control = answer.control;
    const std::string where = " " + hostWords("view.in-pane", {{"pane", answer.pane}});
    // A question about one item is answered without the control's own reasons. at() throws
    // std::out_of_range if the index is not in items.
    if (answer.item) return itemReasons(control, control.items.at(*answer.item));
    std::string text = control.label + where + ": " + enabledWord(control.enabled) + "\n";
    for (const Reason& reason : control.reasons)
        text += reasonBlock(reason);
    bool anyItem = false;
    for (const MenuItemView& item : control.items) {
        if (item.enabled) continue;
        text += itemReasons(control, item);
        anyItem = true;
    }
    // Written only when the control and all its items are enabled. A disabled control without
    // reasons ends after its heading and any disabled items.
    if (control.enabled && !anyItem) text += "  " + hostWords("view.nothing-disabled") + "\n";
    return text;
}

std::string changeText(const SettingChange& change) {
    // An empty old value is shown as a pair of quotes, so that the arrow still has something
    // visible before it.
    const std::string from = change.from.empty() ? "\"\"" : change.from;
    // The dialog's own settings are told under the dialog's name.
    const std::string pane = change.pane == "Dialog" ? hostWords("change.dialog") : change.pane;
    return pane + ": " + change.keyword + " " + from + " -> " + change.to + ": " + change.why;
}

std::string summaryText(const std::vector<PaneSummary>& panes) {
    std::string text = hostWords("view.summary") + "\n";
    for (const auto& pane : panes) {
        text += "  " + pane.title + "\n";
        for (const auto& item : pane.items)
            text += "    " + item.title + ": " + item.value + "\n";
    }
    return text;
}

std::string dialogText(const std::vector<DialogSetting>& settings) {
    // Holds the keys of the titles, not their words, so the table can be built once while
    // hostWords is still asked on every call.
    static const std::map<std::string, std::string> kTitles{{"paper", "view.paper"},
                                                            {"duplex", "view.duplex"},
                                                            {"collate", "view.collate"},
                                                            {"feed", "view.feed"}};
    std::string text = hostWords("view.dialog") + "\n";
    for (const DialogSetting& setting : settings) {
        const std::string source =
            hostWords(setting.source == SettingSource::PPDDefault ? "view.from-default"
                      : setting.source == SettingSource::Saved    ? "view.from-saved"
                                                                  : "view.from-given");
        // Carries its own trailing comma, so a setting without a keyword shows just its source in
        // the brackets.
        const std::string choice =
            setting.keyword.empty() ? "" : setting.keyword + "=" + setting.option + ", ";
        // at() throws std::out_of_range for a setting whose name is not in kTitles, so a new
        // setting needs an entry there.
        text += "  " + hostWords(kTitles.at(setting.name)) + ": " + setting.value + " (" + choice +
                source + ")\n";
    }
    return text;
}

std::string printText(const PrintResult& printed, const std::optional<std::string>& saved) {
    std::string text = hostWords("view.printed") + "\n";
    std::map<std::string, std::string> job = printed.ppd;
    // insert keeps entries already present, so for a keyword in both the value from printed.ppd
    // stands. The map also puts the merged lines in keyword order.
    job.insert(printed.features.begin(), printed.features.end());
    for (const auto& [keyword, option] : job)
        text += "  " + keyword + "=" + option + "\n";
    text += (saved ? hostWords("view.saved-to", {{"path", *saved}}) : hostWords("view.not-saved")) +
            "\n";
    return text;
}

std::string lpText(const std::vector<std::string>& words) {
    std::string text;
    // The space goes before each word once there is text, so none trails. An empty list gives a
    // bare line end.
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text + "\n";
}

} // namespace pane_harness::pdehost
