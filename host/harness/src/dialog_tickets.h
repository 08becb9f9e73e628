// The dialog's own settings written into its tickets, checked against what
// the PPD offers.
#ifndef PANE_HARNESS_DIALOG_TICKETS_H
#define PANE_HARNESS_DIALOG_TICKETS_H

#include <pane_harness/print_dialog.h>

#include <optional>

namespace pane_harness {

class PPDOffer;

// The dialog's own settings with every keyword, option and paper as the
// PPD spells them (names are read as keywords or translations, in any case
// where that is unambiguous). Throws HarnessError(BadInput), naming the
// setting and what the PPD offers (keywords and names), for a choice the
// PPD does not offer.
DialogSetup resolveDialogSettings(const DialogSetup& setup, const PPDOffer& offer);
// Writes the installed equipment into the printer-info ticket; throws
// HarnessError(PaneFailed) when the ticket refuses it.
void writeInstalledOptions(PMTicketRef printerInfo, const DialogSetup& setup);
// Reads the settings file, when there is one, into the print settings;
// throws HarnessError(BadInput) naming the file for one that cannot be read.
void loadSettingsFile(PMTicketRef printSettings, const DialogSetup& setup);
// The page setup's paper that the settings file saved, taken into
// setup.paper as the PPD spells it when no paper was given. A saved paper
// the PPD does not offer stays in the settings, and is returned as a
// change; so is nothing else.
std::optional<SettingChange> restoreSavedPaper(PMTicketRef printSettings, const PPDOffer& offer,
                                               DialogSetup& setup);
// Writes collation, duplex, feed, scaling and paper into the tickets, over
// what the settings file said, and the paper into the print settings too,
// so that it is saved with them; throws HarnessError(PaneFailed) when a
// ticket refuses a value.
void writeDialogSettings(PMTicketRef printSettings, PMTicketRef paperInfo,
                         const DialogSetup& setup);
// The dialog's keys of the print settings that the panes cannot read as
// they stand (a value of the wrong type, a duplex mode out of range, a paper
// feed without its slot): each is kept, and reported so.
std::vector<SettingChange> unreadableDialogKeys(PMTicketRef printSettings);

} // namespace pane_harness

#endif
