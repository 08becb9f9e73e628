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
// printing and collation when set, its paper feed when set, in the print
// system's own names (media, sides, collate, InputSlot or ManualFeed); then
// every PPD choice of the ticket that is not the PPD's default, by keyword.
// The PageSize option of the paper in effect as the tickets give it (the
// paper pages are scaled to, else the page format's), found as the panes
// find it: by translation (the last of several), then by option keyword,
// else the PPD's default; "" when the PPD has no PageSize.
std::string paperOptionInEffect(const PPDOffer& offer, PMTicketRef printSettings,
                                PMTicketRef pageFormat);

std::vector<std::string> lpOptions(const PPDOffer& offer,
                                   const std::map<std::string, std::string>& ppdChoices,
                                   PMTicketRef printSettings, PMTicketRef pageFormat);

} // namespace pane_harness

#endif
