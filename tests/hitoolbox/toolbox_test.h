// The toolbox tests' fixture: each ends with nothing left alive (no
// window, control, event, nib or alert, and no object of the runtime), and
// has a few shorthands for building what it checks.
#ifndef TESTS_HITOOLBOX_TOOLBOX_TEST_H
#define TESTS_HITOOLBOX_TOOLBOX_TEST_H

#include "leak_check.h"

#include <platform/toolbox.h>

#include <string>

class ToolboxTest : public test_support::LeakCheckedTest {
  protected:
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
