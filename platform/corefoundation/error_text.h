// Reasons handed back to C callers as strings. Internal to the platform
// library.
#ifndef PLATFORM_COREFOUNDATION_ERROR_TEXT_H
#define PLATFORM_COREFOUNDATION_ERROR_TEXT_H

#include <platform/core_objects.h>

#include <string_view>

namespace px {

// Stores message in *errorString as a new string the caller releases; does
// nothing when errorString is null. Text that is not UTF-8 leaves it null.
inline void setErrorString(CFStringRef* errorString, std::string_view message) {
    if (errorString)
        *errorString = CFStringCreateWithBytes(
            kCFAllocatorDefault, reinterpret_cast<const UInt8*>(message.data()),
            static_cast<CFIndex>(message.size()), kCFStringEncodingUTF8, false);
}

} // namespace px

#endif
