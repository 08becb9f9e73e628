// The toolbox when memory runs out: every C entry point answers with a
// status instead of letting the exception reach its C caller, and nothing
// half made stays alive. Each allocation of a dialog's life is made to fail
// in turn, through a replacement of the global operator new that this test
// program alone carries.
#include "toolbox_test.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>

namespace {

// The allocations still to succeed before one fails; negative: none fails.
long g_allocationsLeft = -1;
bool g_failed = false;

void* allocate(std::size_t size) {
    if (g_allocationsLeft == 0) {
        g_allocationsLeft = -1;
        g_failed = true;
        throw std::bad_alloc();
    }
    if (g_allocationsLeft > 0) --g_allocationsLeft;
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

const char kNib[] = "<plist version=\"1.0\"><dict><key>windows</key><dict><key>Window</key><dict>"
                    "<key>bounds</key><array><integer>0</integer><integer>0</integer>"
                    "<integer>100</integer><integer>300</integer></array>"
                    "<key>signature</key><string>qzfn</string><key>controls</key><array>"
                    "<dict><key>kind</key><string>userpane</string><key>bounds</key><array>"
                    "<integer>0</integer><integer>0</integer><integer>50</integer>"
                    "<integer>300</integer></array><key>controls</key><array>"
                    "<dict><key>kind</key><string>popup</string><key>id</key><integer>1</integer>"
                    "<key>bounds</key><array><integer>0</integer><integer>0</integer>"
                    "<integer>20</integer><integer>100</integer></array><key>items</key>"
                    "<array><string>One</string><string>Two</string></array></dict>"
                    "</array></dict></array></dict></dict></dict></plist>";

OSStatus countHit(EventHandlerCallRef, EventRef, void* calls) {
    ++*static_cast<int*>(calls);
    return noErr;
}

// What one pass through a dialog's life saw; kept in fixed fields, since
// recording it must not allocate.
struct Pass {
    bool leakedOutValue = false; // a failed create handed out an object
    bool allSucceeded = true;
};

void note(Pass& pass, OSStatus status, const void* created = nullptr, bool hasOut = false) {
    if (status != noErr) pass.allSucceeded = false;
    if (status != noErr && hasOut && created) pass.leakedOutValue = true;
}

class OutOfMemoryTest : public ToolboxTest {
  protected:
    void SetUp() override {
        nibPath_ = ::testing::TempDir() + "out_of_memory_test.nib";
        std::ofstream(nibPath_) << kNib;
        title_ = string("A window title longer than any short string");
        item_ = string("An item text longer than any short string");
        message_ = string("An alert message longer than any short string");
    }
    void TearDown() override {
        CFRelease(title_);
        CFRelease(item_);
        CFRelease(message_);
        std::remove(nibPath_.c_str());
        ToolboxTest::TearDown();
    }

    // A window with a popup in a user pane, a click on it through a handler,
    // an alert, and a window built from a nib; everything given back.
    Pass dialogLife() {
        Pass pass;
        Rect bounds = rect(0, 0, 200, 400);
        WindowRef window = nullptr;
        OSStatus status = PXCreateWindow(&bounds, title_, &window);
        note(pass, status, window, true);
        if (window) {
            ControlRef pane = nullptr, popup = nullptr;
            note(pass, CreateUserPaneControl(window, &bounds, 0, &pane), pane, true);
            note(pass, CreatePopupButtonControl(window, &bounds, title_, 0, false, 0, 0, 0, &popup),
                 popup, true);
            if (popup) {
                MenuRef menu = GetControlPopupMenuHandle(popup);
                for (int i = 0; i < 2; ++i)
                    note(pass, AppendMenuItemTextWithCFString(menu, item_, 0, 0, nullptr));
                SetControlMaximum(popup, CountMenuItems(menu));
                if (pane) note(pass, EmbedControl(popup, pane));
                int calls = 0;
                EventTypeSpec hit = {kEventClassControl, kEventControlHit};
                EventHandlerRef handler = nullptr;
                status = InstallEventHandler(GetControlEventTarget(popup), countHit, 1, &hit,
                                             &calls, &handler);
                note(pass, status, handler, true);
                if (CountMenuItems(menu) == 2) note(pass, PXSimulateControlHit(popup, 2));
                if (handler) note(pass, RemoveEventHandler(handler));
            }
            DisposeWindow(window);
        }

        DialogRef alert = nullptr;
        note(pass, CreateStandardAlert(kAlertNoteAlert, message_, nullptr, nullptr, &alert), alert,
             true);
        DialogItemIndex pressed = 0;
        if (alert) note(pass, RunStandardAlert(alert, nullptr, &pressed));

        IBNibRef nib = nullptr;
        note(pass, PXCreateNibReferenceFromFile(nibPath_.c_str(), &nib), nib, true);
        if (nib) {
            WindowRef built = nullptr;
            note(pass, CreateWindowFromNib(nib, CFSTR("Window"), &built), built, true);
            DisposeWindow(built);
            DisposeNibReference(nib);
        }
        return pass;
    }

    std::string nibPath_;
    CFStringRef title_ = nullptr;
    CFStringRef item_ = nullptr;
    CFStringRef message_ = nullptr;
};

TEST_F(OutOfMemoryTest, EveryFailedAllocationIsAStatusAndLeavesNothingBehind) {
    ASSERT_TRUE(dialogLife().allSucceeded) << "the dialog's life with memory enough";
    for (long allocation = 0;; ++allocation) {
        g_failed = false;
        g_allocationsLeft = allocation;
        Pass pass = dialogLife();
        g_allocationsLeft = -1;
        SCOPED_TRACE("allocation " + std::to_string(allocation) + " failed");
        EXPECT_FALSE(pass.leakedOutValue);
        ASSERT_EQ(PXLiveToolboxObjectCount(), 0);
        ASSERT_EQ(PXLiveObjectCountAll(), 3) << "only the test's own three strings";
        if (!g_failed) break; // every allocation of the pass has had its turn
    }
}

} // namespace
