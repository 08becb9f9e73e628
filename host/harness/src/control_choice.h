// A choice as a person writes it, read against the pane: which control a
// label names, and which value an item names for that control.
#ifndef PANE_HARNESS_CONTROL_CHOICE_H
#define PANE_HARNESS_CONTROL_CHOICE_H

#include "pane_view.h"

#include <string>
#include <vector>

namespace pane_harness {

// The controls that label names, by the first of these that finds any: its
// id ("qzfn:314", any case), its label as written, its PPD keyword as
// written, its label in any case, its keyword in any case. Several means
// the label is ambiguous; none, that the pane has no such control.
std::vector<const PlacedControl*> matchControls(const std::vector<PlacedControl>& controls,
                                                const std::string& label);

// The one control that label names; throws HarnessError(Refused), naming
// `where` and what there is, for none or several.
const PlacedControl& findControl(const std::vector<PlacedControl>& controls,
                                 const std::string& label, const std::string& where);

// The control value that item names. A checkbox takes on/off, true/false,
// yes/no, 1/0, its states in the language in force (any case) or one of its
// option keywords; a popup the text of
// an item, its option keyword, its 1-based number, or its text or keyword in
// any case. Throws HarnessError(Refused), naming `what` and listing the
// items and options there are, for none.
SInt16 choiceValue(const ControlView& control, const std::string& item, const std::string& what);

} // namespace pane_harness

#endif
