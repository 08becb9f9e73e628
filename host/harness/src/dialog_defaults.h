// The dialog's own settings made whole: paper, two-sided mode, collation
// and paper feed always hold a value in the tickets, as a real dialog's
// do, so that the panes' rules on them always apply.
#ifndef PANE_HARNESS_DIALOG_DEFAULTS_H
#define PANE_HARNESS_DIALOG_DEFAULTS_H

#include <pane_harness/print_dialog.h>

#include <string>
#include <vector>

namespace pane_harness {

class PPDOffer;

// What was given on the command line (or by the page) before the PPD
// spelled it: the sources of the settings depend on it.
struct GivenDialogSettings {
    bool paper = false; // --paper or --scale-to-paper
    bool duplex = false;
    bool collate = false;
    bool feed = false;
};

// Fills in every dialog setting the tickets lack, or hold in a form the
// panes cannot read, with what a print server assumes for a job that names
// none: the PPD's *DefaultPageSize, *DefaultDuplex, *DefaultCollate and
// *DefaultManualFeed / *DefaultInputSlot. A default paper goes into the
// paper-info ticket alone, so that a saved paper the PPD lacks stays in the
// settings. A saved paper feed the PPD does not offer is replaced too, and
// added to changes. Returns each setting with its source; throws
// HarnessError(PaneFailed) when a ticket refuses a value.
std::vector<DialogSetting> completeDialogSettings(PMTicketRef printSettings, PMTicketRef paperInfo,
                                                  const PPDOffer& offer,
                                                  const GivenDialogSettings& given, bool paperSaved,
                                                  std::vector<SettingChange>& changes);

// The Duplex option of the PPD that a duplex mode stands for: the two
// two-sided options by their standard names, and for one-sided printing
// the PPD's own spelling of it (None, No, False, Off, Simplex); "" when the
// PPD has none.
std::string duplexOptionFor(const PPDOffer& offer, SInt32 mode);

} // namespace pane_harness

#endif
