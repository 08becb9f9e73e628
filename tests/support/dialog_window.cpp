/*
 * Builds a real window holding a user pane and a default push button, and gives them all back by
 * disposing of the window.
 */
#include "dialog_window.h"

namespace test_support {

DialogWindow::DialogWindow(const Rect& windowBounds, const Rect& paneBounds) {
    PXCreateWindow(&windowBounds, CFSTR("Print"), &window_);
    CreateUserPaneControl(window_, &paneBounds, 0, &pane_);
    // Rect runs top, left, bottom, right: the default 700 by 700 window gives {670, 600, 690,
    // 680}, 7 below the pane's bottom of 663.
    const Rect buttonBounds = {static_cast<SInt16>(windowBounds.bottom - 30),
                               static_cast<SInt16>(windowBounds.right - 100),
                               static_cast<SInt16>(windowBounds.bottom - 10),
                               static_cast<SInt16>(windowBounds.right - 20)};
    CreatePushButtonControl(window_, &buttonBounds, CFSTR("Print"), &printButton_);
    SetWindowDefaultButton(window_, printButton_);
}

DialogWindow::~DialogWindow() {
    if (window_) DisposeWindow(window_);
}

} // namespace test_support
