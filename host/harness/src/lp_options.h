// A printed job as the print system's lp command takes it.
#ifndef PANE_HARNESS_LP_OPTIONS_H
#define PANE_HARNESS_LP_OPTIONS_H

#include <platform/print_session.h>

#include <map>
#include <string>
#include <vector>

namespace pane_harness {

class PPDOffer;

// "-o", "NAME=VALUE" pairs: the dialog's paper in effect, its two-sided
// printing and collation, its paper feed, in the print system's own names
// (media, sides, collate, InputSlot or ManualFeed); then the PPD choices of
// the ticket, by keyword.
// The PageSize option of the paper in effect as the tickets give it (the
// paper pages are scaled to, else the page format's), found as the panes
// find it: by translation (the last of several), then by option keyword,
// else the PPD's default; "" when the PPD has no PageSize.
std::string paperOptionInEffect(const PPDOffer& offer, PMTicketRef printSettings,
                                PMTicketRef pageFormat);

// The job as lp options. Complete, every PPD choice of the ticket is
// written, and a one-sided Duplex option that the print system's "sides"
// does not name (any but None, Off, False) is written as the PPD's choice
// too: the words then print the same job on a queue whatever its defaults.
// Otherwise only the PPD choices that differ from the PPD's defaults.
std::vector<std::string> lpOptions(const PPDOffer& offer,
                                   const std::map<std::string, std::string>& ppdChoices,
                                   PMTicketRef printSettings, PMTicketRef pageFormat,
                                   bool complete = true);

} // namespace pane_harness

#endif
