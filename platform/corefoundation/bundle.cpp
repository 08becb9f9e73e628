// Bundles and plug-ins: not yet loaded from disk.
#include "object_runtime.h"

[[maybe_unused]] static const bool registered =
    (px::registerTypeClass(px::kTypeBundle, {"CFBundle", nullptr, nullptr, nullptr}), true);

extern "C" {

CFTypeID CFBundleGetTypeID(void) { return px::kTypeBundle; }
CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef) { return nullptr; }
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef) { return nullptr; }
CFStringRef CFBundleGetIdentifier(CFBundleRef) { return nullptr; }
CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef) { return nullptr; }
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef, CFStringRef) { return nullptr; }
CFURLRef CFBundleCopyBundleURL(CFBundleRef) { return nullptr; }
CFURLRef CFBundleCopyResourceURL(CFBundleRef, CFStringRef, CFStringRef, CFStringRef) {
    return nullptr;
}
CFStringRef CFBundleCopyLocalizedString(CFBundleRef, CFStringRef key, CFStringRef value,
                                        CFStringRef) {
    if (!key) return nullptr;
    if (value && CFStringGetLength(value) > 0) return static_cast<CFStringRef>(CFRetain(value));
    return static_cast<CFStringRef>(CFRetain(key));
}
Boolean CFBundleLoadExecutable(CFBundleRef) { return false; }
Boolean CFBundleIsExecutableLoaded(CFBundleRef) { return false; }
void CFBundleUnloadExecutable(CFBundleRef) {}
void* CFBundleGetFunctionPointerForName(CFBundleRef, CFStringRef) { return nullptr; }
void* CFBundleGetDataPointerForName(CFBundleRef, CFStringRef) { return nullptr; }
const char* PXBundleGetLastError(void) { return ""; }
CFPlugInRef CFPlugInCreate(CFAllocatorRef, CFURLRef) { return nullptr; }
CFBundleRef CFPlugInGetBundle(CFPlugInRef plugIn) { return plugIn; }
CFArrayRef CFPlugInFindFactoriesForPlugInTypeInPlugIn(CFUUIDRef, CFPlugInRef) { return nullptr; }
void* CFPlugInInstanceCreate(CFAllocatorRef, CFUUIDRef, CFUUIDRef) { return nullptr; }
void CFPlugInAddInstanceForFactory(CFUUIDRef) {}
void CFPlugInRemoveInstanceForFactory(CFUUIDRef) {}
CFIndex PXPlugInInstanceCount(CFUUIDRef) { return 0; }

} // extern "C"
