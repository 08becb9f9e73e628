// Opening and closing the session's compiled PPD.
#include "session_ppd.h"

#include <pane_harness/print_dialog.h>

#include <platform/invariant.h>

namespace pane_harness {

SessionPPD::SessionPPD(PMTicketRef printerInfo)
    : status_(ppdOpenCompiledPPDFromTicket(printerInfo, &ppd_, &file_)) {
    // The library leaves the context null on every failure, so a failed
    // open holds nothing to close.
    R4400_INVARIANT(status_ == noErr || ppd_ == nullptr, "a failed open hands out no context");
    R4400_INVARIANT(status_ != noErr || ppd_ != nullptr, "a successful open hands out a context");
}

SessionPPD::~SessionPPD() {
    if (ppd_ != nullptr) ppdCloseCompiledPPDFromTicket(ppd_, &file_);
}

std::string SessionPPD::failure(const std::string& ppdPath) const {
    const char* why = PXPPDGetLastError();
    std::string reason = why != nullptr && *why != '\0' ? why : describeStatus(status_);
    if (reason.find(ppdPath) == std::string::npos) reason = ppdPath + ": " + reason;
    return reason;
}

} // namespace pane_harness
