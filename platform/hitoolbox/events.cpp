// Events and their parameters.
#include "toolbox_objects.h"

#include <cstring>
#include <memory>

using px::toolbox::registry;

namespace {

// Looks the address up without reading through it, so a pointer to a released event can be tested.
bool isLiveEvent(EventRef event) {
    return event && registry().events.count(event) != 0;
}

} // namespace

extern "C" {

// The event is registered while the unique_ptr still owns it, so a failed insertion frees it and
// *outEvent stays null.
OSStatus CreateEvent(CFAllocatorRef alloc, UInt32 eventClass, UInt32 kind, EventTime when,
                     EventAttributes flags, EventRef* outEvent) try {
    (void)alloc;
    (void)flags;
    if (!outEvent) return paramErr;
    *outEvent = nullptr;
    auto event = std::make_unique<OpaqueEventRef>();
    event->eventClass = eventClass;
    event->eventKind = kind;
    event->when = when;
    registry().events.insert(event.get());
    *outEvent = event.release();
    return noErr;
} catch (...) {
    return memFullErr;
}

// Events carry no retain count here: a single release destroys the event and the parameters stored
// in it.
void ReleaseEvent(EventRef event) {
    if (!isLiveEvent(event)) return;
    registry().events.erase(event);
    delete event;
}

UInt32 GetEventClass(EventRef event) {
    return isLiveEvent(event) ? event->eventClass : 0;
}

UInt32 GetEventKind(EventRef event) {
    return isLiveEvent(event) ? event->eventKind : 0;
}

// The bytes are copied, so the caller's buffer may go at once. A second parameter of the same name
// replaces the first, type included. Null data is accepted when size is 0.
OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, UInt32 size,
                           const void* data) try {
    if (!isLiveEvent(event) || (size && !data)) return paramErr;
    const auto* bytes = static_cast<const UInt8*>(data);
    event->parameters[name] = {type, std::vector<UInt8>(bytes, bytes + size)};
    return noErr;
} catch (...) {
    return memFullErr;
}

// Type and size are reported before the type check, so a caller that asked for the wrong type
// still learns the right one.
OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* actualType, UInt32 bufferSize, UInt32* actualSize,
                           void* data) {
    if (!isLiveEvent(event)) return paramErr;
    auto found = event->parameters.find(name);
    if (found == event->parameters.end()) return eventParameterNotFoundErr;
    const auto& param = found->second;
    if (actualType) *actualType = param.type;
    if (actualSize) *actualSize = static_cast<UInt32>(param.bytes.size());
    if (param.type != desiredType) return paramErr;
    // With no buffer this is a question about the size: ask first, allocate, then call again. The
    // type must match even for the question.
    if (!data) return noErr;
    if (bufferSize < param.bytes.size()) return paramErr;
    // The data pointer of an empty vector may be null, which memcpy does not allow even for zero
    // bytes.
    if (!param.bytes.empty()) std::memcpy(data, param.bytes.data(), param.bytes.size());
    return noErr;
}

} // extern "C"
