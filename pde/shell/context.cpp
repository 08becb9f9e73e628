// The pane context: created by Prologue, freed by Terminate with everything
// it owns. The bundle, session, tickets, window and controls belong to the
// dialog and are only referred to.
#include <pde/constraints.h>
#include <pde/plugin_shell.h>
#include <pde/reasons.h>
#include <pde/ticket_sync.h>

#include <cstdlib>

// Supplies the pane's bundle identifier and manages the life of its context block. Creation looks
// up the bundle by that identifier and attaches the pane's custom record; teardown accepts a block
// at any stage of filling and frees the block itself last.
CFStringRef Common_GetBundleIdentifier() {
    return __CFStringMakeConstantString(kPaneConfig.bundleIdentifier);
}

SInt16 Common_CreateMyContext(MyContextBlock** context) {
    // The zero fill matters: teardown decides by null pointers what there is to release, and
    // Prologue and Initialize fill the fields only step by step.
    MyContextBlock* block = static_cast<MyContextBlock*>(std::calloc(1, sizeof(MyContextBlock)));
    if (block == nullptr) {
        *context = nullptr;
        return kPDEErrNoContext;
    }
    // This lookup follows the Get rule and adds no reference, so teardown must not release the
    // bundle.
    block->bundle = CFBundleGetBundleWithIdentifier(Common_GetBundleIdentifier());
    block->customContext = MyCreateCustomContext();
    *context = block;
    return noErr;
}

static void _MyReleaseRowLists(PDECTRLTBL* table, SInt32 count) {
    for (SInt32 i = 0; i < count; ++i) {
        if (table[i].optionList != nullptr) {
            CFRelease(table[i].optionList);
            table[i].optionList = nullptr;
        }
    }
}

void Common_TerminateMyContext(MyContextBlock* context) {
    if (context == nullptr) return;
    if (context->title != nullptr) {
        CFRelease(context->title);
        context->title = nullptr;
    }
    if (context->ctrlTable != nullptr) {
        _MyReleaseRowLists(context->ctrlTable, context->ctrlCount);
        std::free(context->ctrlTable);
        context->ctrlTable = nullptr;
    }
    if (context->otherCtrlTable != nullptr) {
        _MyReleaseRowLists(context->otherCtrlTable, context->otherCtrlCount);
        std::free(context->otherCtrlTable);
        context->otherCtrlTable = nullptr;
    }
    if (context->constraints != nullptr) {
        std::free(context->constraints);
        context->constraints = nullptr;
    }
    Common_FreeConstraintIndex(context);
    Common_FreePaperRules(context);
    Common_FreeReasons(context);
    if (context->customContext != nullptr) {
        MyReleaseCustomContext(context->customContext);
        context->customContext = nullptr;
    }
    std::free(context);
}
