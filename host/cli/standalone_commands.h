// The actions that run without the dialog of the command line: the
// presets list, the PPD's words for the shell's completion, and the dialog
// served as a web page.
#ifndef PDEHOST_STANDALONE_COMMANDS_H
#define PDEHOST_STANDALONE_COMMANDS_H

#include "command_line.h"

namespace pane_harness::pdehost {

// `presets`: the names of the saved presets, one a line (with --json, one
// line {"presets": [...], "folder": path}); the exit status.
int presetsCommand(const Invocation& invocation);
// --complete: the PPD's words of that kind, one a line; the exit status.
int completeCommand(const Invocation& invocation);
// `serve`: the dialog's web server, until interrupted; the exit status.
int serveCommand(const Invocation& invocation);

} // namespace pane_harness::pdehost

#endif
