// Every toolbox test ends with nothing left alive: no window, control,
// event, nib or alert, and no object of the runtime.
#ifndef TESTS_HITOOLBOX_TOOLBOX_TEST_H
#define TESTS_HITOOLBOX_TOOLBOX_TEST_H

#include <gtest/gtest.h>
#include <platform/toolbox.h>

#include <string>

class ToolboxTest : public ::testing::Test {
  protected:
    void TearDown() override {
        EXPECT_EQ(PXLiveToolboxObjectCount(), 0);
        EXPECT_EQ(PXLiveWindowCount(), 0);
        EXPECT_EQ(PXLiveControlCount(), 0);
        char report[512];
        PXLiveObjectReport(report, sizeof report);
        EXPECT_EQ(PXLiveObjectCountAll(), 0) << report;
    }

    static Rect rect(SInt16 top, SInt16 left, SInt16 bottom, SInt16 right) {
        return Rect{top, left, bottom, right};
    }

    static std::string utf8(CFStringRef s) {
        const char* text = s ? PXStringGetUTF8(s) : nullptr;
        return text ? text : "(null)";
    }

    // A new string the caller releases.
    static CFStringRef string(const char* text) {
        return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
    }
};

#endif
