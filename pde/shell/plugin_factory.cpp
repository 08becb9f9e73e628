// The plug-in factory and the two objects it hands out: the plug-in instance
// with its IUnknown functions, and the PDE interface object with its
// ten-slot function table.
#include <pde/plugin_shell.h>

#include <stdlib.h>

static HRESULT QueryInterface(void* thisPointer, REFIID iid, LPVOID* ppv);
static ULONG IUnknownAddRef(void* thisPointer);
static ULONG IUnknownRelease(void* thisPointer);
static OSStatus Retain(PMPlugInHeaderInterface* obj);
static OSStatus Release(PMPlugInHeaderInterface** objPtr);
static OSStatus GetAPIVersion(PMPlugInHeaderInterface* obj, PMPlugInAPIVersion* versionPtr);

// The factory identifier that the property list declares first for the
// dialog-extension type; null when the list lacks it.
static CFUUIDRef _MyCopyFactoryID(CFAllocatorRef allocator, CFBundleRef bundle, CFUUIDRef typeID) {
    CFTypeRef types = CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFPlugInTypes"));
    if (types == NULL || CFGetTypeID(types) != CFDictionaryGetTypeID()) return NULL;
    CFStringRef typeString = CFUUIDCreateString(allocator, typeID);
    if (typeString == NULL) return NULL;
    CFTypeRef factories = CFDictionaryGetValue((CFDictionaryRef)types, typeString);
    CFRelease(typeString);
    if (factories == NULL || CFGetTypeID(factories) != CFArrayGetTypeID() ||
        CFArrayGetCount((CFArrayRef)factories) < 1)
        return NULL;
    CFTypeRef first = CFArrayGetValueAtIndex((CFArrayRef)factories, 0);
    if (first == NULL || CFGetTypeID(first) != CFStringGetTypeID()) return NULL;
    return CFUUIDCreateFromString(allocator, (CFStringRef)first);
}

void* PDEPluginFactory(CFAllocatorRef allocator, CFUUIDRef typeID) {
    CFUUIDRef pdeType = CFUUIDCreateFromString(kCFAllocatorDefault, CFSTR(kPDE_PlugInTypeIDStr));
    if (pdeType == NULL) return NULL;
    if (typeID == NULL || !CFEqual(typeID, pdeType)) {
        CFRelease(pdeType);
        return NULL;
    }

    CFBundleRef bundle = CFBundleGetBundleWithIdentifier(Common_GetBundleIdentifier());
    if (bundle == NULL) {
        CFRelease(pdeType);
        return NULL;
    }
    CFRetain(bundle);
    CFUUIDRef factoryID = _MyCopyFactoryID(allocator, bundle, typeID);
    CFRelease(bundle);
    if (factoryID == NULL) {
        CFRelease(pdeType);
        return NULL;
    }

    PDEPluginInstance* instance = (PDEPluginInstance*)calloc(1, sizeof(PDEPluginInstance));
    if (instance == NULL) {
        CFRelease(factoryID);
        CFRelease(pdeType);
        return NULL;
    }
    instance->functionTable = &instance->iunknown;
    instance->iunknown._reserved = NULL;
    instance->iunknown.QueryInterface = QueryInterface;
    instance->iunknown.AddRef = IUnknownAddRef;
    instance->iunknown.Release = IUnknownRelease;
    instance->factoryID = factoryID;
    instance->refCount = 1;

    // Registering keeps the bundle loaded while the instance lives.
    CFPlugInAddInstanceForFactory(factoryID);
    CFRelease(pdeType);
    return instance;
}

// A fresh interface object with a table of its own, or null when memory
// runs out: an object without a table is never handed out.
static PDEInterfaceInstance* _MyCreateInterfaceInstance(void) {
    PDEInterfaceInstance* object = (PDEInterfaceInstance*)malloc(sizeof(PDEInterfaceInstance));
    if (object == NULL) return NULL;
    object->functionTable = NULL;
    object->refCount = 1;
    PlugInIntfVTable* table = (PlugInIntfVTable*)calloc(1, sizeof(PlugInIntfVTable));
    if (table == NULL) {
        free(object);
        return NULL;
    }
    table->plugInHeader.Retain = Retain;
    table->plugInHeader.Release = Release;
    table->plugInHeader.GetAPIVersion = GetAPIVersion;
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

static HRESULT QueryInterface(void* thisPointer, REFIID iid, LPVOID* ppv) {
    PDEPluginInstance* instance = (PDEPluginInstance*)thisPointer;
    CFUUIDRef interfaceID = CFUUIDCreateFromUUIDBytes(kCFAllocatorDefault, iid);
    CFUUIDRef pdeInterfaceID =
        CFUUIDCreateFromString(kCFAllocatorDefault, CFSTR(kPDE_InterfaceIDStr));
    HRESULT result;

    if (interfaceID != NULL && CFEqual(interfaceID, IUnknownUUID)) {
        instance->functionTable->AddRef(instance);
        *ppv = instance;
        result = S_OK;
    } else if (interfaceID != NULL && pdeInterfaceID != NULL &&
               CFEqual(interfaceID, pdeInterfaceID)) {
        // Out of memory is reported like the platform does: no object, yet S_OK.
        *ppv = _MyCreateInterfaceInstance();
        result = S_OK;
    } else {
        *ppv = NULL;
        result = E_NOINTERFACE;
    }

    if (interfaceID != NULL) CFRelease(interfaceID);
    if (pdeInterfaceID != NULL) CFRelease(pdeInterfaceID);
    return result;
}

static ULONG IUnknownAddRef(void* thisPointer) {
    PDEPluginInstance* instance = (PDEPluginInstance*)thisPointer;
    if (instance == NULL) return 0;
    return ++instance->refCount;
}

// Nothing below can throw (the panes are built without exceptions), so the
// last reference is given up without a guard.
static ULONG IUnknownRelease(void* thisPointer) {
    PDEPluginInstance* instance = (PDEPluginInstance*)thisPointer;
    if (instance == NULL || instance->refCount == 0) return 0;
    if (--instance->refCount != 0) return instance->refCount;
    CFPlugInRemoveInstanceForFactory(instance->factoryID);
    CFRelease(instance->factoryID);
    instance->factoryID = NULL;
    free(instance);
    return 0;
}

static OSStatus Retain(PMPlugInHeaderInterface* obj) {
    if (obj != NULL) ++((PDEInterfaceInstance*)obj)->refCount;
    return noErr;
}

static OSStatus Release(PMPlugInHeaderInterface** objPtr) {
    if (objPtr == NULL || *objPtr == NULL) return noErr;
    PDEInterfaceInstance* object = (PDEInterfaceInstance*)*objPtr;
    // The caller's reference is gone whatever the count becomes.
    *objPtr = NULL;
    if (--object->refCount == 0) {
        free(object->functionTable);
        free(object);
    }
    return noErr;
}

static OSStatus GetAPIVersion(PMPlugInHeaderInterface* obj, PMPlugInAPIVersion* versionPtr) {
    (void)obj;
    if (versionPtr != NULL) {
        versionPtr->buildVersionMajor = 1;
        versionPtr->buildVersionMinor = 0;
        versionPtr->baseVersionMajor = 1;
        versionPtr->baseVersionMinor = 0;
    }
    return noErr;
}
