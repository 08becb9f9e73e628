// One reference to a platform object, released when the holder ends: the
// one owner of a created or copied object in C++ code (the platform's own,
// the host's and the tests'). C code and the panes release by hand.
#ifndef PLATFORM_CF_HOLDER_H
#define PLATFORM_CF_HOLDER_H

#include <platform/core_objects.h>

namespace px {

template <typename T> class CFHolder {
  public:
    CFHolder() = default;
    // Takes over the reference the caller holds (nullptr: holds nothing).
    explicit CFHolder(T object) : object_(object) {}
    ~CFHolder() { reset(); }
    CFHolder(const CFHolder&) = delete;
    CFHolder& operator=(const CFHolder&) = delete;
    CFHolder(CFHolder&& other) noexcept : object_(other.release()) {}
    CFHolder& operator=(CFHolder&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    T get() const { return object_; }
    // For a call that creates into a pointer: what was held is released first.
    T* out() {
        reset();
        return &object_;
    }
    // Releases what is held, then holds object.
    void reset(T object = nullptr) {
        if (object_ != nullptr) CFRelease(object_);
        object_ = object;
    }
    // Hands the reference back to the caller, who must release it.
    [[nodiscard]] T release() {
        T object = object_;
        object_ = nullptr;
        return object;
    }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    T object_ = nullptr;
};

} // namespace px

#endif
