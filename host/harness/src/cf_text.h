// Small bridges between platform strings and std::string; platform
// objects are held by px::CFHolder.
#ifndef PANE_HARNESS_CF_TEXT_H
#define PANE_HARNESS_CF_TEXT_H

#include <platform/cf_holder.h>
#include <platform/core_objects.h>

#include <string>

namespace pane_harness {

// Moves text between CFStringRef and std::string and ties platform references to scopes: toString
// copies the text out, with null giving an empty string, while makeString returns a new reference
// that its caller must release, for which CFHolder serves.
inline std::string toString(CFStringRef text) {
    if (text == nullptr) return {};
    const char* utf8 = PXStringGetUTF8(text);
    return utf8 != nullptr ? std::string(utf8) : std::string();
}

inline CFStringRef makeString(const std::string& text) {
    return CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
}

} // namespace pane_harness

#endif
