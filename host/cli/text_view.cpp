// The dialog's views as text, laid out the way the pane shows them.
#include "views.h"

#include <map>

namespace pane_harness::pdehost {
namespace {

std::string controlText(const ControlView& control) {
    std::string text = control.label;
    if (control.kind == ControlKind::Checkbox) {
        text += control.value != 0 ? " [x]" : " [ ]";
    } else {
        text += ": " + control.chosenText();
        size_t chosen = static_cast<size_t>(control.value);
        if (control.enabled && chosen >= 1 && chosen <= control.items.size() &&
            !control.items[chosen - 1].enabled)
            text += " (item disabled)";
    }
    if (!control.enabled) text += " (disabled)";
    return text;
}

// A reason and what lifts it, in one line.
std::string briefly(const Reason& reason) {
    const std::string fix = describeFix(reason.fix);
    return describeReason(reason) + (fix.empty() ? "" : "; " + fix);
}

std::string firstOf(const std::vector<Reason>& reasons) {
    return reasons.empty() ? std::string("no reason given") : briefly(reasons.front());
}

// Everything about one reason, indented under what it disables.
std::string reasonBlock(const Reason& reason) {
    std::string text = "  " + describeReason(reason) + "\n";
    if (!reason.ruleText.empty()) text += "    rule: " + reason.ruleText + "\n";
    text += "    from: " + describeSource(reason) + "\n";
    const std::string fix = describeFix(reason.fix);
    if (!fix.empty()) text += "    fix:  " + fix + "\n";
    return text;
}

std::string itemReasons(const ControlView& control, const MenuItemView& item) {
    std::string text =
        control.label + "=" + item.text + ": " + (item.enabled ? "enabled" : "disabled") + "\n";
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
                const std::string reason = why && !item.enabled ? ": " + firstOf(item.reasons) : "";
                if (listItems) {
                    const bool chosen = static_cast<size_t>(control.value) == i + 1;
                    text += in + "    " + (chosen ? "* " : "  ") + item.text +
                            (item.enabled ? "" : " (disabled)") + reason + "\n";
                } else if (!reason.empty()) {
                    text += in + "    " + control.label + "=" + item.text + reason + "\n";
                }
            }
        }
    }
    if (pane.lines.empty()) text += "  (no controls)\n";
    return text;
}

std::string whyText(const WhyAnswer& answer) {
    const ControlView& control = answer.control;
    const std::string where = " (" + answer.pane + " pane)";
    if (answer.item) return itemReasons(control, control.items.at(*answer.item));
    std::string text =
        control.label + where + ": " + (control.enabled ? "enabled" : "disabled") + "\n";
    for (const Reason& reason : control.reasons)
        text += reasonBlock(reason);
    bool anyItem = false;
    for (const MenuItemView& item : control.items) {
        if (item.enabled) continue;
        text += itemReasons(control, item);
        anyItem = true;
    }
    if (control.enabled && !anyItem) text += "  nothing of it is disabled\n";
    return text;
}

std::string changeText(const SettingChange& change) {
    const std::string from = change.from.empty() ? "\"\"" : change.from;
    return change.pane + ": " + change.keyword + " " + from + " -> " + change.to + ": " +
           change.why;
}

std::string summaryText(const std::vector<PaneSummary>& panes) {
    std::string text = "Summary\n";
    for (const auto& pane : panes) {
        text += "  " + pane.title + "\n";
        for (const auto& item : pane.items)
            text += "    " + item.title + ": " + item.value + "\n";
    }
    return text;
}

std::string dialogText(const std::vector<DialogSetting>& settings) {
    static const std::map<std::string, std::string> kTitles{
        {"paper", "Paper"}, {"duplex", "Two-sided"}, {"collate", "Collate"}, {"feed", "Feed"}};
    std::string text = "Dialog\n";
    for (const DialogSetting& setting : settings) {
        const std::string source = setting.source == SettingSource::PPDDefault
                                       ? "the PPD's default"
                                       : settingSourceName(setting.source);
        const std::string choice =
            setting.keyword.empty() ? "" : setting.keyword + "=" + setting.option + ", ";
        text +=
            "  " + kTitles.at(setting.name) + ": " + setting.value + " (" + choice + source + ")\n";
    }
    return text;
}

std::string printText(const PrintResult& printed, const std::optional<std::string>& saved) {
    std::string text = "Printed with these PPD settings:\n";
    std::map<std::string, std::string> job = printed.ppd;
    job.insert(printed.features.begin(), printed.features.end());
    for (const auto& [keyword, option] : job)
        text += "  " + keyword + "=" + option + "\n";
    text += saved ? "Print settings saved to " + *saved + "\n" : "Print settings not saved\n";
    return text;
}

std::string lpText(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text + "\n";
}

} // namespace pane_harness::pdehost
