// A run of pdehost that starts from a queue of the print server: the
// queue opened and the dialog pointed at its PPD and saved options, and
// the printed job sent to it or saved as its instance.
#ifndef PDEHOST_QUEUE_RUN_H
#define PDEHOST_QUEUE_RUN_H

#include "command_line.h"

#include <pane_harness/print_server.h>

#include <memory>

namespace pane_harness::pdehost {

// What opening the queue ended with: the queue (none when the invocation
// names none), or the exit status after the failure was told on stderr.
struct OpenedQueue {
    std::unique_ptr<PrintQueue> queue;
    int exitStatus = 0;
    // Saved options the dialog cannot take (each warned of): a strict run
    // fails for them as for a saved choice it changed.
    bool changed = false;
};

// Opens the queue the invocation names, checks that its PPD is the
// press's, and points the dialog's setup at the PPD and, unless a
// settings file or preset is given, at the queue's saved options.
OpenedQueue openQueue(Invocation& invocation);

// lp's line for a job sent: "request id is QUEUE-N (K file(s))".
std::string requestLine(const PrintQueue& queue, int jobId, size_t documents);

} // namespace pane_harness::pdehost

#endif
