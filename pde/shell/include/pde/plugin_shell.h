// The plug-in shell: the factory, its two interface objects and the seven
// pane entry points that the dialog reaches through the PDE function table.
#ifndef PDE_PLUGIN_SHELL_H
#define PDE_PLUGIN_SHELL_H

#include <pde/context.h>

PLATFORM_EXTERN_C_BEGIN

#define PDE_EXPORT __attribute__((visibility("default")))

// What PDEPluginFactory hands out. functionTable points to iunknown, inside
// the same object.
typedef struct {
    IUnknownVTbl* functionTable;
    IUnknownVTbl iunknown;
    CFUUIDRef factoryID; // owned
    UInt32 refCount;
} PDEPluginInstance;

// What QueryInterface hands out for the PDE interface: the dialog sees a
// PMPlugInHeaderInterface. The table is allocated separately and owned.
typedef struct {
    PlugInIntfVTable* functionTable;
    UInt32 refCount;
} PDEInterfaceInstance;

// What QueryInterface hands out for the reasons interface: the dialog sees
// a PDEReasonsIntf, whose table is shared by every object and never freed.
typedef struct {
    const PDEReasonsVTable* functionTable;
    UInt32 refCount;
} PDEReasonsInstance;

// The interface version of both of the pane's interface objects, 1.0 built
// against 1.0, in *versionPtr when given; always noErr.
OSStatus Common_GetPaneAPIVersion(PMPlugInHeaderInterface* obj, PMPlugInAPIVersion* versionPtr);

// A new reasons object with one reference; null when memory runs out.
PDEReasonsInstance* Common_CreateReasonsInterface();

// A new PDEPluginInstance with one reference, registered with its factory;
// null for any type but the PDE plug-in type, when the pane's bundle or the
// factory it declares for that type cannot be found, or when memory runs out.
PDE_EXPORT void* PDEPluginFactory(CFAllocatorRef allocator, CFUUIDRef typeID);

// Creates the pane context and hands out the creator, the pane kind, the
// title (only when there is one) and the maximum size; noErr, or
// kPDEErrNoContext when no context could be made (nothing is written).
PDE_EXPORT OSStatus Prologue(PMPDEContext* context, OSType* creator, CFStringRef* paneKind,
                             CFStringRef* title, UInt32* maxH, UInt32* maxV);
// Builds the pane from the session's PPD and loads it from the ticket;
// noErr, kPDEErrNoContext for a null context or session, else the first
// failure (ticket, PPD, model, tables, embedding, then the load).
PDE_EXPORT OSStatus Initialize(PMPDEContext context, PMPDEFlags* flags, PMPDERef ref,
                               ControlRef parentUserPane, PMPrintSession printSession);
// Saves the pane into the ticket (reinitializePlugin 0) or loads it from
// there (1); kPDEErrNoContext for a null context or session,
// kPDEErrNotSupported without a print-settings ticket, the failure to get its
// PPD dictionary, else the status of the sync hook (noErr for any other
// direction, which does nothing).
PDE_EXPORT OSStatus Sync(PMPDEContext context, PMPrintSession printSession,
                         Boolean reinitializePlugin);
// Hands out two new arrays of titles and summaries, which the dialog owns;
// kPDEErrNoContext for a null context, kPDEErrNoMemory when an array cannot be
// made (none is handed out), else the status of the summary hook.
PDE_EXPORT OSStatus GetSummaryText(PMPDEContext context, CFArrayRef* titleArray,
                                   CFArrayRef* summaryArray);
// Runs a full update pass; its status, or kPDEErrNoContext for a null context.
PDE_EXPORT OSStatus Open(PMPDEContext context);
// noErr, or kPDEErrNoContext for a null context.
PDE_EXPORT OSStatus Close(PMPDEContext context);
// Removes the pane's handlers and frees the context; noErr, or
// kPDEErrNoContext for a null context.
PDE_EXPORT OSStatus Terminate(PMPDEContext context, OSStatus status);

// The pane's bundle identifier as a constant string (never released); cannot fail.
CFStringRef Common_GetBundleIdentifier();

PLATFORM_EXTERN_C_END

#endif
