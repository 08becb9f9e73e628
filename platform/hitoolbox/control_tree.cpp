// The embedding tree: creating, disposing and moving controls, and the
// questions about where a control sits.
#include "toolbox_objects.h"

#include <algorithm>

using px::toolbox::isLiveControl;
using px::toolbox::isLiveWindow;
using px::toolbox::registry;

namespace px::toolbox {
namespace {

// The window is looked up among the live ones before it is read, so a control whose window has
// already left the registry does not touch it.
void forgetDefaultButton(ControlRef control) {
    WindowRef owner = control->owner;
    if (owner && isLiveWindow(owner) && owner->defaultButton == control)
        owner->defaultButton = nullptr;
}

// Takes the control out of its container's list but leaves its owner as it was. A control without
// a container is left alone, so calling this twice does no harm.
void detach(ControlRef control) {
    if (!control->parent) return;
    auto& siblings = control->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), control), siblings.end());
    control->parent = nullptr;
}

// Destroys depth first, children before their container. The caller must have detached the top
// control already, since nothing here removes it from its parent's list.
void destroySubtree(ControlRef control) {
    // A child is not detached through detach, because that would erase from the very vector this
    // loop is walking. The list is emptied in one step afterwards.
    for (ControlRef child : control->children) {
        child->parent = nullptr;
        destroySubtree(child);
    }
    control->children.clear();
    forgetDefaultButton(control);
    // This also marks the target's handlers as uninstalled, so a dispatch that is running while
    // the control goes will skip the ones it has not reached yet.
    destroyEventTarget(control->target);
    if (control->menu) destroyMenu(control->menu);
    if (control->title) CFRelease(control->title);
    registry().controls.erase(control);
    delete control;
}

} // namespace

// Throws when memory runs out, leaving neither the registry nor the tree changed. Without a window
// the control has no owner and no parent. The returned pointer is freed by destroyControl or along
// with the container that holds it.
ControlRef newControl(PXControlKind kind, WindowRef window, const Rect* bounds) {
    auto control = std::make_unique<OpaqueControlRef>();
    control->kind = kind;
    if (bounds) control->bounds = *bounds;
    // Room first, so that nothing below can fail once the control is in the tree.
    if (window) window->root->children.reserve(window->root->children.size() + 1);
    registry().controls.insert(control.get());
    try {
        control->target = newEventTarget(control.get());
    } catch (...) {
        // The unique_ptr frees the control on the way out, so its address must leave the registry
        // first or a dead control would pass as live.
        registry().controls.erase(control.get());
        throw;
    }
    if (window) {
        control->owner = window;
        control->parent = window->root;
        window->root->children.push_back(control.get());
    }
    return control.release();
}

// Detaching comes first: destroySubtree frees the control without telling its container, which
// would be left with a dangling pointer in its list.
void destroyControl(ControlRef control) {
    detach(control);
    destroySubtree(control);
}

} // namespace px::toolbox

namespace {

bool isEmbedder(ControlRef control) {
    return control->kind == kPXControlKindRoot || control->kind == kPXControlKindUserPane;
}

// Each control stores its window itself, so a move to another window has to rewrite the whole
// subtree.
void setOwner(ControlRef control, WindowRef owner) {
    control->owner = owner;
    for (ControlRef child : control->children)
        setOwner(child, owner);
}

void forgetDefaultButtonsOf(ControlRef control) {
    WindowRef owner = control->owner;
    if (owner && owner->defaultButton == control) owner->defaultButton = nullptr;
    for (ControlRef child : control->children)
        forgetDefaultButtonsOf(child);
}

} // namespace

extern "C" {

void DisposeControl(ControlRef control) {
    // A root goes only with its window.
    if (!isLiveControl(control) || control->kind == kPXControlKindRoot) return;
    px::toolbox::destroyControl(control);
}

// A control that is gone gives the same answer as a real root, so this cannot serve as a test of
// whether a control is live.
PXControlKind PXGetControlKind(ControlRef control) {
    return isLiveControl(control) ? control->kind : kPXControlKindRoot;
}

OSStatus SetControlID(ControlRef control, const ControlID* id) {
    if (!isLiveControl(control) || !id) return paramErr;
    control->id = *id;
    return noErr;
}

OSStatus GetControlID(ControlRef control, ControlID* id) {
    if (!isLiveControl(control) || !id) return paramErr;
    *id = control->id;
    return noErr;
}

WindowRef GetControlOwner(ControlRef control) {
    return isLiveControl(control) ? control->owner : nullptr;
}

OSStatus GetSuperControl(ControlRef control, ControlRef* parent) {
    if (!parent) return paramErr;
    *parent = nullptr;
    if (!isLiveControl(control)) return paramErr;
    // The root has no container.
    if (!control->parent) return errUnknownControl;
    *parent = control->parent;
    return noErr;
}

OSStatus CountSubControls(ControlRef control, UInt16* count) {
    if (!count) return paramErr;
    *count = 0;
    if (!isLiveControl(control)) return paramErr;
    *count = static_cast<UInt16>(control->children.size());
    return noErr;
}

// The index counts from 1. With three children, index 1 gives children[0] and index 3 gives
// children[2], while 0 and 4 return errUnknownControl.
OSStatus GetIndexedSubControl(ControlRef control, UInt16 index, ControlRef* sub) {
    if (!sub) return paramErr;
    *sub = nullptr;
    if (!isLiveControl(control)) return paramErr;
    if (index < 1 || index > control->children.size()) return errUnknownControl;
    *sub = control->children[index - 1];
    return noErr;
}

// Moves the control with all it holds to the last place in container, even when it is already
// there. Everything that can be refused or can fail comes before the first change, so a failed
// call leaves the tree as it was.
OSStatus EmbedControl(ControlRef control, ControlRef container) try {
    if (!isLiveControl(control) || !isLiveControl(container)) return paramErr;
    if (control->kind == kPXControlKindRoot || !isEmbedder(container)) return paramErr;
    // A control cannot go inside itself or inside what it holds.
    for (ControlRef up = container; up; up = up->parent)
        if (up == control) return paramErr;
    // Room first: a control taken out of its container must find its new place.
    container->children.reserve(container->children.size() + 1);
    if (control->owner != container->owner) {
        // A default button belongs to its window; it does not travel.
        forgetDefaultButtonsOf(control);
        // This must follow the forgetting of default buttons, which finds the old window through
        // the owner fields overwritten here.
        setOwner(control, container->owner);
    }
    px::toolbox::detach(control);
    control->parent = container;
    container->children.push_back(control);
    return noErr;
} catch (...) {
    return memFullErr;
}

} // extern "C"
