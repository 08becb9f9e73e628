// The tickets of every print session, found by their 32-bit handles.
// Internal to the platform library. Like the dialog that uses them, sessions
// and tickets live on one thread.
#ifndef PLATFORM_PRINTCORE_TICKET_TABLE_H
#define PLATFORM_PRINTCORE_TICKET_TABLE_H

#include <platform/print_session.h>

#include <memory>
#include <vector>

namespace px::print {

struct Ticket {
    PMTicketRef handle = kPMNoTicket;
    PMPrintSession session = nullptr;
    CFStringRef type = nullptr;
    CFMutableDictionaryRef items = nullptr;
    // Sub-tickets of every type, in the order they were added.
    std::vector<PMTicketRef> subTickets;
    PMTicketRef parent = kPMNoTicket;
    // Made on first request: most tickets never have one.
    CFMutableDictionaryRef ppdDict = nullptr;
    // What the PPD library keeps with a printer-info ticket (the compiled
    // PPD its opens share), released with the ticket.
    std::shared_ptr<const void> compiledPpd;

    Ticket(PMPrintSession owner, CFStringRef ticketType);
    ~Ticket();
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

    CFMutableDictionaryRef ensurePPDDict();
};

// A new ticket owned by session; kPMNoTicket when the table is full.
PMTicketRef createTicket(PMPrintSession session, CFStringRef type);
// The live ticket of a handle, or nullptr for a stale or unknown one.
Ticket* findTicket(PMTicketRef handle);
void destroyTicket(PMTicketRef handle);

} // namespace px::print

#endif
