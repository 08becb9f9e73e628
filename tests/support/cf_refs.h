// Platform objects in tests: a reference released when the test ends, even
// when an assertion leaves it early, and strings to and from UTF-8.
#ifndef TESTS_SUPPORT_CF_REFS_H
#define TESTS_SUPPORT_CF_REFS_H

#include <platform/cf_holder.h>
#include <platform/core_objects.h>

#include <string>

namespace test_support {

// The tests hold references as the rest of the C++ code does.
template <class Ref> using Owned = px::CFHolder<Ref>;

// A new string the caller releases.
inline CFStringRef makeUTF8(const char* text) {
    return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
}
inline CFStringRef makeUTF8(const std::string& text) {
    return makeUTF8(text.c_str());
}

// The text of a string; "(null)" for none, so a failure message still reads.
inline std::string utf8Of(CFTypeRef string) {
    const char* text = string ? PXStringGetUTF8(static_cast<CFStringRef>(string)) : nullptr;
    return text ? text : "(null)";
}

} // namespace test_support

#endif
