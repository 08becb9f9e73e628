// The tickets of a print session, which the dialog stores in the session's
// data as numbers. Every subsystem that needs a ticket gets it here, so this
// file depends on nothing of the panes.
#include <pde/session_tickets.h>
#include <platform/invariant.h>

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

OSStatus Common_OpenSessionPPD(PMPrintSession session, PDESessionPPD* opened) {
    *opened = PDESessionPPD{kPMNoTicket, nullptr, {}};
    OSStatus status =
        Common_GetTicketFromSession(session, kPDE_PMPrinterInfoRef, &opened->printerInfo);
    if (status != noErr) return status;
    status = ppdOpenCompiledPPDFromTicket(opened->printerInfo, &opened->ppd, &opened->file);
    R4400_INVARIANT(status == noErr || opened->ppd == nullptr,
                    "a PPD that failed to open leaves nothing open");
    return status;
}

OSStatus Common_CloseSessionPPD(PDESessionPPD* opened) {
    if (opened->ppd == nullptr) return noErr;
    const OSStatus status = ppdCloseCompiledPPDFromTicket(opened->ppd, &opened->file);
    opened->ppd = nullptr;
    return status;
}
