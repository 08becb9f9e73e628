// The text of a string as the library keeps it, for the writers of files.
// Internal to the platform library.
#ifndef PLATFORM_COREFOUNDATION_STRING_TEXT_H
#define PLATFORM_COREFOUNDATION_STRING_TEXT_H

#include <platform/core_objects.h>

#include <string_view>

namespace px {

// The UTF-8 bytes of str, all of them (a NUL character included); empty for
// anything but a string. Valid while str lives unchanged.
std::string_view stringText(CFStringRef str);

} // namespace px

#endif
