/*
 * Opens the PPD a printer-info ticket names; the session constructor delegates to the ticket one,
 * and the destructor closes only when ppd_ was set.
 */
#include "open_ppd.h"

#include <platform/toolbox.h>

namespace test_support {

OpenPPD::OpenPPD(const PrintSession& session) : OpenPPD(session.printerInfo()) {}

OpenPPD::OpenPPD(PMTicketRef printerInfo) {
    status_ = ppdOpenCompiledPPDFromTicket(printerInfo, &ppd_, &file_);
}

OpenPPD::~OpenPPD() {
    if (ppd_ != nullptr) ppdCloseCompiledPPDFromTicket(ppd_, &file_);
}

SInt16 OpenPPD::mainIndex(const std::string& keyword) const {
    Str255 pascal;
    c2pstrcpy(pascal, keyword.c_str());
    return ppdGetMainIndex(ppd_, pascal);
}

} // namespace test_support
