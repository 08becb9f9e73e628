// The plug-in factory and the objects it hands out: the plug-in instance
// with its IUnknown functions, the PDE interface object with its ten-slot
// function table, and the reasons object (reasons_interface.cpp).
#include <pde/plugin_shell.h>

#include <cstdlib>

static HRESULT QueryInterface(void* thisPointer, REFIID iid, LPVOID* ppv);
static ULONG IUnknownAddRef(void* thisPointer);
static ULONG IUnknownRelease(void* thisPointer);
static OSStatus Retain(PMPlugInHeaderInterface* obj);
static OSStatus Release(PMPlugInHeaderInterface** objPtr);

// The factory identifier that the property list declares first for the
// dialog-extension type; null when the list lacks it.
static CFUUIDRef _MyCopyFactoryID(CFAllocatorRef allocator, CFBundleRef bundle, CFUUIDRef typeID) {
    // The value maps a type's UUID string to an array of factory UUID strings. A property list can
    // hold other kinds of value here, so each value's type is checked before its cast. Values read
    // from it are borrowed and not released.
    CFTypeRef types = CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFPlugInTypes"));
    if (types == nullptr || CFGetTypeID(types) != CFDictionaryGetTypeID()) return nullptr;
    // CFUUIDCreateString writes its hex digits in upper case and the lookup compares keys exactly,
    // so the property list must spell the type the same way.
    CFStringRef typeString = CFUUIDCreateString(allocator, typeID);
    if (typeString == nullptr) return nullptr;
    CFTypeRef factories = CFDictionaryGetValue(static_cast<CFDictionaryRef>(types), typeString);
    CFRelease(typeString);
    if (factories == nullptr || CFGetTypeID(factories) != CFArrayGetTypeID() ||
        CFArrayGetCount(static_cast<CFArrayRef>(factories)) < 1)
        return nullptr;
    CFTypeRef first = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(factories), 0);
    if (first == nullptr || CFGetTypeID(first) != CFStringGetTypeID()) return nullptr;
    // The caller owns the identifier returned here; it is null if the string cannot be turned into
    // a UUID.
    return CFUUIDCreateFromString(allocator, static_cast<CFStringRef>(first));
}

// Returns an instance whose single reference belongs to the caller, or null for a different type,
// an unavailable bundle or factory identifier, or lack of memory. Each failure path releases what
// was created before it.
void* PDEPluginFactory(CFAllocatorRef allocator, CFUUIDRef typeID) {
    CFUUIDRef pdeType = CFUUIDCreateFromString(kCFAllocatorDefault, CFSTR(kPDE_PlugInTypeIDStr));
    if (pdeType == nullptr) return nullptr;
    if (typeID == nullptr || !CFEqual(typeID, pdeType)) {
        CFRelease(pdeType);
        return nullptr;
    }

    CFBundleRef bundle = CFBundleGetBundleWithIdentifier(Common_GetBundleIdentifier());
    if (bundle == nullptr) {
        CFRelease(pdeType);
        return nullptr;
    }
    // The lookup returned a borrowed bundle, so it is held while its property list is read. The
    // identifier copied from it has a reference of its own and outlasts this hold.
    CFRetain(bundle);
    CFUUIDRef factoryID = _MyCopyFactoryID(allocator, bundle, typeID);
    CFRelease(bundle);
    if (factoryID == nullptr) {
        CFRelease(pdeType);
        return nullptr;
    }

    PDEPluginInstance* instance =
        static_cast<PDEPluginInstance*>(std::calloc(1, sizeof(PDEPluginInstance)));
    if (instance == nullptr) {
        CFRelease(factoryID);
        CFRelease(pdeType);
        return nullptr;
    }
    // The table lies inside the instance itself, so freeing the instance frees both.
    instance->functionTable = &instance->iunknown;
    instance->iunknown._reserved = nullptr;
    instance->iunknown.QueryInterface = QueryInterface;
    instance->iunknown.AddRef = IUnknownAddRef;
    instance->iunknown.Release = IUnknownRelease;
    // The reference from _MyCopyFactoryID passes to the instance, which is why only pdeType is
    // released below.
    instance->factoryID = factoryID;
    instance->refCount = 1;

    // Registering keeps the bundle loaded while the instance lives.
    CFPlugInAddInstanceForFactory(factoryID);
    CFRelease(pdeType);
    return instance;
}

// A fresh interface object with a table of its own, or null when memory
// runs out: an object without a table is never handed out.
static PDEInterfaceInstance* _MyCreateInterfaceInstance() {
    PDEInterfaceInstance* object =
        static_cast<PDEInterfaceInstance*>(std::malloc(sizeof(PDEInterfaceInstance)));
    if (object == nullptr) return nullptr;
    object->functionTable = nullptr;
    object->refCount = 1;
    PlugInIntfVTable* table =
        static_cast<PlugInIntfVTable*>(std::calloc(1, sizeof(PlugInIntfVTable)));
    if (table == nullptr) {
        std::free(object);
        return nullptr;
    }
    table->plugInHeader.Retain = Retain;
    table->plugInHeader.Release = Release;
    table->plugInHeader.GetAPIVersion = Common_GetPaneAPIVersion;
    table->Prologue = Prologue;
    table->Initialize = Initialize;
    table->Sync = Sync;
    table->GetSummaryText = GetSummaryText;
    table->Open = Open;
    table->Close = Close;
    table->Terminate = Terminate;
    object->functionTable = table;
    return object;
}

// The identifier arrives as raw bytes and is turned into a CFUUID for comparison. CFEqual does not
// accept null, so a UUID that could not be created is tested for first and simply matches nothing.
static HRESULT QueryInterface(void* thisPointer, REFIID iid, LPVOID* ppv) {
    PDEPluginInstance* instance = static_cast<PDEPluginInstance*>(thisPointer);
    CFUUIDRef interfaceID = CFUUIDCreateFromUUIDBytes(kCFAllocatorDefault, iid);
    CFUUIDRef pdeInterfaceID =
        CFUUIDCreateFromString(kCFAllocatorDefault, CFSTR(kPDE_InterfaceIDStr));
    CFUUIDRef reasonsInterfaceID =
        CFUUIDCreateFromString(kCFAllocatorDefault, CFSTR(kPDE_ReasonsInterfaceIDStr));
    HRESULT result;

    if (interfaceID != nullptr && CFEqual(interfaceID, IUnknownUUID)) {
        // Here the caller receives the same instance, so the count must rise: from 1 to 2, for
        // example, after which two releases are needed. The other two branches hand out new
        // objects that already start at 1.
        instance->functionTable->AddRef(instance);
        *ppv = instance;
        result = S_OK;
    } else if (interfaceID != nullptr && pdeInterfaceID != nullptr &&
               CFEqual(interfaceID, pdeInterfaceID)) {
        // Out of memory is reported like the platform does: no object, yet S_OK.
        *ppv = _MyCreateInterfaceInstance();
        result = S_OK;
    } else if (interfaceID != nullptr && reasonsInterfaceID != nullptr &&
               CFEqual(interfaceID, reasonsInterfaceID)) {
        *ppv = Common_CreateReasonsInterface();
        result = S_OK;
    } else {
        *ppv = nullptr;
        result = E_NOINTERFACE;
    }

    // All branches meet here, so the UUIDs made for the comparison are released whatever the
    // outcome.
    if (interfaceID != nullptr) CFRelease(interfaceID);
    if (pdeInterfaceID != nullptr) CFRelease(pdeInterfaceID);
    if (reasonsInterfaceID != nullptr) CFRelease(reasonsInterfaceID);
    return result;
}

// Returns the new count; a null pointer gives 0.
static ULONG IUnknownAddRef(void* thisPointer) {
    PDEPluginInstance* instance = static_cast<PDEPluginInstance*>(thisPointer);
    if (instance == nullptr) return 0;
    return ++instance->refCount;
}

// Nothing below can throw (the panes are built without exceptions), so the
// last reference is given up without a guard.
static ULONG IUnknownRelease(void* thisPointer) {
    PDEPluginInstance* instance = static_cast<PDEPluginInstance*>(thisPointer);
    if (instance == nullptr || instance->refCount == 0) return 0;
    if (--instance->refCount != 0) return instance->refCount;
    // The order matters: unregistering still needs the identifier, and the identifier is reached
    // through the instance, so the instance is freed last.
    CFPlugInRemoveInstanceForFactory(instance->factoryID);
    CFRelease(instance->factoryID);
    instance->factoryID = nullptr;
    std::free(instance);
    return 0;
}

// The header pointer is the interface object seen through its leading part, so it is cast back to
// reach the count. Null is ignored and still reports noErr.
static OSStatus Retain(PMPlugInHeaderInterface* obj) {
    if (obj != nullptr) ++reinterpret_cast<PDEInterfaceInstance*>(obj)->refCount;
    return noErr;
}

// Takes the address of the caller's pointer so that it can be cleared. With a count of 2, the
// object lives on at 1, yet this caller's pointer becomes null.
static OSStatus Release(PMPlugInHeaderInterface** objPtr) {
    if (objPtr == nullptr || *objPtr == nullptr) return noErr;
    PDEInterfaceInstance* object = reinterpret_cast<PDEInterfaceInstance*>(*objPtr);
    // The caller's reference is gone whatever the count becomes.
    *objPtr = nullptr;
    if (--object->refCount == 0) {
        // The table must go before the object that holds the only pointer to it.
        std::free(object->functionTable);
        std::free(object);
    }
    return noErr;
}

OSStatus Common_GetPaneAPIVersion(PMPlugInHeaderInterface* obj, PMPlugInAPIVersion* versionPtr) {
    (void)obj;
    if (versionPtr != nullptr) {
        versionPtr->buildVersionMajor = 1;
        versionPtr->buildVersionMinor = 0;
        versionPtr->baseVersionMajor = 1;
        versionPtr->baseVersionMinor = 0;
    }
    return noErr;
}
