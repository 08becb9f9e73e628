// The print dialog's window as a pane meets it: a user pane to embed its
// controls in, and the default Print button.
#ifndef TESTS_SUPPORT_DIALOG_WINDOW_H
#define TESTS_SUPPORT_DIALOG_WINDOW_H

#include <platform/toolbox.h>

namespace test_support {

// Disposes of the window, and every control in it, at the end of its life.
class DialogWindow {
  public:
    // The dialog's own geometry: a 645 x 653 pane, the button below it.
    static constexpr Rect kWindowBounds = {0, 0, 700, 700};
    static constexpr Rect kPaneBounds = {10, 10, 663, 655};

    explicit DialogWindow(const Rect& windowBounds = kWindowBounds,
                          const Rect& paneBounds = kPaneBounds);
    ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    WindowRef window() const { return window_; }
    ControlRef pane() const { return pane_; }
    ControlRef printButton() const { return printButton_; }

  private:
    WindowRef window_ = nullptr;
    ControlRef pane_ = nullptr;
    ControlRef printButton_ = nullptr;
};

} // namespace test_support

#endif
