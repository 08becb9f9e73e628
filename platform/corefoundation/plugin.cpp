// Plug-ins: bundles whose Info.plist names factories, and the registry that
// counts the instances each factory has handed out.
//
// An instance keeps its plug-in's executable open even after the host has
// released the bundle. When the last instance goes, its code is usually
// still running (it unregisters itself on the way out), so the executable is
// not closed there and then but at the next call that comes from the host.
#include "bundle_internal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

using UUIDKey = std::array<UInt8, 16>;

// An entry can outlive its bundle. While instances remain, plugInBundleFreed only clears the
// bundle pointer, so that later CFPlugInRemoveInstanceForFactory calls still find their count; the
// last of them erases the entry.
struct Factory {
    std::string functionName;
    CFBundleRef bundle = nullptr; // not retained; cleared when the bundle is freed
    // Held while instances exist. It is set when the count leaves zero, or in registerFactories
    // when a bundle takes over an entry that has instances but no executable. The last removal
    // moves it to unloadLater.
    std::shared_ptr<px::Executable> pinned;
    CFIndex instances = 0;
};

// The mutex guards both containers. It is not recursive, so code that may call back into the
// plug-in functions has to run with it released.
struct PlugInRegistry {
    std::mutex mutex;
    std::map<UUIDKey, Factory> factories;
    // Executables whose last instance is gone, waiting for unloadUnusedPlugIns to drop them.
    std::vector<std::shared_ptr<px::Executable>> unloadLater;
};

// The registry is allocated once and not deleted, so a plug-in that unregisters an instance during
// process exit still finds it intact.
PlugInRegistry& plugIns() {
    static auto* instance = new PlugInRegistry;
    return *instance;
}

// The 16 raw bytes are the map key, so two spellings of a UUID that parse to the same bytes meet
// in the same entry.
UUIDKey keyOf(CFUUIDBytes bytes) {
    UUIDKey key;
    std::memcpy(key.data(), &bytes, 16);
    return key;
}

// Null or an object of another type gives false and leaves key untouched.
bool keyOf(CFUUIDRef uuid, UUIDKey& key) {
    if (!uuid || CFGetTypeID(uuid) != CFUUIDGetTypeID()) return false;
    key = keyOf(CFUUIDGetUUIDBytes(uuid));
    return true;
}

// The parsed UUID object is owned here; its bytes are copied into key before it is released.
bool keyOfString(CFTypeRef text, UUIDKey& key) {
    if (!text || CFGetTypeID(text) != CFStringGetTypeID()) return false;
    CFUUIDRef uuid = CFUUIDCreateFromString(kCFAllocatorDefault, static_cast<CFStringRef>(text));
    if (!uuid) return false;
    key = keyOf(CFUUIDGetUUIDBytes(uuid));
    CFRelease(uuid);
    return true;
}

// The dictionary is borrowed and must not be released. An absent entry and one of the wrong type
// both give nullptr.
CFDictionaryRef infoDictionary(CFBundleRef bundle, CFStringRef key) {
    CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundle, key);
    return value && CFGetTypeID(value) == CFDictionaryGetTypeID()
               ? static_cast<CFDictionaryRef>(value)
               : nullptr;
}

// The pointers are borrowed from dict, so the pairs are usable only as long as dict keeps its
// entries.
std::vector<std::pair<const void*, const void*>> entriesOf(CFDictionaryRef dict) {
    CFIndex count = CFDictionaryGetCount(dict);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    std::vector<std::pair<const void*, const void*>> entries;
    for (size_t i = 0; i < keys.size(); ++i)
        entries.emplace_back(keys[i], values[i]);
    return entries;
}

std::string shown(CFTypeRef value) {
    const char* text = value && CFGetTypeID(value) == CFStringGetTypeID()
                           ? PXStringGetUTF8(static_cast<CFStringRef>(value))
                           : nullptr;
    return text ? "\"" + std::string(text) + "\"" : "an entry that is not a string";
}

// The plug-in entries of Info.plist that cannot be used. They are passed
// over as if absent, which would make a damaged pane vanish without a
// word: the bundle keeps what was wrong, for the host to say.
void checkPlugInEntries(__CFBundle* bundle) {
    const std::string where = bundle->path + "/Contents/Info.plist: ";
    auto problem = [&](const std::string& what) { bundle->problems.push_back(where + what); };
    // Holds only factories that have both a valid UUID and a string as function. A type naming a
    // factory with a bad function is therefore reported a second time below, as not in
    // CFPlugInFactories.
    std::vector<UUIDKey> declared;
    CFTypeRef factories = CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFPlugInFactories"));
    if (factories && CFGetTypeID(factories) != CFDictionaryGetTypeID()) {
        problem("CFPlugInFactories is not a dictionary");
    } else if (factories) {
        for (auto [id, function] : entriesOf(static_cast<CFDictionaryRef>(factories))) {
            UUIDKey key;
            if (!keyOfString(id, key))
                problem("CFPlugInFactories: " + shown(id) + " is not a factory UUID");
            else if (!function || CFGetTypeID(function) != CFStringGetTypeID())
                problem("CFPlugInFactories: the function of " + shown(id) + " is not a string");
            else
                declared.push_back(key);
        }
    }
    CFTypeRef types = CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFPlugInTypes"));
    if (types && CFGetTypeID(types) != CFDictionaryGetTypeID()) {
        problem("CFPlugInTypes is not a dictionary");
        return;
    }
    if (!types) return;
    for (auto [type, ids] : entriesOf(static_cast<CFDictionaryRef>(types))) {
        UUIDKey key;
        if (!keyOfString(type, key)) {
            problem("CFPlugInTypes: " + shown(type) + " is not a type UUID");
            continue;
        }
        if (!ids || CFGetTypeID(ids) != CFArrayGetTypeID()) {
            problem("CFPlugInTypes: the factories of " + shown(type) + " are not an array");
            continue;
        }
        auto array = static_cast<CFArrayRef>(ids);
        // An empty array gets its message here because the loop below would pass over it without
        // one.
        if (CFArrayGetCount(array) == 0)
            problem("CFPlugInTypes: " + shown(type) + " names no factory");
        for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
            CFTypeRef id = CFArrayGetValueAtIndex(array, i);
            UUIDKey factory;
            if (!keyOfString(id, factory))
                problem("CFPlugInTypes: the factory " + shown(id) + " of " + shown(type) +
                        " is not a UUID");
            else if (std::find(declared.begin(), declared.end(), factory) == declared.end())
                problem("CFPlugInTypes: the factory " + shown(id) + " of " + shown(type) +
                        " is not in CFPlugInFactories");
        }
    }
}

void registerFactories(__CFBundle* bundle) {
    if (bundle->factoriesRegistered) return;
    // Set before the work, so that a bundle handed in again gets its problems recorded and its
    // factories entered only once.
    bundle->factoriesRegistered = true;
    checkPlugInEntries(bundle);
    CFDictionaryRef declared = infoDictionary(bundle, CFSTR("CFPlugInFactories"));
    if (!declared) return;
    PlugInRegistry& r = plugIns();
    std::lock_guard lock(r.mutex);
    for (auto [id, function] : entriesOf(declared)) {
        UUIDKey key;
        const char* name = function && CFGetTypeID(function) == CFStringGetTypeID()
                               ? PXStringGetUTF8(static_cast<CFStringRef>(function))
                               : nullptr;
        // Unusable entries are left before the lookup, because operator[] would create an empty
        // Factory for them.
        if (!name || !keyOfString(id, key)) continue;
        Factory& factory = r.factories[key];
        // The first live bundle that declares a factory keeps it; a factory
        // whose bundle was freed is taken over by the new one.
        if (factory.bundle) continue;
        // Reached for a new entry and for one whose bundle was freed; in the second case the
        // instance count carries over.
        factory.functionName = name;
        factory.bundle = bundle;
        if (factory.instances > 0 && !factory.pinned) factory.pinned = bundle->executable;
    }
}

} // namespace

namespace px {

// Takes the whole list under the lock and drops it afterwards. A destructor that unregistered an
// instance would lock the same mutex again and hang if it were still held. An executable closes
// only when no other shared_ptr refers to it.
void unloadUnusedPlugIns() {
    std::vector<std::shared_ptr<Executable>> closing;
    {
        PlugInRegistry& r = plugIns();
        std::lock_guard lock(r.mutex);
        closing.swap(r.unloadLater);
    }
    closing.clear(); // outside the lock: closing may run the executable's destructors
}

void plugInBundleFreed(CFBundleRef bundle) {
    PlugInRegistry& r = plugIns();
    std::lock_guard lock(r.mutex);
    // The walk goes through the whole map, since one bundle may declare several factories.
    for (auto it = r.factories.begin(); it != r.factories.end();) {
        if (it->second.bundle != bundle) {
            ++it;
            continue;
        }
        // With the pointer cleared, CFPlugInInstanceCreate refuses the factory and another bundle
        // can take it over in registerFactories.
        it->second.bundle = nullptr;
        if (it->second.instances == 0)
            it = r.factories.erase(it);
        else
            ++it;
    }
}

// The comparison is by pointer, so once plugInBundleFreed has run for a bundle the answer is false
// even if instances remain.
bool plugInHasInstances(CFBundleRef bundle) {
    PlugInRegistry& r = plugIns();
    std::lock_guard lock(r.mutex);
    for (auto& [key, factory] : r.factories)
        if (factory.bundle == bundle && factory.instances > 0) return true;
    return false;
}

} // namespace px

extern "C" {

// The plug-in is the bundle object itself, and the caller owns it. Registering here is what makes
// its factories known to CFPlugInInstanceCreate.
CFPlugInRef CFPlugInCreate(CFAllocatorRef alloc, CFURLRef plugInURL) try {
    CFBundleRef bundle = CFBundleCreate(alloc, plugInURL);
    if (bundle) registerFactories(bundle);
    return bundle;
} catch (...) {
    return nullptr;
}

CFBundleRef CFPlugInGetBundle(CFPlugInRef plugIn) try {
    return plugIn && CFGetTypeID(plugIn) == CFBundleGetTypeID() ? plugIn : nullptr;
} catch (...) {
    return nullptr;
}

// The caller owns the returned array. A bad argument gives null, while a plug-in without matching
// factories gives an empty array. The ids are not checked against CFPlugInFactories, so
// CFPlugInInstanceCreate may still refuse one.
CFArrayRef CFPlugInFindFactoriesForPlugInTypeInPlugIn(CFUUIDRef typeUUID, CFPlugInRef plugIn) try {
    UUIDKey wanted;
    if (!keyOf(typeUUID, wanted) || !CFPlugInGetBundle(plugIn)) return nullptr;
    CFMutableArrayRef result = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    CFDictionaryRef types = infoDictionary(plugIn, CFSTR("CFPlugInTypes"));
    if (!types) return result;
    for (auto [type, ids] : entriesOf(types)) {
        UUIDKey key;
        // The search goes on after a match, so two keys that spell the wanted UUID differently
        // both contribute their factories.
        if (!keyOfString(type, key) || key != wanted) continue;
        if (!ids || CFGetTypeID(ids) != CFArrayGetTypeID()) continue;
        auto array = static_cast<CFArrayRef>(ids);
        for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
            CFTypeRef text = CFArrayGetValueAtIndex(array, i);
            if (!text || CFGetTypeID(text) != CFStringGetTypeID()) continue;
            CFUUIDRef factory =
                CFUUIDCreateFromString(kCFAllocatorDefault, static_cast<CFStringRef>(text));
            if (!factory) continue;
            CFArrayAppendValue(result, factory);
            // The array holds its own reference through kCFTypeArrayCallBacks, so the one from the
            // create call is given up.
            CFRelease(factory);
        }
    }
    return result;
} catch (...) {
    return nullptr;
}

void* CFPlugInInstanceCreate(CFAllocatorRef alloc, CFUUIDRef factoryUUID, CFUUIDRef typeUUID) try {
    px::unloadUnusedPlugIns();
    UUIDKey key;
    if (!keyOf(factoryUUID, key)) return nullptr;
    CFBundleRef bundle = nullptr;
    std::string functionName;
    {
        PlugInRegistry& r = plugIns();
        std::lock_guard lock(r.mutex);
        auto found = r.factories.find(key);
        // An entry without a bundle is kept only for its remaining instances; there is no bundle
        // to look the function up in.
        if (found == r.factories.end() || !found->second.bundle) {
            px::setBundleError("no plug-in alive declares the factory");
            return nullptr;
        }
        bundle = found->second.bundle;
        // Copied out, because the entry may change once the lock is released.
        functionName = found->second.functionName;
    }
    CFStringRef name =
        CFStringCreateWithCString(kCFAllocatorDefault, functionName.c_str(), kCFStringEncodingUTF8);
    void* function = CFBundleGetFunctionPointerForName(bundle, name);
    if (name) CFRelease(name);
    if (!function) return nullptr;
    using FactoryFunction = void* (*)(CFAllocatorRef, CFUUIDRef);
    // The factory registers its instance itself, so the lock is not held here.
    return reinterpret_cast<FactoryFunction>(function)(alloc, typeUUID);
} catch (...) {
    return nullptr;
}

void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID) try {
    UUIDKey key;
    if (!keyOf(factoryID, key)) return;
    PlugInRegistry& r = plugIns();
    std::lock_guard lock(r.mutex);
    auto found = r.factories.find(key);
    if (found == r.factories.end()) return;
    Factory& factory = found->second;
    // Only the step from 0 to 1 pins the executable. The test sees the value before the increment,
    // so a second instance, going from 1 to 2, leaves the pin as it is.
    if (factory.instances++ == 0 && factory.bundle)
        factory.pinned = static_cast<__CFBundle*>(factory.bundle)->executable;
} catch (...) {
}

void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID) try {
    UUIDKey key;
    if (!keyOf(factoryID, key)) return;
    PlugInRegistry& r = plugIns();
    std::lock_guard lock(r.mutex);
    auto found = r.factories.find(key);
    // Surplus removals are ignored, so the count never falls below zero.
    if (found == r.factories.end() || found->second.instances == 0) return;
    Factory& factory = found->second;
    if (--factory.instances > 0) return;
    // The caller may be code inside this executable. Handing the reference on, instead of
    // releasing it, keeps that code loaded until unloadUnusedPlugIns runs.
    if (factory.pinned) r.unloadLater.push_back(std::move(factory.pinned));
    factory.pinned.reset();
    // plugInBundleFreed left this entry for the sake of its instances; with the last one gone,
    // nothing else would erase it.
    if (!factory.bundle) r.factories.erase(found);
} catch (...) {
}

CFIndex PXPlugInInstanceCount(CFUUIDRef factoryID) try {
    UUIDKey key;
    if (!keyOf(factoryID, key)) return 0;
    PlugInRegistry& r = plugIns();
    std::lock_guard lock(r.mutex);
    auto found = r.factories.find(key);
    return found == r.factories.end() ? 0 : found->second.instances;
} catch (...) {
    return 0;
}

void PXPlugInUnloadUnused(void) try { px::unloadUnusedPlugIns(); } catch (...) {
}

} // extern "C"
