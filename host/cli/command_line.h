// pdehost's command line: the dialog's settings, the printer, and the
// actions to run in order.
#ifndef PDEHOST_COMMAND_LINE_H
#define PDEHOST_COMMAND_LINE_H

#include <pane_harness/print_dialog.h>

#include <optional>
#include <string>
#include <vector>

namespace pane_harness::pdehost {

enum class ActionKind { Pane, Set, Show, Summary, Print };

struct Action {
    ActionKind kind;
    std::string name;  // pane: its name; set: the label
    std::string value; // set: the item
};

struct Invocation {
    DialogSetup setup;
    bool save = false;
    bool json = false;
    bool checkLeaks = false;
    bool listItems = false;
    std::vector<Action> actions; // empty: every pane, then the summary
};

// What parsing ended with: either an invocation to run, or an exit status
// (0 after --help, 2 for bad arguments) with its message already written.
struct Parsed {
    std::optional<Invocation> invocation;
    int exitStatus = 0;
};

Parsed parseCommandLine(int argc, char** argv);

} // namespace pane_harness::pdehost

#endif
