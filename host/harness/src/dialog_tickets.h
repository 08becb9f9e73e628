// The dialog's own settings written into its tickets, checked against what
// the PPD offers.
#ifndef PANE_HARNESS_DIALOG_TICKETS_H
#define PANE_HARNESS_DIALOG_TICKETS_H

#include <pane_harness/print_dialog.h>

namespace pane_harness {

class PPDOffer;

// The keywords that applyDialogSettings checks in the PPD.
std::vector<std::string> dialogKeywords(const DialogSetup& setup);
// Throws HarnessError(BadInput) for a choice the PPD does not offer.
void checkDialogSettings(const DialogSetup& setup, const PPDOffer& offer);
void writeInstalledOptions(PMTicketRef printerInfo, const DialogSetup& setup);
void loadSettingsFile(PMTicketRef printSettings, const DialogSetup& setup);
void writeDialogSettings(PMTicketRef printSettings, PMTicketRef paperInfo,
                         const DialogSetup& setup);

} // namespace pane_harness

#endif
