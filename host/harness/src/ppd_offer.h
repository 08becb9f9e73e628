// What the printer's PPD offers, read through the PPD library: the dialog
// checks its own settings against it before any pane sees them.
#ifndef PANE_HARNESS_PPD_OFFER_H
#define PANE_HARNESS_PPD_OFFER_H

#include <platform/ppd_library.h>

#include <map>
#include <string>
#include <vector>

namespace pane_harness {

struct PPDOption {
    std::string keyword;
    std::string translation;
};

// The options of the keywords asked for, read while the PPD is open.
class PPDOffer {
  public:
    // Opens the PPD named by the printer-info ticket; throws
    // HarnessError(BadInput) naming the file and the reason.
    PPDOffer(PMTicketRef printerInfo, const std::string& ppdPath,
             const std::vector<std::string>& keywords);

    bool has(const std::string& keyword) const { return options_.count(keyword) != 0; }
    const std::vector<PPDOption>& options(const std::string& keyword) const;
    // "A4, A3, Letter" (option keywords).
    std::string list(const std::string& keyword) const;

  private:
    std::map<std::string, std::vector<PPDOption>> options_;
};

} // namespace pane_harness

#endif
