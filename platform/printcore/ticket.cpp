// Reading and writing the items of a ticket, its sub-tickets and its PPD
// dictionary. Every call checks its handle first.
#include "printcore/ticket_table.h"

using px::print::findTicket;
using px::print::Ticket;

namespace {

// Implements the ticket calls over the handle lookup of the ticket table. The getters go through
// lookUp or lookUpTyped and the setters through store, so the status codes for a stale handle, a
// bad key or a wrong type are decided in one place. Getters hand out borrowed references that live
// only as long as the ticket keeps the value; setters leave the dictionary to retain what it is
// given. Sub-tickets are linked in both directions, by the parent's list and the child's parent
// handle, and PMTicketSetTicket changes both together.
bool isString(CFTypeRef cf) {
    return cf && CFGetTypeID(cf) == CFStringGetTypeID();
}

// The item under key, or the status that says why there is none.
OSStatus lookUp(PMTicketRef handle, CFStringRef key, CFTypeRef* value) {
    // The handle is tested before the key, so a stale handle with a bad key gives
    // kPMInvalidTicket.
    Ticket* ticket = findTicket(handle);
    if (!ticket) return kPMInvalidTicket;
    if (!isString(key)) return kPMInvalidKey;
    *value = CFDictionaryGetValue(ticket->items, key);
    return *value ? kPMNoError : kPMKeyNotFound;
}

// The item under key when it has the given type.
template <class Ref>
OSStatus lookUpTyped(PMTicketRef handle, CFStringRef key, CFTypeID type, Ref* out) {
    // Covers the callers that pass their own out pointer straight through; it comes before the
    // handle check.
    if (!out) return kPMInvalidParameter;
    CFTypeRef value = nullptr;
    OSStatus status = lookUp(handle, key, &value);
    if (status != kPMNoError) return status;
    // A value of another type is an error, not converted, and *out stays untouched.
    if (CFGetTypeID(value) != type) return kPMInvalidValue;
    *out = static_cast<Ref>(value);
    return kPMNoError;
}

// Adds or replaces the item. The value's type is not checked here, so the typed setters that take
// a caller's object do that themselves.
OSStatus store(PMTicketRef handle, CFStringRef key, CFTypeRef value) {
    Ticket* ticket = findTicket(handle);
    if (!ticket) return kPMInvalidTicket;
    if (!isString(key)) return kPMInvalidKey;
    if (!value) return kPMInvalidValue;
    CFDictionarySetValue(ticket->items, key, value);
    return kPMNoError;
}

// Climbs the parent links from ticket. With A above B above C, asking whether A is an ancestor of
// C visits C, B and A and gives true. The climb ends because PMTicketSetTicket uses this test to
// refuse any link that would close a loop.
bool isAncestorOrSelf(PMTicketRef candidate, PMTicketRef ticket) {
    for (PMTicketRef at = ticket; at != kPMNoTicket;) {
        if (at == candidate) return true;
        Ticket* t = findTicket(at);
        // A parent handle that has gone stale ends the climb like a missing parent.
        at = t ? t->parent : kPMNoTicket;
    }
    return false;
}

} // namespace

extern "C" {

// Hands out the ticket's own dictionary, made on first request, not a copy: what the caller writes
// into it changes the ticket, and the caller must not release it.
OSStatus PMTicketGetPPDDict(PMTicketRef handle, UInt32, UInt32, CFMutableDictionaryRef* dict) try {
    Ticket* ticket = findTicket(handle);
    if (!ticket) return kPMInvalidTicket;
    if (!dict) return kPMInvalidParameter;
    CFMutableDictionaryRef ppd = ticket->ensurePPDDict();
    if (!ppd) return memFullErr;
    *dict = ppd;
    return kPMNoError;
} catch (...) {
    return memFullErr;
}

OSStatus PMTicketGetBoolean(PMTicketRef ticket, UInt32, UInt32, CFStringRef key,
                            Boolean* value) try {
    // Checked here because lookUpTyped is given the address of a local and cannot see a null
    // value.
    if (!value) return kPMInvalidParameter;
    CFBooleanRef boolean = nullptr;
    OSStatus status = lookUpTyped(ticket, key, CFBooleanGetTypeID(), &boolean);
    if (status == kPMNoError) *value = CFBooleanGetValue(boolean);
    return status;
} catch (...) {
    return memFullErr;
}

OSStatus PMTicketGetSInt32(PMTicketRef ticket, UInt32, UInt32, CFStringRef key, SInt32* value) try {
    if (!value) return kPMInvalidParameter;
    CFNumberRef number = nullptr;
    // A Boolean stored under the key gives kPMInvalidValue, not 0 or 1.
    OSStatus status = lookUpTyped(ticket, key, CFNumberGetTypeID(), &number);
    if (status != kPMNoError) return status;
    SInt32 result;
    // A number that is not a 32-bit integer is not a valid value for this call.
    if (!CFNumberGetValue(number, kCFNumberSInt32Type, &result)) return kPMInvalidValue;
    *value = result;
    return kPMNoError;
} catch (...) {
    return memFullErr;
}

OSStatus PMTicketGetCFArray(PMTicketRef ticket, UInt32, UInt32, CFStringRef key,
                            CFArrayRef* value) try {
    return lookUpTyped(ticket, key, CFArrayGetTypeID(), value);
} catch (...) {
    return memFullErr;
}

OSStatus PMTicketGetCFNumber(PMTicketRef ticket, UInt32, UInt32, CFStringRef key,
                             CFNumberRef* value) try {
    return lookUpTyped(ticket, key, CFNumberGetTypeID(), value);
} catch (...) {
    return memFullErr;
}

OSStatus PMTicketGetCFString(PMTicketRef ticket, UInt32, UInt32, CFStringRef key,
                             CFStringRef* value) try {
    return lookUpTyped(ticket, key, CFStringGetTypeID(), value);
} catch (...) {
    return memFullErr;
}

// Returns the item whatever its type, so the caller has to check the type before casting.
OSStatus PMTicketGetItem(PMTicketRef ticket, UInt32, UInt32, CFStringRef key,
                         CFTypeRef* value) try {
    if (!value) return kPMInvalidParameter;
    CFTypeRef found = nullptr;
    OSStatus status = lookUp(ticket, key, &found);
    if (status == kPMNoError) *value = found;
    return status;
} catch (...) {
    return memFullErr;
}

// False also covers a stale handle and a key that is not a string, so it does not prove that the
// ticket exists.
Boolean PMTicketContainsItem(PMTicketRef ticket, UInt32, UInt32, CFStringRef key) try {
    CFTypeRef found = nullptr;
    return lookUp(ticket, key, &found) == kPMNoError;
} catch (...) {
    return false;
}

// The index counts from zero among the sub-tickets of the given type only. If the types in order
// are X, Y, X, index 1 of X finds the third sub-ticket.
OSStatus PMTicketGetTicket(PMTicketRef handle, CFStringRef ticketType, UInt32 index,
                           PMTicketRef* subTicket) try {
    Ticket* ticket = findTicket(handle);
    if (!ticket) return kPMInvalidTicket;
    if (!isString(ticketType) || !subTicket) return kPMInvalidParameter;
    UInt32 seen = 0;
    for (PMTicketRef sub : ticket->subTickets) {
        Ticket* child = findTicket(sub);
        // Stale handles may still be in the list; they are passed over without being counted.
        if (!child || !CFEqual(child->type, ticketType)) continue;
        if (seen++ == index) {
            *subTicket = sub;
            return kPMNoError;
        }
    }
    return kPMKeyNotFound;
} catch (...) {
    return memFullErr;
}

OSStatus PMTicketSetItem(PMTicketRef ticket, CFStringRef key, CFTypeRef value) try {
    return store(ticket, key, value);
} catch (...) {
    return memFullErr;
}

OSStatus PMTicketRemoveItem(PMTicketRef handle, CFStringRef key) try {
    Ticket* ticket = findTicket(handle);
    if (!ticket) return kPMInvalidTicket;
    if (!isString(key)) return kPMInvalidKey;
    if (!CFDictionaryContainsKey(ticket->items, key)) return kPMKeyNotFound;
    CFDictionaryRemoveValue(ticket->items, key);
    return kPMNoError;
} catch (...) {
    return memFullErr;
}

OSStatus PMTicketSetBoolean(PMTicketRef ticket, CFStringRef key, Boolean value) try {
    return store(ticket, key, value ? kCFBooleanTrue : kCFBooleanFalse);
} catch (...) {
    return memFullErr;
}

OSStatus PMTicketSetSInt32(PMTicketRef ticket, CFStringRef key, SInt32 value) try {
    // Tested before the number is made, so a stale handle costs no allocation.
    if (!findTicket(ticket)) return kPMInvalidTicket;
    CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value);
    OSStatus status = store(ticket, key, number);
    CFRelease(number);
    return status;
} catch (...) {
    return memFullErr;
}

OSStatus PMTicketSetCFString(PMTicketRef ticket, CFStringRef key, CFStringRef value) try {
    // store would accept any type, so the value is checked here. The status still puts a stale
    // handle before a bad value, but a bad value comes before a bad key.
    if (!isString(value)) return findTicket(ticket) ? kPMInvalidValue : kPMInvalidTicket;
    return store(ticket, key, value);
} catch (...) {
    return memFullErr;
}

OSStatus PMTicketSetCFArray(PMTicketRef ticket, CFStringRef key, CFArrayRef value) try {
    if (!value || CFGetTypeID(value) != CFArrayGetTypeID())
        return findTicket(ticket) ? kPMInvalidValue : kPMInvalidTicket;
    return store(ticket, key, value);
} catch (...) {
    return memFullErr;
}

// Replaces the sub-ticket of the same type at index, or appends when there is none. With one
// sub-ticket of that type, index 0 replaces it, while index 5 appends a second one instead of
// failing.
OSStatus PMTicketSetTicket(PMTicketRef handle, PMTicketRef subHandle, UInt32 index) try {
    Ticket* ticket = findTicket(handle);
    Ticket* sub = findTicket(subHandle);
    if (!ticket || !sub) return kPMInvalidTicket;
    // A ticket sits under one parent of its own session, and never under itself.
    if (sub->session != ticket->session || sub->parent != kPMNoTicket ||
        isAncestorOrSelf(subHandle, handle))
        return kPMInvalidParameter;
    UInt32 seen = 0;
    // Taken by reference because the handle is overwritten in place, which keeps the order of the
    // list.
    for (PMTicketRef& existing : ticket->subTickets) {
        Ticket* child = findTicket(existing);
        if (!child || !CFEqual(child->type, sub->type)) continue;
        if (seen++ == index) {
            // The replaced ticket is unlinked, not destroyed. Its session still owns it, and
            // without a parent it can be placed again.
            child->parent = kPMNoTicket;
            existing = subHandle;
            sub->parent = handle;
            return kPMNoError;
        }
    }
    ticket->subTickets.push_back(subHandle);
    sub->parent = handle;
    return kPMNoError;
} catch (...) {
    return memFullErr;
}

OSStatus PXTicketGetType(PMTicketRef handle, CFStringRef* ticketType) try {
    Ticket* ticket = findTicket(handle);
    if (!ticket) return kPMInvalidTicket;
    if (!ticketType) return kPMInvalidParameter;
    *ticketType = ticket->type;
    return kPMNoError;
} catch (...) {
    return memFullErr;
}

OSStatus PXTicketCopyItems(PMTicketRef handle, CFDictionaryRef* items) try {
    Ticket* ticket = findTicket(handle);
    if (!ticket) return kPMInvalidTicket;
    if (!items) return kPMInvalidParameter;
    // A shallow copy that the caller must release: later changes to the ticket's items do not show
    // in it, but the values are shared.
    CFDictionaryRef copy = CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, ticket->items);
    if (!copy) return memFullErr;
    *items = copy;
    return kPMNoError;
} catch (...) {
    return memFullErr;
}

} // extern "C"
