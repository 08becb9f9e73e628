// Small bridges between platform strings and std::string.
#ifndef PANE_HARNESS_CF_TEXT_H
#define PANE_HARNESS_CF_TEXT_H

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

// Owns one reference to a platform object.
template <typename T> class CFHolder {
  public:
    CFHolder() = default;
    explicit CFHolder(T object) : object_(object) {}
    ~CFHolder() { reset(); }
    CFHolder(const CFHolder&) = delete;
    CFHolder& operator=(const CFHolder&) = delete;
    T get() const { return object_; }
    // Releases what is held before giving out the slot, so that a call writing a new object
    // through the pointer does not leak the old one.
    T* out() {
        reset();
        return &object_;
    }
    void reset(T object = nullptr) {
        if (object_ != nullptr) CFRelease(object_);
        object_ = object;
    }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    T object_ = nullptr;
};

inline CFStringRef makeString(const std::string& text) {
    return CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
}

} // namespace pane_harness

#endif
