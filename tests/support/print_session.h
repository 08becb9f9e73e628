// A print session as the dialog builds it for a pane: a printer-info ticket
// naming the PPD, print settings, and a page format holding one paper-info
// ticket.
#ifndef TESTS_SUPPORT_PRINT_SESSION_H
#define TESTS_SUPPORT_PRINT_SESSION_H

#include <platform/print_session.h>

#include <map>
#include <optional>
#include <string>

namespace test_support {

struct SessionSetup {
    // The PPD the printer-info ticket names; none: the session has no
    // printer-info ticket, as before the dialog knows the printer.
    std::optional<std::string> ppdPath;
    // The PPD paper the paper-info ticket names; empty: it names none.
    std::string ppdPaperName;
};

// Frees the session, and every ticket in it, at the end of its life.
class PrintSession {
  public:
    explicit PrintSession(const std::string& ppdPath) : PrintSession(SessionSetup{ppdPath, ""}) {}
    explicit PrintSession(const SessionSetup& setup);
    ~PrintSession();
    PrintSession(const PrintSession&) = delete;
    PrintSession& operator=(const PrintSession&) = delete;

    PMPrintSession session() const { return session_; }
    // kPMNoTicket when the setup named no PPD.
    PMTicketRef printerInfo() const { return printerInfo_; }
    PMTicketRef printSettings() const { return printSettings_; }
    PMTicketRef pageFormat() const { return pageFormat_; }
    PMTicketRef paperInfo() const { return paperInfo_; }

    void setString(PMTicketRef ticket, CFStringRef key, const std::string& value) const;
    // The printer's installed equipment, keyword to option, in place of any
    // given before.
    void setInstalled(const std::map<std::string, std::string>& equipment) const;
    // The print settings' PPD dictionary, owned by the ticket.
    CFMutableDictionaryRef ppdDict() const;

  private:
    PMPrintSession session_ = nullptr;
    PMTicketRef printerInfo_ = kPMNoTicket;
    PMTicketRef printSettings_ = kPMNoTicket;
    PMTicketRef pageFormat_ = kPMNoTicket;
    PMTicketRef paperInfo_ = kPMNoTicket;
};

} // namespace test_support

#endif
