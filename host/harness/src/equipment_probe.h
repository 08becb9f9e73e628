// What other equipment would allow: the PPD library asked, through a
// printer-info ticket of the dialog's own, whether an option is available
// with one installable keyword set otherwise.
#ifndef PANE_HARNESS_EQUIPMENT_PROBE_H
#define PANE_HARNESS_EQUIPMENT_PROBE_H

#include <platform/print_session.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace pane_harness {

class PPDOffer;

class EquipmentProbe {
  public:
    // The installed equipment as the dialog's printer has it, keyword to
    // option; the session must outlive the probe.
    EquipmentProbe(PMPrintSession session, std::string ppdPath,
                   std::map<std::string, std::string> installed);

    // "UNIT=OPTION" for each option of the installable keyword unit (other
    // than the one installed) with which keyword's option would be
    // available, the rest of the equipment as it is; none when none would
    // do, or the PPD cannot be asked.
    std::vector<std::string> liftingOptions(const PPDOffer& offer, const std::string& unit,
                                            const std::string& keyword, const std::string& option);

  private:
    // The options ("keyword\toption") available with the equipment given;
    // the PPD is opened once for each equipment asked about.
    using Available = std::set<std::string>;
    const Available* availableWith(const std::map<std::string, std::string>& installed);
    bool available(const std::map<std::string, std::string>& installed, const std::string& keyword,
                   const std::string& option);

    PMPrintSession session_;
    std::string ppdPath_;
    std::map<std::string, std::string> installed_;
    PMTicketRef ticket_ = kPMNoTicket;
    std::map<std::tuple<std::string, std::string, std::string>, std::vector<std::string>> known_;
    // Null for equipment with which the PPD cannot be opened.
    std::map<std::map<std::string, std::string>, std::unique_ptr<Available>> availableWith_;
};

} // namespace pane_harness

#endif
