// The facts about the press that the panes and the programs around them must
// agree on: the maker and model a PPD names, and the statuses the panes
// return. Header-only and free of pane code, so that the host, ppdtool and
// the tests can name these without linking a pane.
#ifndef PANE_FACTS_PRESS_H
#define PANE_FACTS_PRESS_H

#include <stdint.h>

namespace pane_facts {

// The *Manufacturer a PPD must name for the panes to accept it.
inline constexpr char kPressMaker[] = "TORVAND";
// The *ModelName a PPD must name for the panes to accept it.
inline constexpr char kPressModel[] = "TORVAND quellix PRESS R4400";

// A null context or session, no memory for a context, or no constraint list.
inline constexpr int32_t kPaneErrNoContext = -9530;
// Memory ran out while building a table, an array or a copy.
inline constexpr int32_t kPaneErrNoMemory = -108;
// A ticket missing from the session, or a PPD of another maker or model.
inline constexpr int32_t kPaneErrNotSupported = -30891;
// The PPD has PageSize, but neither ticket names a paper.
inline constexpr int32_t kPaneErrNoPaper = -9589;
// An event the pane's handler leaves to the dialog.
inline constexpr int32_t kPaneErrEventNotHandled = -9874;

} // namespace pane_facts

#endif
