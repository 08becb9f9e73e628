// What a pane shows, in a form that tests can compare and print.
#ifndef TESTS_CONSTRAINTS_PANE_STATE_H
#define TESTS_CONSTRAINTS_PANE_STATE_H

#include "test_pane.h"

#include <set>
#include <string>

// "Keyword:Option" for each disabled popup item and "Keyword" for each
// disabled control.
std::set<std::string> DisabledItems(TestPane& pane);

// Everything the pass may change: each row's current option, each control's
// value and enabled state, its label's, and each menu item's, one line per
// row.
std::string PaneSnapshot(MyContextBlock* context);

// The reasons the last pass recorded, in its order, one line each: the
// constrained row and position, the kind, and for rules the rule and the
// constraining row (of the pane or of otherCtrlTable) with its option.
std::string ReasonSnapshot(MyContextBlock* context);

#endif
