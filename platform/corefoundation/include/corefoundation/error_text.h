// Reasons handed back to C callers as strings. Internal to the platform
// library.
#ifndef PLATFORM_COREFOUNDATION_ERROR_TEXT_H
#define PLATFORM_COREFOUNDATION_ERROR_TEXT_H

#include <platform/core_objects.h>

#include <string>
#include <string_view>

namespace px {

// bytes as text that can always be shown: well-formed UTF-8 is kept, every
// other byte is written as \xHH, so a file name or key that is not UTF-8
// still appears in a message.
std::string printableText(std::string_view bytes);

// Stores message in *errorString as a new string the caller releases; does
// nothing when errorString is null. Bytes that are not UTF-8 are shown
// escaped; only a lack of memory leaves *errorString null.
void setErrorString(CFStringRef* errorString, std::string_view message);

} // namespace px

#endif
