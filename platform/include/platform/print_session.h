/* Print sessions and tickets.
 *
 * A print session holds named data (the dialog keeps its tickets there, each
 * as a CFNumber holding the ticket handle). A ticket is a keyed map of
 * property-list values, with nested tickets under a ticket-type key and a
 * mutable PPD dictionary (main keyword -> option keyword).
 *
 * PMTicketRef is a 32-bit handle, checked at every use: a handle whose ticket
 * or session is gone is an error status, never a crash. Tickets belong to the
 * session that created them and die with it. Nothing a Get call returns is
 * retained for the caller.
 *
 * Unless said otherwise, a call answers kPMInvalidPMPrintSession for a
 * session that is gone, kPMInvalidTicket for a stale or unknown ticket,
 * kPMInvalidKey for a key that is not a string, kPMInvalidParameter for a
 * missing out pointer, and memFullErr when memory runs out. */
#ifndef PLATFORM_PRINT_SESSION_H
#define PLATFORM_PRINT_SESSION_H

#include <platform/core_objects.h>

PLATFORM_EXTERN_C_BEGIN

typedef struct OpaquePMPrintSession* PMPrintSession;
typedef UInt32 PMTicketRef;
#define kPMNoTicket ((PMTicketRef)0)

enum {
    kPMNoError = 0,
    kPMGeneralError = -30870,
    kPMInvalidParameter = paramErr,
    kPMOutOfScope = -30871,
    kPMInvalidTicket = -30776,
    kPMInvalidKey = -30777,
    kPMInvalidValue = -30778,
    kPMItemIsLocked = -30779,
    kPMKeyNotFound = -9589,
    kPMKeyNotUnique = -9590,
    kPMInvalidPMPrintSession = -30879,
    kPMWrongTicketType = -30892
};

/* Duplex modes stored under kPMDuplexingKey. */
enum { kPMDuplexNone = 1, kPMDuplexNoTumble = 2, kPMDuplexTumble = 3, kPMSimplexTumble = 4 };

/* Session data names under which the dialog keeps its tickets. */
#define kPDE_PMPrinterInfoRef CFSTR("PMPrinterInfoTicket")
#define kPDE_PMPrintSettingsRef CFSTR("PMPrintSettingsTicket")
#define kPDE_PMPageFormatRef CFSTR("PMPageFormatTicket")

/* Ticket types. */
#define kPMPrinterInfoTicketType CFSTR("com.apple.print.PrinterInfoTicket")
#define kPMPrintSettingsTicketType CFSTR("com.apple.print.PrintSettingsTicket")
#define kPMPageFormatTicketType CFSTR("com.apple.print.PageFormatTicket")
#define kPMPaperInfoTicketType CFSTR("com.apple.print.PaperInfoTicket")

/* Keys the panes read. */
#define kPMCopyCollateKey CFSTR("com.apple.print.PrintSettings.PMCopyCollate")
#define kPMDuplexingKey CFSTR("com.apple.print.PrintSettings.PMDuplexing")
#define kPMPrimaryPaperFeedKey CFSTR("com.apple.print.PrintSettings.PMPrimaryPaperFeed")
#define kPMPageToPaperMappingTypeKey CFSTR("com.apple.print.PageToPaperMappingType")
#define kPMPageToPaperMappingMediaNameKey CFSTR("com.apple.print.PageToPaperMappingMediaName")
#define kPMPPDPaperNameKey CFSTR("com.apple.print.PaperInfo.ppd.PMPaperName")
#define kPMPaperNameKey CFSTR("com.apple.print.PaperInfo.PMPaperName")

/* Keys of the printer-info ticket that the PPD library reads: the PPD file's
 * path (a string) and the installed equipment (a dictionary of
 * InstallableOptions keyword -> option keyword). */
#define kPXPrinterInfoPPDPathKey CFSTR("com.r4400.PrinterInfo.PPDPath")
#define kPXPrinterInfoInstalledOptionsKey CFSTR("com.r4400.PrinterInfo.InstalledOptions")

/* Key under which the PPD dictionary appears in a saved print-settings file. */
#define kPXPPDDictKey CFSTR("com.r4400.PrintSettings.PPDDict")

/* ---- What the panes call ---------------------------------------------- */

/* The session's data under key, borrowed; kPMKeyNotFound when there is
 * none, kPMInvalidParameter for a key that is not a string. */
PLATFORM_API OSStatus PMSessionGetDataFromSession(PMPrintSession session, CFStringRef key,
                                                  CFTypeRef* data);
/* The ticket's PPD dictionary, made empty on first request, mutable and
 * borrowed. */
PLATFORM_API OSStatus PMTicketGetPPDDict(PMTicketRef ticket, UInt32 nodeIndex1, UInt32 nodeIndex2,
                                         CFMutableDictionaryRef* dict);
/* The typed Get calls answer kPMKeyNotFound when the key is absent and
 * kPMInvalidValue when the stored value has another type (the out value is
 * then left alone). */
/* The Boolean under key. */
PLATFORM_API OSStatus PMTicketGetBoolean(PMTicketRef ticket, UInt32 nodeIndex1, UInt32 nodeIndex2,
                                         CFStringRef key, Boolean* value);
/* The number under key; kPMInvalidValue also when it is no 32-bit integer. */
PLATFORM_API OSStatus PMTicketGetSInt32(PMTicketRef ticket, UInt32 nodeIndex1, UInt32 nodeIndex2,
                                        CFStringRef key, SInt32* value);
/* The array under key. */
PLATFORM_API OSStatus PMTicketGetCFArray(PMTicketRef ticket, UInt32 nodeIndex1, UInt32 nodeIndex2,
                                         CFStringRef key, CFArrayRef* value);
/* The number under key. */
PLATFORM_API OSStatus PMTicketGetCFNumber(PMTicketRef ticket, UInt32 nodeIndex1, UInt32 nodeIndex2,
                                          CFStringRef key, CFNumberRef* value);
/* The string under key. */
PLATFORM_API OSStatus PMTicketGetCFString(PMTicketRef ticket, UInt32 nodeIndex1, UInt32 nodeIndex2,
                                          CFStringRef key, CFStringRef* value);
/* Any value under key, of whatever type; kPMKeyNotFound when absent. */
PLATFORM_API OSStatus PMTicketGetItem(PMTicketRef ticket, UInt32 nodeIndex1, UInt32 nodeIndex2,
                                      CFStringRef key, CFTypeRef* value);
/* True when the ticket holds a value under key; false for a bad ticket or key. */
PLATFORM_API Boolean PMTicketContainsItem(PMTicketRef ticket, UInt32 nodeIndex1, UInt32 nodeIndex2,
                                          CFStringRef key);
/* The index-th sub-ticket of the given type (0 = the first); kPMKeyNotFound
 * past the last, kPMInvalidParameter for a type that is not a string. */
PLATFORM_API OSStatus PMTicketGetTicket(PMTicketRef ticket, CFStringRef ticketType, UInt32 index,
                                        PMTicketRef* subTicket);

/* ---- What the dialog (host) and tests call ----------------------------- */

/* A new session without data or tickets, in *session. */
PLATFORM_API OSStatus PMCreateSession(PMPrintSession* session);
/* Frees the session, its data and every ticket it created. */
PLATFORM_API OSStatus PMRelease(PMPrintSession session);
/* Keeps data (retained) under key, replacing what was there;
 * kPMInvalidParameter for a key that is not a string or no data. */
PLATFORM_API OSStatus PMSessionSetDataInSession(PMPrintSession session, CFStringRef key,
                                                CFTypeRef data);
/* Removes the data under key; kPMKeyNotFound when there is none,
 * kPMInvalidParameter for a key that is not a string. */
PLATFORM_API OSStatus PMSessionRemoveDataFromSession(PMPrintSession session, CFStringRef key);
/* A new empty ticket of the given type, owned by the session; memFullErr
 * also when 65535 tickets are alive. */
PLATFORM_API OSStatus PXSessionCreateTicket(PMPrintSession session, CFStringRef ticketType,
                                            PMTicketRef* ticket);
/* Stores the ticket in the session's data under name, as a 32-bit CFNumber. */
PLATFORM_API OSStatus PXSessionSetTicket(PMPrintSession session, CFStringRef name,
                                         PMTicketRef ticket);
/* The Set calls keep the value (retained) under key, replacing what was
 * there; kPMInvalidValue for a missing value or one of another type. */
/* Any value. */
PLATFORM_API OSStatus PMTicketSetItem(PMTicketRef ticket, CFStringRef key, CFTypeRef value);
/* Removes the value under key; kPMKeyNotFound when there is none. */
PLATFORM_API OSStatus PMTicketRemoveItem(PMTicketRef ticket, CFStringRef key);
/* kCFBooleanTrue or kCFBooleanFalse. */
PLATFORM_API OSStatus PMTicketSetBoolean(PMTicketRef ticket, CFStringRef key, Boolean value);
/* A 32-bit CFNumber. */
PLATFORM_API OSStatus PMTicketSetSInt32(PMTicketRef ticket, CFStringRef key, SInt32 value);
/* A string. */
PLATFORM_API OSStatus PMTicketSetCFString(PMTicketRef ticket, CFStringRef key, CFStringRef value);
/* An array. */
PLATFORM_API OSStatus PMTicketSetCFArray(PMTicketRef ticket, CFStringRef key, CFArrayRef value);
/* Appends sub as the next sub-ticket of its type (both of one session); when
 * index names an existing sub-ticket of that type, sub takes its place.
 * kPMInvalidParameter when sub already has a parent, belongs to another
 * session, or is the ticket itself or one of its ancestors. */
PLATFORM_API OSStatus PMTicketSetTicket(PMTicketRef ticket, PMTicketRef subTicket, UInt32 index);
/* The ticket's type, borrowed, in *ticketType. */
PLATFORM_API OSStatus PXTicketGetType(PMTicketRef ticket, CFStringRef* ticketType);
/* A copy of the ticket's top-level items (not the PPD dictionary). Caller releases. */
PLATFORM_API OSStatus PXTicketCopyItems(PMTicketRef ticket, CFDictionaryRef* items);

/* Saved print settings: an XML property list holding the print-settings
 * ticket's items and, under kPXPPDDictKey, its PPD dictionary. Writing goes
 * through a staged file (see PXStagedFileCreate). Reading checks the whole
 * file first: a file that is not well formed, or whose item values are not
 * strings, numbers, Booleans or arrays of those (the PPD dictionary:
 * strings only), is refused with *errorString naming the file and the
 * reason, and the ticket is left as it was. A file that passes is laid
 * over the ticket: its items and PPD choices replace those of the same
 * keys, others stay.
 * Statuses: fnfErr (no such file), kPMInvalidValue (damaged or wrong-typed
 * content), an errno value (writing failed), kPMInvalidTicket. Writing
 * refuses (kPMInvalidValue) a ticket holding values that reading would
 * refuse, so every saved file can be read back. The caller releases
 * *errorString. */
PLATFORM_API OSStatus PXTicketWriteToFile(PMTicketRef ticket, const char* path,
                                          CFStringRef* errorString);
/* The same into a staged file, for a caller that commits it only once the
 * rest of its work has gone well; statuses as above, with *errorString
 * naming the staged file's path. After a failure the staged file cannot be
 * committed. */
PLATFORM_API OSStatus PXTicketWriteToStagedFile(PMTicketRef ticket, PXStagedFileRef staged,
                                                CFStringRef* errorString);
/* Lays a saved file over the ticket, as said above; fnfErr when there is
 * no such file, kPMInvalidValue when it is refused. */
PLATFORM_API OSStatus PXTicketReadFromFile(PMTicketRef ticket, const char* path,
                                           CFStringRef* errorString);

PLATFORM_EXTERN_C_END

#endif
