// How pdehost writes what the dialog shows: as text for people, as one
// line of JSON per view for scripts.
#ifndef PDEHOST_VIEWS_H
#define PDEHOST_VIEWS_H

#include <pane_harness/print_dialog.h>

#include <optional>
#include <string>

namespace pane_harness::pdehost {

// With why, the first reason under each disabled control and item.
std::string paneText(const PaneView& pane, bool listItems, bool why);
std::string summaryText(const std::vector<PaneSummary>& panes);
// The dialog's own settings, each with its PPD choice and where it came from.
std::string dialogText(const std::vector<DialogSetting>& settings);
std::string printText(const PrintResult& printed, const std::optional<std::string>& saved);
// The job's lp options on one line.
std::string lpText(const std::vector<std::string>& words);
// Every reason the control or item is disabled, each with what lifts it.
std::string whyText(const WhyAnswer& answer);
// One warning line (without the program's name) for a saved choice changed.
std::string changeText(const SettingChange& change);

std::string paneJson(const PaneView& pane, const std::vector<DialogSetting>& dialog);
std::string summaryJson(const std::vector<PaneSummary>& panes);
// preset: the name the settings were saved under as a preset, if any;
// job: the id of the job sent to the print server ("QUEUE-N"), if any.
std::string printJson(const PrintResult& printed, const std::vector<DialogSetting>& dialog,
                      const std::optional<std::string>& saved,
                      const std::optional<std::string>& preset = std::nullopt,
                      const std::optional<std::string>& job = std::nullopt);
std::string whyJson(const WhyAnswer& answer);
// A refusal as one line: {"error": message, "reasons": [...]}.
std::string refusalJson(const HarnessError& refusal);

} // namespace pane_harness::pdehost

#endif
