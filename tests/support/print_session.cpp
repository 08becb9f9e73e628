/*
 * Assembles a session from tickets: each is created for the session, then attached to it, except
 * the paper info, which goes inside the page format. The strings and dictionaries put into tickets
 * are held by Owned only until the call that stores them returns. Later calls change the same
 * tickets through the references kept here.
 */
#include "print_session.h"

#include "cf_refs.h"

#include <gtest/gtest.h>

namespace test_support {

PrintSession::PrintSession(const SessionSetup& setup) {
    EXPECT_EQ(PMCreateSession(&session_), 0);
    // Without a path this block is skipped and printerInfo_ stays kPMNoTicket.
    if (setup.ppdPath) {
        PXSessionCreateTicket(session_, kPMPrinterInfoTicketType, &printerInfo_);
        Owned<CFStringRef> path(makeUTF8(*setup.ppdPath));
        PMTicketSetCFString(printerInfo_, kPXPrinterInfoPPDPathKey, path.get());
        PXSessionSetTicket(session_, kPDE_PMPrinterInfoRef, printerInfo_);
    }
    PXSessionCreateTicket(session_, kPMPrintSettingsTicketType, &printSettings_);
    PXSessionSetTicket(session_, kPDE_PMPrintSettingsRef, printSettings_);
    PXSessionCreateTicket(session_, kPMPageFormatTicketType, &pageFormat_);
    PXSessionSetTicket(session_, kPDE_PMPageFormatRef, pageFormat_);
    PXSessionCreateTicket(session_, kPMPaperInfoTicketType, &paperInfo_);
    if (!setup.ppdPaperName.empty()) setString(paperInfo_, kPMPPDPaperNameKey, setup.ppdPaperName);
    PMTicketSetTicket(pageFormat_, paperInfo_, 0);
}

// Only the session is released: the ticket references are not released one by one, so they must
// not be used after this.
PrintSession::~PrintSession() {
    if (session_) PMRelease(session_);
}

void PrintSession::setString(PMTicketRef ticket, CFStringRef key, const std::string& value) const {
    Owned<CFStringRef> text(makeUTF8(value));
    PMTicketSetCFString(ticket, key, text.get());
}

// Needs a session set up with a PPD path, since it writes to the printer-info ticket. The
// dictionary is built anew on each call, so a keyword left out is no longer installed.
void PrintSession::setInstalled(const std::map<std::string, std::string>& equipment) const {
    Owned<CFMutableDictionaryRef> options(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    for (const auto& [keyword, option] : equipment) {
        Owned<CFStringRef> k(makeUTF8(keyword));
        Owned<CFStringRef> v(makeUTF8(option));
        CFDictionarySetValue(options.get(), k.get(), v.get());
    }
    PMTicketSetItem(printerInfo_, kPXPrinterInfoInstalledOptionsKey, options.get());
}

// The result is borrowed, so the caller must not release it.
CFMutableDictionaryRef PrintSession::ppdDict() const {
    CFMutableDictionaryRef dict = nullptr;
    EXPECT_EQ(PMTicketGetPPDDict(printSettings_, 0, 0, &dict), 0);
    return dict;
}

} // namespace test_support
