// lp's words for the dialog's own settings, read back: the words that
// print --lp writes for the paper, two-sided mode, collation and feed
// (media, sides, collate, InputSlot, ManualFeed), and the PPD keywords
// behind them (PageSize, PageRegion, Duplex, Collate), in the spelling and
// case rules of the print system: names in any case.
#ifndef PANE_HARNESS_LP_WORDS_H
#define PANE_HARNESS_LP_WORDS_H

#include <pane_harness/print_dialog.h>

#include <string>

namespace pane_harness {

// Takes NAME=VALUE into the setup when NAME is one of those words, and
// says whether it was. A media list ("A4,Tray1") names the paper first and
// may name the feed after it. Throws HarnessError(BadInput) for a value the
// word does not take, or one that contradicts what the setup already holds
// (--paper A3 with media=A4), and then leaves the setup as it was.
bool takeLpWord(DialogSetup& setup, const std::string& name, const std::string& value);

} // namespace pane_harness

#endif
