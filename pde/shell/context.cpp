// The pane context: created by Prologue, freed by Terminate with everything
// it owns. The bundle, session, tickets, window and controls belong to the
// dialog and are only referred to.
#include <pde/constraints.h>
#include <pde/plugin_shell.h>

#include <stdlib.h>

CFStringRef Common_GetBundleIdentifier(void) {
    return __CFStringMakeConstantString(kPaneConfig.bundleIdentifier);
}

SInt16 Common_CreateMyContext(MyContextBlock** context) {
    MyContextBlock* block = (MyContextBlock*)calloc(1, sizeof(MyContextBlock));
    if (block == NULL) {
        *context = NULL;
        return kPDEErrNoContext;
    }
    block->bundle = CFBundleGetBundleWithIdentifier(Common_GetBundleIdentifier());
    block->customContext = MyCreateCustomContext();
    *context = block;
    return noErr;
}

static void _MyReleaseRowLists(PDECTRLTBL* table, SInt32 count) {
    for (SInt32 i = 0; i < count; ++i) {
        if (table[i].optionList != NULL) {
            CFRelease(table[i].optionList);
            table[i].optionList = NULL;
        }
    }
}

void Common_TerminateMyContext(MyContextBlock* context) {
    if (context == NULL) return;
    if (context->title != NULL) {
        CFRelease(context->title);
        context->title = NULL;
    }
    if (context->ctrlTable != NULL) {
        _MyReleaseRowLists(context->ctrlTable, context->ctrlCount);
        free(context->ctrlTable);
        context->ctrlTable = NULL;
    }
    if (context->otherCtrlTable != NULL) {
        _MyReleaseRowLists(context->otherCtrlTable, context->otherCtrlCount);
        free(context->otherCtrlTable);
        context->otherCtrlTable = NULL;
    }
    if (context->constraints != NULL) {
        free(context->constraints);
        context->constraints = NULL;
    }
    Common_FreeConstraintIndex(context);
    if (context->customContext != NULL) {
        MyReleaseCustomContext(context->customContext);
        context->customContext = NULL;
    }
    free(context);
}
