// The PPD's words for a command line, read as the dialog reads the PPD.
#include <pane_harness/ppd_words.h>

#include <pane_harness/print_dialog.h>

#include "cf_text.h"
#include "ppd_offer.h"

#include <platform/print_session.h>

#include <algorithm>

namespace pane_harness {
namespace {

// A print session of its own, for the one ticket that names the PPD.
class BareSession {
  public:
    // The session has to exist before the ticket, which is created in it. Either failure ends in
    // the same error.
    BareSession() {
        if (PMCreateSession(&session_) != noErr ||
            PXSessionCreateTicket(session_, kPMPrinterInfoTicketType, &printerInfo_) != noErr)
            throw HarnessError(Outcome::PaneFailed, "cannot build a print session");
    }
    ~BareSession() {
        if (session_ != nullptr) PMRelease(session_);
    }
    // The destructor releases the session, so a copy would release it a second time.
    BareSession(const BareSession&) = delete;
    BareSession& operator=(const BareSession&) = delete;
    PMTicketRef printerInfo() const { return printerInfo_; }

  private:
    PMPrintSession session_ = nullptr;
    PMTicketRef printerInfo_ = kPMNoTicket;
};

} // namespace

std::vector<std::string> ppdWords(const std::string& ppdPath, PPDWords which) {
    BareSession session;
    px::CFHolder<CFStringRef> path(makeString(ppdPath));
    // PPDOffer finds the PPD through this ticket entry, so the path must be set before it is
    // built.
    PMTicketSetCFString(session.printerInfo(), kPXPrinterInfoPPDPathKey, path.get());
    const PPDOffer ppd(session.printerInfo(), ppdPath);
    std::vector<std::string> words;
    if (which == PPDWords::Papers) {
        // A PPD without PageSize gives an empty list, not an error.
        for (const PPDOption& option : ppd.options("PageSize"))
            words.push_back(option.keyword);
        return words;
    }
    const std::vector<std::string>& units = ppd.installable();
    for (const std::string& keyword : ppd.keywords()) {
        const bool unit = std::find(units.begin(), units.end(), keyword) != units.end();
        // For Equipment only installable units pass. Otherwise units are skipped, and so are
        // keywords with a dialog option of their own: Duplex is left out because --duplex sets it.
        if (which == PPDWords::Equipment ? !unit : unit || dialogOptionFor(keyword) != nullptr)
            continue;
        // Gives "Keyword=Option", the form that chooseKeyword's messages show after -o; papers
        // above are bare option names.
        for (const PPDOption& option : ppd.options(keyword))
            words.push_back(keyword + "=" + option.keyword);
    }
    return words;
}

} // namespace pane_harness
