// Print sessions: named data and the tickets they own.
#include "printcore/ticket_table.h"

#include <memory>
#include <new>
#include <unordered_map>

namespace {

// Keeps the process-wide map from session numbers to sessions, and implements the session calls
// over it. A PMPrintSession is such a number cast to a pointer type, so it must never be
// dereferenced; the calls that take one look it up first and return kPMInvalidPMPrintSession when
// it is not in the map. The tickets themselves live in the ticket table: a session lists the
// handles made for it, and releasing the session destroys them.
struct Session {
    CFMutableDictionaryRef data = nullptr;
    // Handles rather than pointers; PXSessionCreateTicket adds them and PMRelease destroys them.
    std::vector<PMTicketRef> tickets;
};

// A session reference is a number, never an address: a released session's
// reference must not come back to life when malloc reuses its memory, so
// numbers are not reused and each use is looked up here.
struct SessionTable {
    // Incremented before use, so the first session is 0x5E5510000001 and a null reference matches
    // no session.
    uintptr_t lastID = 0x5E5510000000;
    std::unordered_map<uintptr_t, std::unique_ptr<Session>> sessions;
};

SessionTable& sessionTable() {
    static auto* table = new SessionTable;
    return *table;
}

// The pointer holds until the session is released: the map owns each Session through a unique_ptr,
// so a rehash does not move it.
Session* find(PMPrintSession session) {
    auto& sessions = sessionTable().sessions;
    auto found = sessions.find(reinterpret_cast<uintptr_t>(session));
    return found == sessions.end() ? nullptr : found->second.get();
}

bool isString(CFTypeRef cf) {
    return cf && CFGetTypeID(cf) == CFStringGetTypeID();
}

} // namespace

extern "C" {

OSStatus PMCreateSession(PMPrintSession* session) try {
    if (!session) return kPMInvalidParameter;
    *session = nullptr;
    auto created = std::make_unique<Session>();
    created->data = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    if (!created->data) return memFullErr;
    SessionTable& table = sessionTable();
    uintptr_t id = ++table.lastID;
    table.sessions.emplace(id, std::move(created));
    *session = reinterpret_cast<PMPrintSession>(id);
    return kPMNoError;
} catch (...) {
    return memFullErr;
}

OSStatus PMRelease(PMPrintSession session) try {
    auto& sessions = sessionTable().sessions;
    auto found = sessions.find(reinterpret_cast<uintptr_t>(session));
    if (found == sessions.end()) return kPMInvalidPMPrintSession;
    // Ownership moves out before the erase, because the handles and the data are still needed
    // below.
    std::unique_ptr<Session> released = std::move(found->second);
    sessions.erase(found);
    for (PMTicketRef ticket : released->tickets)
        px::print::destroyTicket(ticket);
    // Session has no destructor that would release the dictionary.
    CFRelease(released->data);
    return kPMNoError;
} catch (...) {
    return memFullErr;
}

OSStatus PMSessionGetDataFromSession(PMPrintSession session, CFStringRef key, CFTypeRef* data) try {
    Session* self = find(session);
    if (!self) return kPMInvalidPMPrintSession;
    if (!isString(key) || !data) return kPMInvalidParameter;
    // A borrowed reference: the caller must retain it to keep it after the entry is replaced or
    // removed, or the session released.
    CFTypeRef value = CFDictionaryGetValue(self->data, key);
    if (!value) return kPMKeyNotFound;
    *data = value;
    return kPMNoError;
} catch (...) {
    return memFullErr;
}

OSStatus PMSessionSetDataInSession(PMPrintSession session, CFStringRef key, CFTypeRef data) try {
    Session* self = find(session);
    if (!self) return kPMInvalidPMPrintSession;
    if (!isString(key) || !data) return kPMInvalidParameter;
    CFDictionarySetValue(self->data, key, data);
    return kPMNoError;
} catch (...) {
    return memFullErr;
}

OSStatus PMSessionRemoveDataFromSession(PMPrintSession session, CFStringRef key) try {
    Session* self = find(session);
    if (!self) return kPMInvalidPMPrintSession;
    if (!isString(key)) return kPMInvalidParameter;
    if (!CFDictionaryContainsKey(self->data, key)) return kPMKeyNotFound;
    CFDictionaryRemoveValue(self->data, key);
    return kPMNoError;
} catch (...) {
    return memFullErr;
}

OSStatus PXSessionCreateTicket(PMPrintSession session, CFStringRef ticketType,
                               PMTicketRef* ticket) try {
    Session* self = find(session);
    if (!self) return kPMInvalidPMPrintSession;
    if (!isString(ticketType) || !ticket) return kPMInvalidParameter;
    *ticket = kPMNoTicket;
    PMTicketRef created = px::print::createTicket(session, ticketType);
    if (created == kPMNoTicket) return memFullErr;
    self->tickets.push_back(created);
    *ticket = created;
    return kPMNoError;
} catch (...) {
    return memFullErr;
}

OSStatus PXSessionSetTicket(PMPrintSession session, CFStringRef name, PMTicketRef ticket) try {
    Session* self = find(session);
    if (!self) return kPMInvalidPMPrintSession;
    px::print::Ticket* found = px::print::findTicket(ticket);
    // Another session's ticket is refused: it would die with that session and leave a stale handle
    // in this one's data.
    if (!found || found->session != session) return kPMInvalidTicket;
    // The dialog reads the handle back as a signed 32-bit number.
    SInt32 value = static_cast<SInt32>(ticket);
    // Only the bits matter: handle 0x80000001 is stored as -2147483647 and converts back
    // unchanged.
    CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value);
    OSStatus status = PMSessionSetDataInSession(session, name, number);
    // The dictionary holds its own reference by now.
    CFRelease(number);
    return status;
} catch (...) {
    return memFullErr;
}

} // extern "C"
