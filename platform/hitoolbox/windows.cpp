// Windows: a root control that holds the window's controls, a title and the
// default button.
#include "toolbox_objects.h"

#include <memory>

using px::toolbox::isLiveControl;
using px::toolbox::isLiveWindow;
using px::toolbox::registry;

namespace {

// Searches depth-first and tests each child before its descendants, so when IDs repeat the first
// match in that order wins. The container itself is not compared, so a search from the root never
// returns the root.
ControlRef findByID(ControlRef container, const ControlID& id) {
    for (ControlRef child : container->children) {
        if (child->id.signature == id.signature && child->id.id == id.id) return child;
        if (ControlRef found = findByID(child, id)) return found;
    }
    return nullptr;
}

} // namespace

extern "C" {

OSStatus PXCreateWindow(const Rect* bounds, CFStringRef title, WindowRef* window) try {
    if (!window) return paramErr;
    *window = nullptr;
    auto created = std::make_unique<OpaqueWindowPtr>();
    if (bounds) created->bounds = *bounds;
    // The root starts at the window's own origin: bounds of top 40, left 10, bottom 240, right 310
    // give {0, 0, 200, 300}.
    Rect content = {0, 0, static_cast<SInt16>(created->bounds.bottom - created->bounds.top),
                    static_cast<SInt16>(created->bounds.right - created->bounds.left)};
    // The registry holds a bare pointer, so if creating the root throws, the entry must be erased
    // before unique_ptr frees the window.
    registry().windows.insert(created.get());
    try {
        created->root = px::toolbox::newControl(kPXControlKindRoot, nullptr, &content);
    } catch (...) {
        registry().windows.erase(created.get());
        throw;
    }
    created->root->owner = created.get();
    if (title) created->title = static_cast<CFStringRef>(CFRetain(title));
    *window = created.release();
    return noErr;
} catch (...) {
    // The caller's window is still null here, because it is assigned only after the last step that
    // can throw.
    return memFullErr;
}

void DisposeWindow(WindowRef window) {
    if (!isLiveWindow(window)) return;
    // The root goes first, while its owner pointer still refers to an allocated, registered
    // window.
    px::toolbox::destroyControl(window->root);
    if (window->title) CFRelease(window->title);
    registry().windows.erase(window);
    delete window;
}

OSStatus GetRootControl(WindowRef window, ControlRef* root) {
    if (!root) return paramErr;
    *root = nullptr;
    if (!isLiveWindow(window)) return paramErr;
    *root = window->root;
    return noErr;
}

OSStatus GetWindowDefaultButton(WindowRef window, ControlRef* button) {
    if (!button) return paramErr;
    *button = nullptr;
    if (!isLiveWindow(window)) return paramErr;
    *button = window->defaultButton;
    return noErr;
}

OSStatus SetWindowDefaultButton(WindowRef window, ControlRef button) {
    if (!isLiveWindow(window)) return paramErr;
    // Null clears the default button; a control of another window, or a root, is refused and the
    // previous default stays.
    if (button &&
        (!isLiveControl(button) || button->owner != window || button->kind == kPXControlKindRoot))
        return paramErr;
    window->defaultButton = button;
    return noErr;
}

OSStatus GetControlByID(WindowRef window, const ControlID* id, ControlRef* control) {
    if (!control) return paramErr;
    *control = nullptr;
    if (!isLiveWindow(window) || !id) return paramErr;
    *control = findByID(window->root, *id);
    if (*control) return noErr;
    // Only a failed search is noted; bad arguments have already returned paramErr.
    px::toolbox::noteMissingControl(window, *id);
    return errUnknownControl;
}

} // extern "C"
