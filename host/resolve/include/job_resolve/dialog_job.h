// The resolver in the print dialog: the job as the dialog holds it (the
// panes' choices, its paper, two-sided mode, collation and feed, the
// installed equipment) with the choices the user stated, resolved, and the
// answer put through the panes before anyone is shown it.
#ifndef JOB_RESOLVE_DIALOG_JOB_H
#define JOB_RESOLVE_DIALOG_JOB_H

#include <job_resolve/resolver.h>
#include <pane_harness/print_dialog.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace job_resolve {

using Choices = std::vector<std::pair<std::string, std::string>>; // keyword, option

struct DialogResolution {
    Problem problem;
    Job job;
    Resolution resolution;
    pane_harness::DialogSetup setup; // the dialog's own settings for the job resolved
    Choices choices;                 // what the panes are to choose, in the PPD's order
};

// Resolves the job that `current` holds, with `stated` (-o words) over it;
// the saved choices and the dialog options given are stated too. require:
// the choice to make possible. Throws HarnessError(Refused) for a stated
// keyword or option the PPD does not offer, HarnessError(BadInput) for a
// PPD that cannot be read.
DialogResolution
resolveDialogJob(pane_harness::PrintDialog& current, const pane_harness::DialogSetup& setup,
                 const Choices& stated, bool allowEquipment,
                 const std::optional<std::pair<std::string, std::string>>& require);

// Makes the panes of a dialog built with resolved.setup choose the job
// resolved, and checks that they show it as resolved. Throws
// HarnessError(Refused) naming the first keyword they do not take.
void applyResolved(pane_harness::PrintDialog& dialog, const DialogResolution& resolved);

// How a change is given on pdehost's command line: "--paper A3",
// "--installed PaperFolder=True", "-o Staple=None".
std::string changeWords(const Problem& problem, int keyword, int option);

// The answer in words, and as one line of JSON.
std::string resolutionText(const DialogResolution& resolved);
std::string resolutionJson(const DialogResolution& resolved);
// What `why` adds for a disabled item: the smallest set of changes that
// makes it choosable, each with what it rules out in turn; or why none does.
std::string whyChangesText(const DialogResolution& resolved, const std::string& item);

} // namespace job_resolve

#endif
