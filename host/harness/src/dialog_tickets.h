// The dialog's own settings written into its tickets, checked against what
// the PPD offers.
#ifndef PANE_HARNESS_DIALOG_TICKETS_H
#define PANE_HARNESS_DIALOG_TICKETS_H

#include <pane_harness/print_dialog.h>

namespace pane_harness {

class PPDOffer;

// The PPD keywords the dialog's own settings are checked against: the
// paper, the feed and the keywords of the installed equipment.
std::vector<std::string> dialogKeywords(const DialogSetup& setup);
// Throws HarnessError(BadInput), naming the setting and what the PPD offers,
// for a choice the PPD does not offer.
void checkDialogSettings(const DialogSetup& setup, const PPDOffer& offer);
// Writes the installed equipment into the printer-info ticket; throws
// HarnessError(PaneFailed) when the ticket refuses it.
void writeInstalledOptions(PMTicketRef printerInfo, const DialogSetup& setup);
// Reads the settings file, when there is one, into the print settings;
// throws HarnessError(BadInput) naming the file for one that cannot be read.
void loadSettingsFile(PMTicketRef printSettings, const DialogSetup& setup);
// Writes collation, duplex, feed, scaling and paper into the tickets, over
// what the settings file said; throws HarnessError(PaneFailed) when a
// ticket refuses a value.
void writeDialogSettings(PMTicketRef printSettings, PMTicketRef paperInfo,
                         const DialogSetup& setup);

} // namespace pane_harness

#endif
