// Shared by the platform tests: every test must leave no object alive.
#ifndef TESTS_COREFOUNDATION_LIVE_OBJECT_CHECK_H
#define TESTS_COREFOUNDATION_LIVE_OBJECT_CHECK_H

#include <platform/core_objects.h>

#include <gtest/gtest.h>

#include <string>

// Fixture that fails a test which leaves platform objects alive, naming them.
class LiveObjectCheck : public ::testing::Test {
  protected:
    void TearDown() override {
        char report[1024];
        PXLiveObjectReport(report, sizeof report);
        EXPECT_EQ(PXLiveObjectCountAll(), 0) << "still alive:\n" << report;
    }
};

// Releases what a test owns even when an assertion leaves the test early.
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

inline CFStringRef makeUTF8(const char* text) {
    return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
}

inline std::string utf8Of(CFStringRef str) {
    const char* text = PXStringGetUTF8(str);
    return text ? text : "(null)";
}

#endif
