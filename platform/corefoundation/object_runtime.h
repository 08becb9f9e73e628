// The common header of every reference-counted object and the table of
// object types. Internal to the platform library.
//
// The C entry points of the platform are function-try-blocks: the C++ inside
// can only throw when memory runs out, and that must reach a C caller as the
// call's failure value (nullptr, false, memFullErr), never as an exception.
#ifndef PLATFORM_COREFOUNDATION_OBJECT_RUNTIME_H
#define PLATFORM_COREFOUNDATION_OBJECT_RUNTIME_H

#include <platform/core_objects.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>

namespace px {

// Type IDs are fixed so that they can be compared without a lookup; 0 is
// never a valid type.
enum TypeID : CFTypeID {
    kTypeString = 1,
    kTypeArray,
    kTypeDictionary,
    kTypeNumber,
    kTypeBoolean,
    kTypeUUID,
    kTypeURL,
    kTypeBundle,
    kTypeCount // one past the last
};

struct TypeClass {
    const char* name;
    // Runs the destructor of the concrete object; the memory is the runtime's.
    void (*destroy)(void* object);
    // Both objects are of this type and not the same pointer.
    bool (*equal)(CFTypeRef a, CFTypeRef b);
    CFHashCode (*hash)(CFTypeRef object);
};

inline constexpr uint32_t kLiveMagic = 0x4F424A31;  // "OBJ1"
inline constexpr uint32_t kFreedMagic = 0x44454144; // "DEAD"

struct ObjectHeader {
    uint32_t magic = kLiveMagic;
    bool immortal = false;
    // Where the memory came from: 0 from malloc, else the size class of a
    // block of the runtime's plus one (allocateObject).
    uint8_t block = 0;
    CFTypeID type = 0;
    std::atomic<CFIndex> refCount{1};

    constexpr ObjectHeader() = default;
    constexpr ObjectHeader(CFTypeID t, bool isImmortal)
        : immortal(isImmortal), type(t), refCount(1) {}
};

void registerTypeClass(CFTypeID type, const TypeClass& cls);
const char* typeName(CFTypeID type);

// The registered types, by ID; read by the checks below, which every call
// on an object makes.
extern TypeClass g_typeClasses[kTypeCount];

// The class of a registered type, or nullptr.
inline const TypeClass* typeClass(CFTypeID type) {
    if (type == 0 || type >= kTypeCount || !g_typeClasses[type].name) return nullptr;
    return &g_typeClasses[type];
}

// Counts a freshly built object as alive.
void noteCreated(CFTypeID type);

// Memory for an object of `size` bytes, or nullptr when none is left, with
// in *block what the object's header must record of it for the memory to
// go back when the object is freed.
void* allocateObject(size_t size, uint8_t* block);

// Stops the process with a message; used for misuse that would corrupt memory.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Stops the process naming what cf is: a freed object or no object at all.
[[noreturn]] void badObject(CFTypeRef cf, const char* caller);

// The header of a live object, or a fatal error for anything else. A
// quarantined object's memory is still ours, so its mark can be read
// without a lookup; only a bad mark costs one.
inline const ObjectHeader* checkedHeader(CFTypeRef cf, const char* caller) {
    auto header = static_cast<const ObjectHeader*>(cf);
    if (header->magic == kLiveMagic && typeClass(header->type)) [[likely]]
        return header;
    badObject(cf, caller);
}

template <class T> void destroyAs(void* object) {
    static_cast<T*>(object)->~T();
}

// Builds a counted object of type T (which derives from ObjectHeader). The
// memory comes from the runtime because it takes it back itself, at once
// or, where the quarantine is on, once the object has waited there.
template <class T, class... Args> T* create(CFTypeID type, Args&&... args) {
    uint8_t block = 0;
    void* memory = allocateObject(sizeof(T), &block);
    if (!memory) return nullptr;
    T* object = new (memory) T(std::forward<Args>(args)...);
    object->magic = kLiveMagic;
    object->immortal = false;
    object->block = block;
    object->type = type;
    object->refCount.store(1, std::memory_order_relaxed);
    noteCreated(type);
    return object;
}

// A typed view of an object, or nullptr when cf is null or of another type.
template <class T> T* as(CFTypeRef cf, CFTypeID type) {
    if (!cf) return nullptr;
    const ObjectHeader* header = checkedHeader(cf, "type check");
    if (header->type != type) return nullptr;
    return const_cast<T*>(static_cast<const T*>(header));
}

} // namespace px

#endif
