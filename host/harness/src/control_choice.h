// A choice as a person writes it, read against the pane: which control a
// label names, and which value an item names for that control.
#ifndef PANE_HARNESS_CONTROL_CHOICE_H
#define PANE_HARNESS_CONTROL_CHOICE_H

#include "pane_view.h"

#include <string>
#include <vector>

namespace pane_harness {

// The one control that label names: its id ("qzfn:314"), else its label as
// written, else its label in any case. Throws HarnessError(Refused), naming
// `where`, for no such control or several of that label.
const PlacedControl& findControl(const std::vector<PlacedControl>& controls,
                                 const std::string& label, const std::string& where);

// The control value that item names: "on"/"off" (or 1/0) for a checkbox; for
// a popup the 1-based item whose text it is, else the item of that number,
// else the item of that text in any case. Throws HarnessError(Refused),
// naming `what`, for no such item or state and for a disabled item.
SInt16 choiceValue(const ControlView& control, const std::string& item, const std::string& what);

} // namespace pane_harness

#endif
