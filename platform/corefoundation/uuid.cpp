// UUIDs: sixteen bytes, written as 8-4-4-4-12 upper-case hex digits.
#include "corefoundation/hashing.h"
#include "object_runtime.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

// Holds UUIDs as sixteen raw bytes and converts them to and from text. The creating functions
// build a new object through makeUUID, except for constants, which come from a process-wide table
// with one object for each value. Equality and hashing use the same sixteen bytes, so a constant
// and an ordinary UUID with equal bytes compare equal.
struct __CFUUID : px::ObjectHeader {
    CFUUIDBytes bytes{};
};

namespace {

using Bytes = std::array<UInt8, 16>;

// std::map needs an ordered key, and std::array brings its own comparison, byte by byte from the
// first.
Bytes toArray(const CFUUIDBytes& bytes) {
    Bytes out;
    std::memcpy(out.data(), &bytes, 16);
    return out;
}

bool uuidsEqual(CFTypeRef a, CFTypeRef b) {
    return std::memcmp(&static_cast<const __CFUUID*>(a)->bytes,
                       &static_cast<const __CFUUID*>(b)->bytes, 16) == 0;
}

CFHashCode uuidHash(CFTypeRef cf) {
    return px::hashBytes(&static_cast<const __CFUUID*>(cf)->bytes, 16);
}

// The comma expression performs the registration while statics are initialised; the bool exists
// only to give it a place to run.
[[maybe_unused]] const bool registered =
    (px::registerTypeClass(px::kTypeUUID,
                           {"CFUUID", px::destroyAs<__CFUUID>, uuidsEqual, uuidHash}),
     true);

const __CFUUID* asUUID(CFTypeRef cf) {
    return px::as<__CFUUID>(cf, px::kTypeUUID);
}

CFUUIDRef makeUUID(const CFUUIDBytes& bytes) {
    __CFUUID* uuid = px::create<__CFUUID>(px::kTypeUUID);
    if (uuid) uuid->bytes = bytes;
    return uuid;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses the canonical 36-character form; false for anything else.
bool parseUUID(const char* text, CFUUIDBytes& out) {
    if (!text || std::strlen(text) != 36) return false;
    auto bytes = reinterpret_cast<UInt8*>(&out);
    size_t byte = 0;
    for (size_t i = 0; i < 36;) {
        // These are the offsets of the dashes in 8-4-4-4-12. Each group has an even number of
        // digits, so a pair never straddles a dash, and the last pair starts at 34, which keeps i
        // + 1 inside the 36 characters.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i++] != '-') return false;
            continue;
        }
        int high = hexValue(text[i]);
        int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return false;
        // For "3F", high is 3 and low is 15, giving 3 << 4 | 15 = 63. The 32 digits fill exactly
        // 16 bytes.
        bytes[byte++] = static_cast<UInt8>(high << 4 | low);
        i += 2;
    }
    return true;
}

} // namespace

extern "C" {

CFTypeID CFUUIDGetTypeID(void) {
    return px::kTypeUUID;
}

CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef, CFStringRef uuidStr) try {
    CFUUIDBytes bytes;
    // bytes starts uninitialised and may be partly written when parsing fails, so it is used only
    // after parseUUID returns true.
    if (!parseUUID(PXStringGetUTF8(uuidStr), bytes)) return nullptr;
    return makeUUID(bytes);
} catch (...) {
    return nullptr;
}

CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef, CFUUIDBytes bytes) try {
    return makeUUID(bytes);
} catch (...) {
    return nullptr;
}

CFUUIDRef CFUUIDCreateWithBytes(CFAllocatorRef, UInt8 b0, UInt8 b1, UInt8 b2, UInt8 b3, UInt8 b4,
                                UInt8 b5, UInt8 b6, UInt8 b7, UInt8 b8, UInt8 b9, UInt8 b10,
                                UInt8 b11, UInt8 b12, UInt8 b13, UInt8 b14, UInt8 b15) try {
    return makeUUID({b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15});
} catch (...) {
    return nullptr;
}

CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef, UInt8 b0, UInt8 b1, UInt8 b2, UInt8 b3,
                                         UInt8 b4, UInt8 b5, UInt8 b6, UInt8 b7, UInt8 b8, UInt8 b9,
                                         UInt8 b10, UInt8 b11, UInt8 b12, UInt8 b13, UInt8 b14,
                                         UInt8 b15) try {
    CFUUIDBytes bytes = {b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15};
    struct Constants {
        std::mutex mutex;
        std::map<Bytes, __CFUUID*> uuids;
    };
    // Never destroyed: constants stay valid while static destructors run.
    static Constants* constants = new Constants;
    // Held until the return, so two threads asking for the same new constant cannot both create
    // it.
    std::lock_guard lock(constants->mutex);
    // operator[] adds a null slot for bytes not seen before. If the allocation below throws, that
    // slot stays null and the next call tries again.
    __CFUUID*& slot = constants->uuids[toArray(bytes)];
    if (!slot) {
        // Built directly, not through makeUUID, so the header's type must be set here. The table
        // keeps this pointer and returns it to later callers, hence the immortal mark.
        slot = new __CFUUID;
        slot->type = px::kTypeUUID;
        slot->immortal = true;
        slot->bytes = bytes;
    }
    return slot;
} catch (...) {
    return nullptr;
}

CFStringRef CFUUIDCreateString(CFAllocatorRef alloc, CFUUIDRef uuid) try {
    const __CFUUID* self = asUUID(uuid);
    if (!self) return nullptr;
    auto b = reinterpret_cast<const UInt8*>(&self->bytes);
    // 32 digits, 4 dashes and the NUL make 37. Digits are written in upper case although parseUUID
    // takes either, so text read in lower case comes back in upper case.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return CFStringCreateWithCString(alloc, text, kCFStringEncodingASCII);
} catch (...) {
    return nullptr;
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid) try {
    const __CFUUID* self = asUUID(uuid);
    // The result is a plain struct with no room for an error, so a reference that asUUID turns
    // down yields sixteen zero bytes.
    return self ? self->bytes : CFUUIDBytes{};
} catch (...) {
    return CFUUIDBytes{};
}

} // extern "C"
