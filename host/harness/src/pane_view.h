// Reading a pane off the screen: its popups and checkboxes with their
// labels, values and menus, in the order a person reads them.
#ifndef PANE_HARNESS_PANE_VIEW_H
#define PANE_HARNESS_PANE_VIEW_H

#include <pane_harness/print_dialog.h>

#include <vector>

namespace pane_harness {

struct PlacedControl {
    ControlRef control = nullptr;
    ControlView view;
};

// Lines top to bottom, each left to right.
std::vector<std::vector<PlacedControl>> readPaneControls(ControlRef userPane);

} // namespace pane_harness

#endif
