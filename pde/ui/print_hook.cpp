// The pane's print hook: no pane holds a click on Print back. It sits in a
// file of its own, apart from the handler that calls it, so that a pane
// built with a hook of its own links that one in this one's place.
#include <pde/context.h>

OSStatus MyPrint(MyContextBlock* context) {
    (void)context;
    return noErr;
}
