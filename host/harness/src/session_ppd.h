// The compiled PPD that the dialog's printer-info ticket names, opened with
// the ticket's installed equipment, and closed when its holder ends: the
// one way the harness opens the session's PPD.
#ifndef PANE_HARNESS_SESSION_PPD_H
#define PANE_HARNESS_SESSION_PPD_H

#include <platform/ppd_library.h>

#include <string>

namespace pane_harness {

class SessionPPD {
  public:
    // Opens the PPD; status() tells how it went, get() is null when it failed.
    explicit SessionPPD(PMTicketRef printerInfo);
    ~SessionPPD();
    SessionPPD(const SessionPPD&) = delete;
    SessionPPD& operator=(const SessionPPD&) = delete;

    // The open context; nullptr when the open failed.
    PPDContextViel* get() const { return ppd_; }
    explicit operator bool() const { return ppd_ != nullptr; }
    // noErr, or the library's status for the failed open.
    OSStatus status() const { return status_; }
    // Why the open failed, naming ppdPath once: the library's own words when
    // it gave any, else the status's.
    std::string failure(const std::string& ppdPath) const;

  private:
    PPDContextViel* ppd_ = nullptr;
    PPDFileRecord file_{};
    OSStatus status_ = noErr;
};

} // namespace pane_harness

#endif
