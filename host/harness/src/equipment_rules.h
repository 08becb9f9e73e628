// The installed equipment held against the PPD's rules among its units:
// units that the PPD says cannot be installed together are refused before
// any pane sees them.
#ifndef PANE_HARNESS_EQUIPMENT_RULES_H
#define PANE_HARNESS_EQUIPMENT_RULES_H

#include <pane_harness/print_dialog.h>

#include <map>
#include <optional>
#include <string>

namespace pane_harness {

class PPDOffer;

// The equipment of setup.installed (resolved, already in the printer-info
// ticket), each unit not named there at the PPD's default. Throws
// HarnessError(BadInput) for the first rule by which a unit rules out
// another's option where the user named either of the two, naming both
// options, the rule as the PPD writes it and its file and line. A PPD that
// does not open is left to the dialog's own open to report.
void checkEquipmentRules(PMTicketRef printerInfo, const DialogSetup& setup, const PPDOffer& offer);

// The dialog's own settings held against the PPD's rules among them and
// the installed equipment (given, else the PPD's default): a rule that
// both sides of hold, where the user gave either side, is refused as a
// choice would be: HarnessError(Refused) naming both settings, the rule as
// the PPD writes it and its file and line. A rule without an option on a
// side holds for any option but None, False and Off, as print servers read it.
void checkDialogRules(PMTicketRef printerInfo, const DialogSetup& setup,
                      const std::vector<DialogSetting>& settings, const PPDOffer& offer);

} // namespace pane_harness

#endif
