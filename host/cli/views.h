// How pdehost writes what the dialog shows: as text for people, as one
// line of JSON per view for scripts.
#ifndef PDEHOST_VIEWS_H
#define PDEHOST_VIEWS_H

#include <pane_harness/print_dialog.h>

#include <optional>
#include <string>

namespace pane_harness::pdehost {

std::string paneText(const PaneView& pane, bool listItems);
std::string summaryText(const std::vector<PaneSummary>& panes);
std::string printText(const PrintResult& printed, const std::optional<std::string>& saved);

std::string paneJson(const PaneView& pane);
std::string summaryJson(const std::vector<PaneSummary>& panes);
std::string printJson(const PrintResult& printed, const std::optional<std::string>& saved);

} // namespace pane_harness::pdehost

#endif
