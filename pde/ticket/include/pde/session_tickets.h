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

PLATFORM_EXTERN_C_END

#endif
