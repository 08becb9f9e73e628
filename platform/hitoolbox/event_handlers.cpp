// Handlers on event targets and the dispatch of an event through them.
#include "toolbox_objects.h"

#include <algorithm>

using toolbox::isLiveTarget;
using toolbox::registry;

bool OpaqueEventHandlerRef::handles(UInt32 eventClass, UInt32 eventKind) const {
    for (const auto& type : types)
        if (type.eventClass == eventClass && type.eventKind == eventKind) return true;
    return false;
}

namespace toolbox {

EventTargetRef newEventTarget(ControlRef control) {
    auto* target = new OpaqueEventTargetRef();
    target->control = control;
    registry().targets.insert(target);
    return target;
}

void destroyEventTarget(EventTargetRef target) {
    for (auto& handler : target->handlers) {
        handler->installed = false;
        registry().handlers.erase(handler.get());
    }
    registry().targets.erase(target);
    delete target;
}

} // namespace toolbox

// Stands for the handler chain in progress.
struct OpaqueEventHandlerCallRef {
    EventRef event;
};

EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc) {
    return proc;
}

void DisposeEventHandlerUPP(EventHandlerUPP upp) {
    (void)upp;
}

OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, ItemCount numTypes,
                             const EventTypeSpec* list, void* userData, EventHandlerRef* outRef) {
    if (outRef) *outRef = nullptr;
    if (!isLiveTarget(target) || !handler || (numTypes && !list)) return paramErr;
    auto installed = std::make_shared<OpaqueEventHandlerRef>();
    installed->target = target;
    installed->proc = handler;
    installed->types.assign(list, list + numTypes);
    installed->userData = userData;
    target->handlers.push_back(installed);
    registry().handlers[installed.get()] = installed;
    if (outRef) *outRef = installed.get();
    return noErr;
}

static void uninstall(const std::shared_ptr<OpaqueEventHandlerRef>& handler) {
    handler->installed = false;
    auto& list = handler->target->handlers;
    auto at = std::find(list.begin(), list.end(), handler);
    if (at != list.end()) list.erase(at);
    registry().handlers.erase(handler.get());
}

OSStatus RemoveEventHandler(EventHandlerRef handler) {
    auto found = registry().handlers.find(handler);
    if (found == registry().handlers.end()) return paramErr;
    std::shared_ptr<OpaqueEventHandlerRef> keep = found->second;
    uninstall(keep);
    return noErr;
}

OSStatus PXRemoveEventHandlerFor(EventTargetRef target, EventHandlerUPP handler, void* userData) {
    if (!isLiveTarget(target)) return paramErr;
    auto& list = target->handlers;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if ((*it)->proc == handler && (*it)->userData == userData) {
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

OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target) {
    if (!event || registry().events.count(event) == 0 || !isLiveTarget(target)) return paramErr;
    UInt32 eventClass = event->eventClass;
    UInt32 eventKind = event->eventKind;
    // A handler may remove handlers, or dispose of the control and with it
    // the target: walk a copy, and ask each handler whether it still stands.
    std::vector<std::shared_ptr<OpaqueEventHandlerRef>> chain(target->handlers.rbegin(),
                                                              target->handlers.rend());
    OpaqueEventHandlerCallRef call{event};
    for (const auto& handler : chain) {
        if (!handler->installed || !handler->handles(eventClass, eventKind)) continue;
        OSStatus status = handler->proc(&call, event, handler->userData);
        if (status != eventNotHandledErr) return status;
    }
    // The standard behaviour of our controls has nothing to add.
    return eventNotHandledErr;
}
