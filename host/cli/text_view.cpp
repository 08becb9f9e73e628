// The dialog's views as text, laid out the way the pane shows them.
#include "views.h"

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

} // namespace

std::string paneText(const PaneView& pane, bool listItems) {
    std::string text = pane.title + " (" + pane.bundleId + ")\n";
    for (const auto& line : pane.lines) {
        std::string row;
        for (const ControlView& control : line)
            row += (row.empty() ? "" : "   ") + controlText(control);
        text += "  " + row + "\n";
        if (!listItems) continue;
        for (const ControlView& control : line) {
            for (size_t i = 0; i < control.items.size(); ++i) {
                const bool chosen = static_cast<size_t>(control.value) == i + 1;
                text += std::string("    ") + (chosen ? "* " : "  ") + control.items[i].text +
                        (control.items[i].enabled ? "" : " (disabled)") + "\n";
            }
        }
    }
    if (pane.lines.empty()) text += "  (no controls)\n";
    return text;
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

std::string printText(const PrintResult& printed, const std::optional<std::string>& saved) {
    std::string text = "Printed with these PPD settings:\n";
    for (const auto& [keyword, option] : printed.ppd)
        text += "  " + keyword + "=" + option + "\n";
    text += saved ? "Print settings saved to " + *saved + "\n" : "Print settings not saved\n";
    return text;
}

} // namespace pane_harness::pdehost
