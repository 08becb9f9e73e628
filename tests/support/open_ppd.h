// The PPD a session's printer-info ticket names, open as a pane opens it.
#ifndef TESTS_SUPPORT_OPEN_PPD_H
#define TESTS_SUPPORT_OPEN_PPD_H

#include "print_session.h"

#include <platform/ppd_library.h>

#include <string>

namespace test_support {

// Open for the life of the object; status() says whether it opened, and
// PXPPDGetLastError() why not.
class OpenPPD {
  public:
    explicit OpenPPD(const PrintSession& session);
    // The PPD that a printer-info ticket names.
    explicit OpenPPD(PMTicketRef printerInfo);
    ~OpenPPD();
    OpenPPD(const OpenPPD&) = delete;
    OpenPPD& operator=(const OpenPPD&) = delete;

    OSStatus status() const { return status_; }
    // nullptr when the PPD did not open.
    PPDContextViel* get() const { return ppd_; }
    // The keyword's main index; 0 when the PPD lacks it.
    SInt16 mainIndex(const std::string& keyword) const;

  private:
    PPDContextViel* ppd_ = nullptr;
    PPDFileRecord file_{};
    OSStatus status_ = 0;
};

} // namespace test_support

#endif
