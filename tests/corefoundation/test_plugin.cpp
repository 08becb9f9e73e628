// A plug-in with one factory, loaded by the bundle tests with dlopen.
#include <platform/core_objects.h>

#include <cstdlib>

#define TEST_PLUGIN_TYPE "7A3F0C2E-0B6D-4E59-9C1A-1D2B3C4D5E6F"
#define TEST_PLUGIN_FACTORY "0C9E4B52-6A1D-4F3B-8E2C-5D6A7B8C9D0E"

namespace {
struct Instance {
    CFUUIDRef factory;
};
} // namespace

extern "C" {

PLATFORM_API int gTestPlugInMarker = 4400;

PLATFORM_API void* TestPlugInFactory(CFAllocatorRef allocator, CFUUIDRef type) {
    CFUUIDRef mine = CFUUIDCreateFromString(allocator, CFSTR(TEST_PLUGIN_TYPE));
    bool ours = CFEqual(type, mine);
    CFRelease(mine);
    if (!ours) return nullptr;
    auto instance = static_cast<Instance*>(std::malloc(sizeof(Instance)));
    instance->factory = CFUUIDCreateFromString(allocator, CFSTR(TEST_PLUGIN_FACTORY));
    CFPlugInAddInstanceForFactory(instance->factory);
    return instance;
}

// Unregisters from inside the plug-in, as a real instance does on its last release.
PLATFORM_API void TestPlugInRelease(void* object) {
    auto instance = static_cast<Instance*>(object);
    CFPlugInRemoveInstanceForFactory(instance->factory);
    CFRelease(instance->factory);
    std::free(instance);
}

} // extern "C"
