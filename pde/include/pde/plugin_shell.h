/* The plug-in shell: the factory, its two interface objects and the seven
 * pane entry points that the dialog reaches through the PDE function table. */
#ifndef PDE_PLUGIN_SHELL_H
#define PDE_PLUGIN_SHELL_H

#include <pde/context.h>

PLATFORM_EXTERN_C_BEGIN

#define PDE_EXPORT __attribute__((visibility("default")))

/* What PDEPluginFactory hands out. functionTable points to iunknown, inside
 * the same object. */
typedef struct {
    IUnknownVTbl* functionTable;
    IUnknownVTbl iunknown;
    CFUUIDRef factoryID; /* owned */
    UInt32 refCount;
} PDEPluginInstance;

/* What QueryInterface hands out for the PDE interface: the dialog sees a
 * PMPlugInHeaderInterface. The table is allocated separately and owned. */
typedef struct {
    PlugInIntfVTable* functionTable;
    UInt32 refCount;
} PDEInterfaceInstance;

PDE_EXPORT void* PDEPluginFactory(CFAllocatorRef allocator, CFUUIDRef typeID);

PDE_EXPORT OSStatus Prologue(PMPDEContext* context, OSType* creator, CFStringRef* paneKind,
                             CFStringRef* title, UInt32* maxH, UInt32* maxV);
PDE_EXPORT OSStatus Initialize(PMPDEContext context, PMPDEFlags* flags, PMPDERef ref,
                               ControlRef parentUserPane, PMPrintSession printSession);
PDE_EXPORT OSStatus Sync(PMPDEContext context, PMPrintSession printSession,
                         Boolean reinitializePlugin);
PDE_EXPORT OSStatus GetSummaryText(PMPDEContext context, CFArrayRef* titleArray,
                                   CFArrayRef* summaryArray);
PDE_EXPORT OSStatus Open(PMPDEContext context);
PDE_EXPORT OSStatus Close(PMPDEContext context);
PDE_EXPORT OSStatus Terminate(PMPDEContext context, OSStatus status);

/* The pane's bundle identifier as a constant string (never released). */
CFStringRef Common_GetBundleIdentifier(void);

PLATFORM_EXTERN_C_END

#endif
