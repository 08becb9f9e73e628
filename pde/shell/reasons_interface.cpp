// The reasons interface that the plug-in hands out beside the PDE
// interface: which PPD keyword each control shows, and why a control or
// item is disabled. Dialogs that never ask for it pay nothing beyond the
// records the update pass keeps.
#include <pde/plugin_shell.h>
#include <pde/reasons.h>

#include <cstdlib>

// Answers a dialog's questions about the pane's controls. A control is first matched to its row in
// the context's ctrlTable, and the common code then builds the answer from that row. The context
// comes in with each call, so the interface object is not tied to one pane and is managed purely
// by its reference count.
static MyContextBlock* _MyContextOf(PMPDEContext contextRef) {
    return reinterpret_cast<MyContextBlock*>(contextRef);
}

// The row of a control the pane placed; null for any other control.
static const PDECTRLTBL* _MyRowOfControl(const MyContextBlock* context, ControlRef control) {
    if (context->ctrlTable == nullptr || control == nullptr) return nullptr;
    for (SInt32 i = 0; i < context->ctrlCount; i++) {
        const PDECTRLTBL* row = &context->ctrlTable[i];
        // A row with mainIndex 0 stands for no PPD keyword, so it is passed over even if its
        // control matches.
        if (row->mainIndex != 0 && row->control == control) return row;
    }
    return nullptr;
}

// Both output pointers are required. A control without a matching row gives errUnknownControl, and
// the outputs are then left untouched.
static OSStatus CopyControlKeywords(PMPDEContext contextRef, ControlRef control,
                                    CFStringRef* keyword, CFArrayRef* options) {
    MyContextBlock* context = _MyContextOf(contextRef);
    if (context == nullptr || keyword == nullptr || options == nullptr) return kPDEErrNoContext;
    const PDECTRLTBL* row = _MyRowOfControl(context, control);
    if (row == nullptr) return errUnknownControl;
    return Common_CopyRowKeywords(row, keyword, options);
}

static OSStatus CopyReasons(PMPDEContext contextRef, ControlRef control, CFArrayRef* reasons) {
    MyContextBlock* context = _MyContextOf(contextRef);
    if (context == nullptr || reasons == nullptr) return kPDEErrNoContext;
    const PDECTRLTBL* row = nullptr;
    // A null control is a valid request and goes on with a null row; a control that is given but
    // not found is an error, so the two cases stay distinct.
    if (control != nullptr) {
        row = _MyRowOfControl(context, control);
        if (row == nullptr) return errUnknownControl;
    }
    return Common_CopyReasons(context, row, reasons);
}

static OSStatus Retain(PMPlugInHeaderInterface* obj) {
    if (obj != nullptr) ++reinterpret_cast<PDEReasonsInstance*>(obj)->refCount;
    return noErr;
}

// Clears the caller's pointer even when other references keep the object alive.
static OSStatus Release(PMPlugInHeaderInterface** objPtr) {
    if (objPtr == nullptr || *objPtr == nullptr) return noErr;
    PDEReasonsInstance* object = reinterpret_cast<PDEReasonsInstance*>(*objPtr);
    *objPtr = nullptr;
    // Only the object is freed, because its table is the constant one below.
    if (--object->refCount == 0) std::free(object);
    return noErr;
}

static const PDEReasonsVTable kReasonsTable = {
    {Retain, Release, Common_GetPaneAPIVersion},
    CopyControlKeywords,
    CopyReasons,
};

// The new object's one reference belongs to the caller; null means that memory ran out, and
// QueryInterface passes that null on.
PDEReasonsInstance* Common_CreateReasonsInterface() {
    PDEReasonsInstance* object =
        static_cast<PDEReasonsInstance*>(std::malloc(sizeof(PDEReasonsInstance)));
    if (object == nullptr) return nullptr;
    object->functionTable = &kReasonsTable;
    object->refCount = 1;
    return object;
}
