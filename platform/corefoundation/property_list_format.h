// The XML property-list format, read and written without recursion into
// the reader. Internal to the platform library.
#ifndef PLATFORM_COREFOUNDATION_PROPERTY_LIST_FORMAT_H
#define PLATFORM_COREFOUNDATION_PROPERTY_LIST_FORMAT_H

#include <platform/core_objects.h>

#include <string>
#include <string_view>

namespace px {

// Arrays and dictionaries nested deeper than this are refused, on reading
// and on writing: far above any settings file, Info.plist or nib.
inline constexpr size_t kMaxPropertyListDepth = 256;

// The objects of the XML property list in text, which need not end in a
// zero byte. Null when it cannot be read, with why set to the line and
// what is wrong there ("line 4, at /Count: \"abc\" is not an integer"), and
// for text that is not XML of a property list, first "not a well-formed XML
// property list: ".
// Integers keep their exact value from -2^63 to 2^64 - 1; one outside that
// range, or a value of a type the objects cannot hold, refuses the list.
CFPropertyListRef readPropertyList(std::string_view text, std::string& why);

// Appends to out the XML text of plist, laid out one element a line and
// indented by tabs. False, with why set to where and what is wrong
// ("/Where: a CFURL, which a property list cannot hold"), when a value
// cannot be written; out is then incomplete.
bool writePropertyList(CFPropertyListRef plist, std::string& out, std::string& why);

} // namespace px

#endif
