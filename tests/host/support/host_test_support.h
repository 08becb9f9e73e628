// What the dialog's tests share: variants of the press's PPD, a plug-in
// folder with a single pane, and running pdehost.
#ifndef HOST_TEST_SUPPORT_H
#define HOST_TEST_SUPPORT_H

#include "temp_dir.h"

#include <pane_harness/print_dialog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host_test {

// The sample PPD with another maker and model.
std::string foreignMakerPPD(const test_support::TempDir& dir);
// The sample PPD without the given main keywords (their UI blocks, defaults
// and every constraint that names them).
std::string ppdWithout(const test_support::TempDir& dir, const std::vector<std::string>& keywords);
// A PPD text with its *Manufacturer and *ModelName set to the press's.
std::string asPressPPD(const std::string& ppdText);

// A plug-in folder that holds only the named bundle ("Finishing", ...).
std::string onePaneFolder(const test_support::TempDir& dir, const std::string& bundle);

// The dialog on the sample PPD with the built panes, collating (the press
// staples only collated jobs).
pane_harness::DialogSetup sampleSetup();

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};
// Runs the built pdehost with the arguments (no shell), in dir when given.
RunResult runPdehost(const std::vector<std::string>& args, const std::string& dir = "");
// runPdehost with --check-leaks first; the calling test fails unless the
// leak check found nothing alive.
RunResult runPdehostCheckingLeaks(std::vector<std::string> args, const std::string& dir = "");
// The lines of a run's stderr but the leak check's.
std::vector<std::string> errorLines(const RunResult& result);
// Runs a shell command line with the built pdehost first on PATH.
RunResult runShell(const std::string& commandLine, const std::string& dir);

// The lines of text, without their line ends.
std::vector<std::string> lines(const std::string& text);

// The control of the view with that label or sig:id, copied (views are
// mostly temporaries); throws when the view has none.
pane_harness::ControlView control(const pane_harness::PaneView& view, const std::string& id);

} // namespace host_test

#endif
