// The files a run of the dialog reads and the ones it writes once it has
// succeeded, and the check that it never writes over what it reads.
#ifndef PANE_HARNESS_RUN_FILES_H
#define PANE_HARNESS_RUN_FILES_H

#include <optional>
#include <string>
#include <vector>

namespace pane_harness {

struct RunFiles {
    std::string ppd;
    std::vector<std::string> includes; // the files the PPD includes, when known
    // The settings loaded: the --settings file, or the file of a preset.
    std::optional<std::string> settings;
    bool savesSettings = false;             // --save writes them back to that file
    std::optional<std::string> savedPreset; // the file print --save-preset writes
    std::optional<std::string> code;        // the file print --emit writes
};

// Throws HarnessError(BadInput), naming both, when a file the run would
// write is one it reads (or the printer code one of the settings it
// writes), compared as files however each is named: through links, by a
// relative path, or a file not made yet by two names. Writing back the
// settings it loaded, and saving the preset it loaded, is what those
// options are for and passes.
void refuseOverwritingInputs(const RunFiles& files);

} // namespace pane_harness

#endif
