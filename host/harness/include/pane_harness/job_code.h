// The job that a print produced, in the PPD's own words, and its printer
// code: what a print server marks and writes for the same job.
//
//   pane_harness::PrintResult printed = dialog.print();
//   auto choices = pane_harness::jobChoices(dialog, setup, printed); // for a server
//   std::string code = pane_harness::jobCode(dialog, setup, printed); // its code
#ifndef PANE_HARNESS_JOB_CODE_H
#define PANE_HARNESS_JOB_CODE_H

#include <pane_harness/print_dialog.h>

#include <string>
#include <utility>
#include <vector>

namespace pane_harness {

using JobChoices = std::vector<std::pair<std::string, std::string>>; // keyword, option

// The job's choices in the order a server applies them: the installed
// equipment, the dialog's own settings as its tickets hold them (paper,
// collation, duplex, feed) in the options the panes read them as, then the
// ticket's PPD dictionary. Choices the PPD does not offer are left out, as
// a server ignores them. The dialog must not be closed yet. Throws
// HarnessError(BadInput) when the PPD cannot be opened.
JobChoices jobChoices(const PrintDialog& dialog, const DialogSetup& setup,
                      const PrintResult& printed);

// The job's printer code, every section (PXPPDCopyJobCode). Throws
// HarnessError(BadInput) when the PPD cannot be opened.
std::string jobCode(const PrintDialog& dialog, const DialogSetup& setup,
                    const PrintResult& printed);

} // namespace pane_harness

#endif
