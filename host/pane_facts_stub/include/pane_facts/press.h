// The press the panes are made for and the status a pane answers for any
// other printer, as the dialog knows them without any pane code. Stands in
// until the panes' own definition of these facts is in the tree.
#ifndef PANE_FACTS_PRESS_H
#define PANE_FACTS_PRESS_H

#include <cstdint>

namespace pane_facts {

// The Manufacturer a PPD must name for the panes to show.
inline constexpr char kPressMaker[] = "TORVAND";
// The ModelName a PPD must name for the panes to show.
inline constexpr char kPressModel[] = "TORVAND quellix PRESS R4400";
// What a pane answers for a PPD of another printer, or a session without a ticket.
inline constexpr int32_t kPaneErrNotSupported = -30891;

} // namespace pane_facts

#endif
