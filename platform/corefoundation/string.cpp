// Strings: UTF-8 text inside, any supported byte encoding at the edges.
#include "corefoundation/hashing.h"
#include "corefoundation/text_encoding.h"
#include "object_runtime.h"
#include "string_text.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

struct __CFString : px::ObjectHeader {
    std::string text;
    bool isMutable = false;
    // An immutable string's hash once it was asked (0: not yet): a key is
    // hashed at every lookup and insertion of a dictionary.
    mutable std::atomic<CFHashCode> hash{0};
};

namespace {

// Compares bytes, so one letter composed in two ways counts as different, and mutability plays no
// part. The casts are unchecked: both arguments must already be strings.
bool stringsEqual(CFTypeRef a, CFTypeRef b) {
    return static_cast<const __CFString*>(a)->text == static_cast<const __CFString*>(b)->text;
}

CFHashCode stringHash(CFTypeRef cf) {
    const auto* string = static_cast<const __CFString*>(cf);
    if (CFHashCode known = string->hash.load(std::memory_order_relaxed)) return known;
    const CFHashCode hash = px::hashBytes(string->text.data(), string->text.size());
    if (!string->isMutable) string->hash.store(hash, std::memory_order_relaxed);
    return hash;
}

// The comma expression registers the type while static objects are initialised. That order is
// unspecified between source files, so a static initialiser elsewhere cannot count on it.
[[maybe_unused]] const bool registered =
    (px::registerTypeClass(px::kTypeString,
                           {"CFString", px::destroyAs<__CFString>, stringsEqual, stringHash}),
     true);

__CFString* asString(CFTypeRef cf) {
    return px::as<__CFString>(cf, px::kTypeString);
}

// Returns null when no object can be made. The text is moved in, so a caller that passes a
// temporary pays for no second copy.
CFStringRef makeString(std::string text, bool isMutable = false) {
    __CFString* str = px::create<__CFString>(px::kTypeString);
    if (!str) return nullptr;
    str->text = std::move(text);
    str->isMutable = isMutable;
    return str;
}

// Simple case folding: enough for the Latin, Greek and Cyrillic letters that
// PPD translations and pane texts use.
char32_t foldCase(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0x80) return c;
    // The small letter of U+0178 is U+00FF, in another block. Without this line the even/odd rule
    // below would give U+0179, a different letter.
    if (c == 0x178) return 0xFF;
    // 0xD7 is the multiplication sign, which sits among the capitals but has no small form.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    // The excluded characters do not follow the pairing: U+0130 would otherwise become U+0131, the
    // dotless i. For the rest, U+0100 becomes U+0101 and U+0139 becomes U+013A.
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
        c != 0x17F) {
        // Latin Extended-A pairs capitals and small letters as even/odd,
        // except between U+0139 and U+0148 and from U+0179, where it is odd/even.
        bool oddCapitals = (c >= 0x139 && c <= 0x148) || c >= 0x179;
        if (oddCapitals ? (c & 1) : !(c & 1)) return c + 1;
        return c;
    }
    // U+03A2 is unassigned, and adding 32 would turn it into U+03C2, the final sigma.
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    // These capitals lie 80 below their small letters, not 32: U+0401 becomes U+0451.
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

// Decodes both strings in step, and the first pair that differs after folding decides. If one runs
// out first it sorts lower, so "ab" comes before "ABC". No folded copy is built.
CFComparisonResult compareFolded(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t ca = foldCase(px::nextCodePoint(a, i));
        char32_t cb = foldCase(px::nextCodePoint(b, j));
        if (ca != cb) return ca < cb ? kCFCompareLessThan : kCFCompareGreaterThan;
    }
    if (i < a.size()) return kCFCompareGreaterThan;
    if (j < b.size()) return kCFCompareLessThan;
    return kCFCompareEqualTo;
}

} // namespace

extern "C" {

CFTypeID CFStringGetTypeID(void) {
    return px::kTypeString;
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding,
                                    Boolean isExternalRepresentation) try {
    if (numBytes < 0 || (!bytes && numBytes > 0)) return nullptr;
    size_t length = static_cast<size_t>(numBytes);
    if (isExternalRepresentation && encoding == kCFStringEncodingUTF8 && length >= 3 &&
        std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
        bytes += 3;
        length -= 3;
    }
    // Decoded straight into the new string: a pane makes thousands of
    // short ones, and a copy of each through a temporary cost as much as
    // the decoding.
    __CFString* str = px::create<__CFString>(px::kTypeString);
    if (!str) return nullptr;
    bool decoded = false;
    try {
        decoded = px::decodeText(bytes, length, encoding, str->text);
    } catch (...) {
    }
    if (!decoded) {
        CFRelease(str);
        return nullptr;
    }
    return str;
} catch (...) {
    return nullptr;
}

CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, ConstStr255Param pStr,
                                           CFStringEncoding encoding) try {
    if (!pStr) return nullptr;
    // The first byte is the length, 0 to 255, and the text starts at the second. No terminator is
    // looked for.
    return CFStringCreateWithBytes(alloc, pStr + 1, pStr[0], encoding, false);
} catch (...) {
    return nullptr;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr,
                                      CFStringEncoding encoding) try {
    if (!cStr) return nullptr;
    return CFStringCreateWithBytes(alloc, reinterpret_cast<const UInt8*>(cStr),
                                   static_cast<CFIndex>(std::strlen(cStr)), encoding, false);
} catch (...) {
    return nullptr;
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef str) try {
    const __CFString* source = asString(str);
    if (!source) return nullptr;
    // An immutable string cannot change under the copy, so the copy is the string.
    if (!source->isMutable) return static_cast<CFStringRef>(CFRetain(str));
    // The new string is immutable, and later appends to the source do not reach it.
    return makeString(source->text);
} catch (...) {
    return nullptr;
}

Boolean CFStringGetPascalString(CFStringRef str, StringPtr buffer, CFIndex bufferSize,
                                CFStringEncoding encoding) try {
    if (!buffer || bufferSize <= 0) return false;
    // Cleared first, so that each later failure leaves an empty Pascal string instead of old
    // contents.
    buffer[0] = 0;
    const __CFString* source = asString(str);
    if (!source) return false;
    std::string encoded;
    if (!px::encodeText(source->text, encoding, encoded)) return false;
    // The length byte can count to 255 and takes a place itself, so 10 encoded bytes need a
    // bufferSize of 11. Longer text is refused, not cut.
    if (encoded.size() > 255 || static_cast<CFIndex>(encoded.size()) + 1 > bufferSize) return false;
    std::memcpy(buffer + 1, encoded.data(), encoded.size());
    buffer[0] = static_cast<unsigned char>(encoded.size());
    return true;
} catch (...) {
    return false;
}

Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding) try {
    if (!buffer || bufferSize <= 0) return false;
    buffer[0] = '\0';
    const __CFString* source = asString(str);
    if (!source) return false;
    std::string encoded;
    if (!px::encodeText(source->text, encoding, encoded)) return false;
    if (static_cast<CFIndex>(encoded.size()) + 1 > bufferSize) return false;
    std::memcpy(buffer, encoded.data(), encoded.size());
    buffer[encoded.size()] = '\0';
    return true;
} catch (...) {
    return false;
}

// Counts UTF-16 units by walking the whole text on each call. U+00E9 adds 1 although it takes two
// bytes here; U+1F600 adds 2, for its surrogate pair.
CFIndex CFStringGetLength(CFStringRef str) try {
    const __CFString* source = asString(str);
    if (!source) return 0;
    CFIndex units = 0;
    for (size_t pos = 0; pos < source->text.size();)
        units += px::nextCodePoint(source->text, pos) >= 0x10000 ? 2 : 1;
    return units;
} catch (...) {
    return 0;
}

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options) try {
    const __CFString* left = asString(a);
    const __CFString* right = asString(b);
    // An argument that is not a string sorts before any string, and two such arguments compare
    // equal.
    if (!left || !right) {
        if (left == right) return kCFCompareEqualTo;
        return left ? kCFCompareGreaterThan : kCFCompareLessThan;
    }
    if (options & kCFCompareCaseInsensitive) return compareFolded(left->text, right->text);
    // UTF-8 byte order is code point order.
    int order = left->text.compare(right->text);
    return order < 0 ? kCFCompareLessThan : order > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
} catch (...) {
    return kCFCompareEqualTo;
}

CFStringEncoding CFStringGetSystemEncoding(void) {
    return kCFStringEncodingMacRoman;
}

CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex) try {
    return const_cast<__CFString*>(makeString(std::string(), true));
} catch (...) {
    return nullptr;
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef str) try {
    const __CFString* source = asString(str);
    return const_cast<__CFString*>(makeString(source ? source->text : std::string(), true));
} catch (...) {
    return nullptr;
}

void CFStringAppend(CFMutableStringRef str, CFStringRef appended) try {
    __CFString* target = asString(str);
    const __CFString* source = asString(appended);
    // Appending to an immutable string would change a value others share.
    if (!target || !target->isMutable || !source) return;
    target->text += source->text;
} catch (...) {
}

void CFStringAppendCString(CFMutableStringRef str, const char* cStr,
                           CFStringEncoding encoding) try {
    __CFString* target = asString(str);
    if (!target || !target->isMutable || !cStr) return;
    // The result can be ignored because a failed decode leaves its output unchanged: text invalid
    // in the encoding adds nothing.
    px::decodeText(reinterpret_cast<const UInt8*>(cStr), std::strlen(cStr), encoding, target->text);
} catch (...) {
}

// The pointer borrows the string's own storage, so changing or destroying the string can
// invalidate it. Code that reads it as a C string stops at the first NUL.
const char* PXStringGetUTF8(CFStringRef str) try {
    const __CFString* source = asString(str);
    return source ? source->text.c_str() : nullptr;
} catch (...) {
    return nullptr;
}

CFStringRef __CFStringMakeConstantString(const char* cStr) try {
    if (!cStr) return nullptr;
    using Strings = std::unordered_map<std::string, __CFString*>;
    struct Interned {
        std::mutex mutex;
        Strings strings;
        // The entry last found for a text at that address. CFSTR passes
        // literals, so one address nearly always holds one text; it is
        // compared all the same, as a plug-in unloaded may leave its
        // addresses to another's literals.
        std::unordered_map<const char*, const Strings::value_type*> byAddress;
    };
    // Never destroyed: constant strings outlive every static destructor.
    static Interned* interned = new Interned;
    std::lock_guard lock(interned->mutex);
    if (auto seen = interned->byAddress.find(cStr);
        seen != interned->byAddress.end() && std::strcmp(seen->second->first.c_str(), cStr) == 0)
        return seen->second->second;
    auto [slot, inserted] = interned->strings.try_emplace(cStr, nullptr);
    interned->byAddress[cStr] = &*slot;
    if (inserted) {
        auto str = new __CFString;
        str->type = px::kTypeString;
        str->immortal = true;
        // Text in a source file is UTF-8; anything else is kept byte for byte
        // through Mac OS Roman so that a constant is never null.
        if (!px::decodeText(reinterpret_cast<const UInt8*>(cStr), slot->first.size(),
                            kCFStringEncodingUTF8, str->text))
            px::decodeText(reinterpret_cast<const UInt8*>(cStr), slot->first.size(),
                           kCFStringEncodingMacRoman, str->text);
        slot->second = str;
    }
    return slot->second;
} catch (...) {
    return nullptr;
}

} // extern "C"

std::string_view px::stringText(CFStringRef str) {
    const __CFString* source = asString(str);
    return source ? std::string_view(source->text) : std::string_view();
}
