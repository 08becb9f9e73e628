// Handlers on event targets and the dispatch of an event through them.
#include "toolbox_objects.h"

#include <algorithm>
#include <memory>

using px::toolbox::isLiveTarget;
using px::toolbox::registry;

// Class and kind must match in the same entry. A handler installed with no types therefore matches
// no event.
bool OpaqueEventHandlerRef::handles(UInt32 eventClass, UInt32 eventKind) const {
    for (const auto& type : types)
        if (type.eventClass == eventClass && type.eventKind == eventKind) return true;
    return false;
}

// Stands for the handler chain in progress.
struct OpaqueEventHandlerCallRef {
    // The object lives on the stack of SendEventToEventTarget, so a handler must not keep the
    // pointer after it returns.
    EventRef event;
};

namespace px::toolbox {

EventTargetRef newEventTarget(ControlRef control) {
    auto target = std::make_unique<OpaqueEventTargetRef>();
    target->control = control;
    registry().targets.insert(target.get());
    return target.release();
}

// The handlers leave the registry too, so a later RemoveEventHandler on one of them returns
// paramErr and never follows its pointer to the freed target.
void destroyEventTarget(EventTargetRef target) {
    for (auto& handler : target->handlers) {
        handler->installed = false;
        registry().handlers.erase(handler.get());
    }
    registry().targets.erase(target);
    delete target;
}

} // namespace px::toolbox

namespace {

// Drops the references held by the target's list and by the registry. The caller must pass a
// shared_ptr of its own, not the element in either container, or the handler could be freed
// halfway through.
void uninstall(const std::shared_ptr<OpaqueEventHandlerRef>& handler) {
    handler->installed = false;
    auto& list = handler->target->handlers;
    auto at = std::find(list.begin(), list.end(), handler);
    if (at != list.end()) list.erase(at);
    registry().handlers.erase(handler.get());
}

} // namespace

extern "C" {

// The UPP is the procedure pointer itself. Nothing is allocated, which is why disposing of one has
// nothing to do.
EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc) {
    return proc;
}

void DisposeEventHandlerUPP(EventHandlerUPP upp) {
    (void)upp;
}

// The type list is copied, so the caller may discard it. The reference handed out does not own the
// handler: it holds until the handler is removed or its target destroyed.
OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, ItemCount numTypes,
                             const EventTypeSpec* list, void* userData,
                             EventHandlerRef* outRef) try {
    if (outRef) *outRef = nullptr;
    if (!isLiveTarget(target) || !handler || (numTypes && !list)) return paramErr;
    auto installed = std::make_shared<OpaqueEventHandlerRef>();
    installed->target = target;
    installed->proc = handler;
    installed->types.assign(list, list + numTypes);
    installed->userData = userData;
    // Room on the target first: once registered, the handler must also run.
    target->handlers.reserve(target->handlers.size() + 1);
    registry().handlers[installed.get()] = installed;
    target->handlers.push_back(installed);
    if (outRef) *outRef = installed.get();
    return noErr;
} catch (...) {
    return memFullErr;
}

OSStatus RemoveEventHandler(EventHandlerRef handler) {
    auto found = registry().handlers.find(handler);
    if (found == registry().handlers.end()) return paramErr;
    std::shared_ptr<OpaqueEventHandlerRef> keep = found->second;
    uninstall(keep);
    return noErr;
}

// Removes one handler, the newest that matches both procedure and user data. If the same pair was
// installed twice, the older one stays until a second call.
OSStatus PXRemoveEventHandlerFor(EventTargetRef target, EventHandlerUPP handler, void* userData) {
    if (!isLiveTarget(target)) return paramErr;
    auto& list = target->handlers;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if ((*it)->proc == handler && (*it)->userData == userData) {
            // The copy keeps the handler alive while uninstall erases the element that the
            // iterator refers to. The loop must end here, as its iterators are no longer valid.
            std::shared_ptr<OpaqueEventHandlerRef> keep = *it;
            uninstall(keep);
            return noErr;
        }
    }
    return eventNotHandledErr;
}

ItemCount PXCountEventHandlers(EventTargetRef target) {
    return isLiveTarget(target) ? target->handlers.size() : 0;
}

// Handlers run newest first until one returns something other than eventNotHandledErr, and an
// error stops the chain just as success does. With A, B and C installed in that order, C runs
// first; if it declines and B returns noErr, A is not called.
OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target) try {
    if (!event || registry().events.count(event) == 0 || !isLiveTarget(target)) return paramErr;
    // Copied before any handler runs, so matching the later ones does not read the event again.
    UInt32 eventClass = event->eventClass;
    UInt32 eventKind = event->eventKind;
    // A handler may remove handlers, or dispose of the control and with it
    // the target: walk a copy, and ask each handler whether it still stands.
    std::vector<std::shared_ptr<OpaqueEventHandlerRef>> chain(target->handlers.rbegin(),
                                                              target->handlers.rend());
    // Handlers installed during the dispatch are not in the copied chain and first see the next
    // event.
    OpaqueEventHandlerCallRef call{event};
    for (const auto& handler : chain) {
        if (!handler->installed || !handler->handles(eventClass, eventKind)) continue;
        OSStatus status = handler->proc(&call, event, handler->userData);
        if (status != eventNotHandledErr) return status;
    }
    // The standard behaviour of our controls has nothing to add.
    return eventNotHandledErr;
} catch (...) {
    return memFullErr;
}

} // extern "C"
