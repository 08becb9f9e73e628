// The records behind the opaque toolbox references, and the registries that
// tell a live reference from a stale one. Every public call checks its
// references here first, so a pane that holds on to a control its nib window
// took away gets an error status instead of touching freed memory.
//
// The C entry points that allocate are function-try-blocks that answer
// memFullErr (or nothing, for a call without a status) when memory runs out;
// each keeps what it builds in an owner until it is registered, so a failed
// call leaves no half-made object behind.
#ifndef PLATFORM_HITOOLBOX_TOOLBOX_OBJECTS_H
#define PLATFORM_HITOOLBOX_TOOLBOX_OBJECTS_H

#include <platform/toolbox.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct OpaqueMenuRef {
    struct Item {
        CFStringRef text; // retained
        bool enabled;
        MenuCommand command;
        MenuItemAttributes attributes;
    };
    SInt16 menuID = 0;
    std::vector<Item> items;
};

struct OpaqueEventHandlerRef {
    EventTargetRef target = nullptr;
    EventHandlerUPP proc = nullptr;
    std::vector<EventTypeSpec> types;
    void* userData = nullptr;
    // Cleared on removal; a dispatch already under way skips the handler.
    bool installed = true;

    bool handles(UInt32 eventClass, UInt32 eventKind) const;
};

struct OpaqueEventTargetRef {
    ControlRef control = nullptr;
    // Oldest first; dispatch walks it backwards.
    std::vector<std::shared_ptr<OpaqueEventHandlerRef>> handlers;
};

struct OpaqueControlRef {
    PXControlKind kind = kPXControlKindUserPane;
    WindowRef owner = nullptr;
    ControlRef parent = nullptr;
    std::vector<ControlRef> children;
    Rect bounds = {0, 0, 0, 0};
    ControlID id = {0, 0};
    SInt16 value = 0;
    SInt16 minimum = 0;
    SInt16 maximum = 0;
    bool enabled = true;
    bool visible = true;
    bool autoToggle = false;
    UInt32 features = 0;
    SInt32 reference = 0;
    CFStringRef title = nullptr;            // retained; the text of a static text
    MenuRef menu = nullptr;                 // popup buttons only; owned
    OpaqueEventTargetRef* target = nullptr; // owned
};

struct OpaqueWindowPtr {
    Rect bounds = {0, 0, 0, 0};
    CFStringRef title = nullptr; // retained
    ControlRef root = nullptr;
    ControlRef defaultButton = nullptr;
    // For a window built from a nib: "<nib file>: window "<name>"".
    std::string nibSource;
};

struct OpaqueEventRef {
    struct Parameter {
        EventParamType type;
        std::vector<UInt8> bytes;
    };
    UInt32 eventClass = 0;
    UInt32 eventKind = 0;
    EventTime when = 0;
    std::map<EventParamName, Parameter> parameters;
};

namespace px::toolbox {

// The live references of one kind. The set is the authority; in front of it
// sits a small table with one slot per hash of the address, holding only
// references that are live now: the panes ask about the same few dozen
// controls and menus many times a click, and a slot that holds the
// reference answers without the set. A reference leaves its slot when it
// leaves the set, so a stale one is never taken for live, and a reference
// whose slot another one holds is simply asked of the set.
template <typename Ref> class LiveSet {
  public:
    bool insert(Ref ref) { return refs_.insert(ref).second; }
    void erase(Ref ref) {
        Ref& slot = slots_[slotOf(ref)];
        if (slot == ref) slot = nullptr;
        refs_.erase(ref);
    }
    bool contains(Ref ref) { return slots_[slotOf(ref)] == ref || containsUnslotted(ref); }
    size_t size() const { return refs_.size(); }

  private:
    [[gnu::noinline]] bool containsUnslotted(Ref ref) {
        if (refs_.count(ref) == 0) return false;
        slots_[slotOf(ref)] = ref;
        return true;
    }
    static constexpr size_t kSlots = 1024;
    static size_t slotOf(Ref ref) {
        // Records are at least 16-byte aligned: the low bits tell nothing.
        const auto address = reinterpret_cast<std::uintptr_t>(ref);
        return (address >> 4 ^ address >> 14) & (kSlots - 1);
    }
    std::unordered_set<Ref> refs_;
    Ref slots_[kSlots] = {};
};

// Everything alive now, one set per kind of reference.
struct Registry {
    LiveSet<WindowRef> windows;
    LiveSet<ControlRef> controls; // roots included
    LiveSet<MenuRef> menus;
    std::unordered_set<EventTargetRef> targets;
    std::unordered_map<EventHandlerRef, std::shared_ptr<OpaqueEventHandlerRef>> handlers;
    std::unordered_set<EventRef> events;
    std::unordered_set<IBNibRef> nibs;
    std::unordered_set<DialogRef> alerts;
};
// Inline, as are the checks below: every toolbox call makes one.
[[gnu::always_inline]] inline Registry& registry() {
    static Registry* instance = new Registry(); // never destroyed: live until exit
    return *instance;
}

[[gnu::always_inline]] inline bool isLiveWindow(WindowRef window) {
    return window && registry().windows.contains(window);
}
[[gnu::always_inline]] inline bool isLiveControl(ControlRef control) {
    return control && registry().controls.contains(control);
}
[[gnu::always_inline]] inline bool isLiveMenu(MenuRef menu) {
    return menu && registry().menus.contains(menu);
}
bool isLiveTarget(EventTargetRef target);

// A new control of the given kind, owned by window and embedded last in its
// root (or unattached when window is null: the root itself).
ControlRef newControl(PXControlKind kind, WindowRef window, const Rect* bounds);
// Frees the control, everything embedded in it, its menu and its handlers.
void destroyControl(ControlRef control);

MenuRef newMenu(SInt16 menuID);
void destroyMenu(MenuRef menu);

EventTargetRef newEventTarget(ControlRef control);
void destroyEventTarget(EventTargetRef target);

// Keeps min <= max and the value inside them.
void pinValue(ControlRef control);

// Notes that a window built from a nib lacks the control asked for, for
// PXNibCopyMissingControls.
void noteMissingControl(WindowRef window, const ControlID& id);

} // namespace px::toolbox

#endif
