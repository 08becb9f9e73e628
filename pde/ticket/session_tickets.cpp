// The tickets of a print session, which the dialog stores in the session's
// data as numbers. Every subsystem that needs a ticket gets it here, so this
// file depends on nothing of the panes.
#include <pde/session_tickets.h>

OSStatus Common_GetTicketFromSession(PMPrintSession session, CFStringRef name,
                                     PMTicketRef* ticket) {
    CFTypeRef data = nullptr;
    OSStatus status = PMSessionGetDataFromSession(session, name, &data);
    // Anything but a number is no ticket; the platform's own status is not
    // passed on.
    if (status != noErr || data == nullptr || CFGetTypeID(data) != CFNumberGetTypeID())
        return kPDEErrNotSupported;
    SInt32 value = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(data), kCFNumberSInt32Type, &value);
    *ticket = static_cast<PMTicketRef>(value);
    return noErr;
}
