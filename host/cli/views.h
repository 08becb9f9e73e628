// How pdehost writes what the dialog shows: as text for people, as one
// line of JSON per view for scripts.
#ifndef PDEHOST_VIEWS_H
#define PDEHOST_VIEWS_H

#include <pane_harness/print_dialog.h>

#include <optional>
#include <string>

namespace pdehost {

std::string paneText(const pane_harness::PaneView& pane, bool listItems);
std::string summaryText(const std::vector<pane_harness::PaneSummary>& panes);
std::string printText(const pane_harness::PrintResult& printed,
                      const std::optional<std::string>& saved);

std::string paneJson(const pane_harness::PaneView& pane);
std::string summaryJson(const std::vector<pane_harness::PaneSummary>& panes);
std::string printJson(const pane_harness::PrintResult& printed,
                      const std::optional<std::string>& saved);

} // namespace pdehost

#endif
