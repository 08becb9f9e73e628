// Platform objects in tests: a reference released when the test ends, even
// when an assertion leaves it early, and strings to and from UTF-8.
#ifndef TESTS_SUPPORT_CF_REFS_H
#define TESTS_SUPPORT_CF_REFS_H

#include <platform/core_objects.h>

#include <string>

namespace test_support {

template <class Ref> class Owned {
  public:
    explicit Owned(Ref ref = nullptr) : ref_(ref) {}
    ~Owned() {
        if (ref_) CFRelease(ref_);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Ref get() const { return ref_; }
    Ref* out() { return &ref_; }
    explicit operator bool() const { return ref_ != nullptr; }

  private:
    Ref ref_;
};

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
