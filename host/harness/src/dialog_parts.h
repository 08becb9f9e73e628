// What the files of the print dialog share: how a failure to build the
// session is told, and a pane's lines of controls as one list.
#ifndef PANE_HARNESS_DIALOG_PARTS_H
#define PANE_HARNESS_DIALOG_PARTS_H

#include <pane_harness/print_dialog.h>

#include "pane_view.h"

#include <string>
#include <vector>

namespace pane_harness {

// Throws PaneFailed naming what could not be built, unless status is noErr.
inline void checkSession(OSStatus status, const std::string& what) {
    if (status != noErr)
        throw HarnessError(Outcome::PaneFailed, "cannot build the print session: " + what + ": " +
                                                    describeStatus(status));
}

// Every control of the lines, line after line.
inline std::vector<PlacedControl> flattened(const std::vector<std::vector<PlacedControl>>& lines) {
    std::vector<PlacedControl> all;
    for (const auto& line : lines)
        all.insert(all.end(), line.begin(), line.end());
    return all;
}

} // namespace pane_harness

#endif
