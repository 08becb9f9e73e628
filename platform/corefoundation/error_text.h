// Reasons handed back to C callers as strings. Internal to the platform
// library.
#ifndef PLATFORM_COREFOUNDATION_ERROR_TEXT_H
#define PLATFORM_COREFOUNDATION_ERROR_TEXT_H

#include <platform/core_objects.h>

#include <string_view>

namespace px {

// Stores message in *errorString as a new string the caller releases; does
// nothing when errorString is null. A reason often quotes what it refuses,
// which need not be UTF-8: such a message is read as ISO Latin-1 instead
// (every byte a character), so that a refusal never comes without its reason.
inline void setErrorString(CFStringRef* errorString, std::string_view message) {
    if (!errorString) return;
    for (CFStringEncoding encoding : {kCFStringEncodingUTF8, kCFStringEncodingISOLatin1}) {
        *errorString = CFStringCreateWithBytes(
            kCFAllocatorDefault, reinterpret_cast<const UInt8*>(message.data()),
            static_cast<CFIndex>(message.size()), encoding, false);
        if (*errorString) return;
    }
}

} // namespace px

#endif
