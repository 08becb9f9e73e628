// The print hook of a pane that holds every click on Print back. Linked
// with the Finishing pane's configuration and the panes' common code in
// place of their own hook (which lets every click through), it makes a
// pane bundle for the dialog's tests of a print that a pane stops.
#include <pde/context.h>

// Any status but noErr holds the click back; this one says why.
constexpr OSStatus kHeldBack = -128; // the user cancelled

OSStatus MyPrint(MyContextBlock* context) {
    (void)context;
    return kHeldBack;
}
