// Windows: a root control that holds the window's controls, a title and the
// default button.
#include "toolbox_objects.h"

using toolbox::isLiveControl;
using toolbox::isLiveWindow;
using toolbox::registry;

OSStatus PXCreateWindow(const Rect* bounds, CFStringRef title, WindowRef* window) {
    if (!window) return paramErr;
    *window = nullptr;
    auto* w = new OpaqueWindowPtr();
    if (bounds) w->bounds = *bounds;
    if (title) w->title = (CFStringRef)CFRetain(title);
    Rect content = {0, 0, (SInt16)(w->bounds.bottom - w->bounds.top),
                    (SInt16)(w->bounds.right - w->bounds.left)};
    registry().windows.insert(w);
    w->root = toolbox::newControl(kPXControlKindRoot, nullptr, &content);
    w->root->owner = w;
    *window = w;
    return noErr;
}

void DisposeWindow(WindowRef window) {
    if (!isLiveWindow(window)) return;
    toolbox::destroyControl(window->root);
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
    if (button &&
        (!isLiveControl(button) || button->owner != window || button->kind == kPXControlKindRoot))
        return paramErr;
    window->defaultButton = button;
    return noErr;
}

static ControlRef findByID(ControlRef container, const ControlID& id) {
    for (ControlRef child : container->children) {
        if (child->id.signature == id.signature && child->id.id == id.id) return child;
        if (ControlRef found = findByID(child, id)) return found;
    }
    return nullptr;
}

OSStatus GetControlByID(WindowRef window, const ControlID* id, ControlRef* control) {
    if (!control) return paramErr;
    *control = nullptr;
    if (!isLiveWindow(window) || !id) return paramErr;
    *control = findByID(window->root, *id);
    return *control ? noErr : errUnknownControl;
}
