// A pane's reason made whole for the dialog: the pane and control that show
// the state behind it, that state in the control's words, and what would
// lift it.
#ifndef PANE_HARNESS_REASON_FIXES_H
#define PANE_HARNESS_REASON_FIXES_H

#include "pane_plugin.h"

#include <pane_harness/print_dialog.h>

#include <map>
#include <string>

namespace pane_harness {

class EquipmentProbe;
class PPDOffer;

// Where a keyword is shown: the title of its pane and the control.
struct ShownKeyword {
    std::string pane;
    ControlView control;
};
using ShownKeywords = std::map<std::string, ShownKeyword>;

// The reason the pane gave, with its source's pane, label and words and
// its fix. `shown` holds every keyword the panes show.
Reason completeReason(const PaneReason& given, const ShownKeywords& shown, const PPDOffer& offer,
                      EquipmentProbe& equipment);

} // namespace pane_harness

#endif
