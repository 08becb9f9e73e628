// The print session's tickets, as the panes look them up by name.
#ifndef PDE_SESSION_TICKETS_H
#define PDE_SESSION_TICKETS_H

#include <pde/context.h>

PLATFORM_EXTERN_C_BEGIN

// Stores in *ticket the session's ticket of that name (kPDE_PMPrinterInfoRef,
// kPDE_PMPrintSettingsRef, kPDE_PMPageFormatRef); noErr, or
// kPDEErrNotSupported when the session holds no such ticket (*ticket is then
// left alone).
OSStatus Common_GetTicketFromSession(PMPrintSession session, CFStringRef name, PMTicketRef* ticket);

// The session's compiled PPD, as Common_OpenSessionPPD opened it.
typedef struct {
    PMTicketRef printerInfo; // the ticket that names the PPD; not owned
    PPDContextViel* ppd;     // null while nothing is open
    PPDFileRecord file;
} PDESessionPPD;

// Opens the PPD that the session's printer-info ticket names. noErr and
// opened->ppd open, to be closed with Common_CloseSessionPPD;
// kPDEErrNotSupported when the session holds no printer-info ticket, else
// the library's failure to open the PPD. On failure nothing is open:
// opened->ppd is null and there is nothing to close (opened->printerInfo is
// the ticket when one was found).
OSStatus Common_OpenSessionPPD(PMPrintSession session, PDESessionPPD* opened);
// Closes what Common_OpenSessionPPD opened and leaves opened->ppd null;
// noErr when nothing was open, else the library's status of closing it.
OSStatus Common_CloseSessionPPD(PDESessionPPD* opened);

PLATFORM_EXTERN_C_END

#endif
