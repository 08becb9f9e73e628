// The seven pane entry points that the dialog calls through the PDE
// function table.
#include <pde/option_model.h>
#include <pde/pane_ui.h>
#include <pde/plugin_shell.h>
#include <pde/session_tickets.h>

// One routine for every pane instance, kept so that Terminate removes
// exactly the handler that Initialize installed.
static EventHandlerUPP sPrintButtonUPP = nullptr;

static CFStringRef _MyConstantString(const char* text) {
    return __CFStringMakeConstantString(text);
}

static MyContextBlock* _MyContextOf(PMPDEContext contextRef) {
    return reinterpret_cast<MyContextBlock*>(contextRef);
}

OSStatus Prologue(PMPDEContext* context, OSType* creator, CFStringRef* paneKind, CFStringRef* title,
                  UInt32* maxH, UInt32* maxV) {
    MyContextBlock* block = nullptr;
    if (Common_CreateMyContext(&block) != noErr) return kPDEErrNoContext;
    *context = reinterpret_cast<PMPDEContext>(block);

    block->title =
        CFBundleCopyLocalizedString(block->bundle, CFSTR("PDETitle"), CFSTR("PDETitle"), nullptr);
    if (block->title != nullptr) *title = block->title;

    *maxH = kPaneConfig.maxWidth;
    *maxV = kPaneConfig.maxHeight;
    *paneKind = Common_GetBundleIdentifier();
    *creator = kPDE_Creator;
    return noErr;
}

// Fills the pane's own rows. Every row is filled; the status is that of the
// last row whose keyword the PPD has.
static OSStatus _MyFillOwnRows(MyContextBlock* context, PPDContextViel* ppd) {
    OSStatus status = noErr;
    for (SInt32 i = 0; i < context->ctrlCount; ++i) {
        Boolean walked = false;
        OSStatus rowStatus = Common_FillCtrlRowFromPPD(ppd, &kCurrentPPDKeyTable[i],
                                                       &context->ctrlTable[i], &walked);
        if (walked) status = rowStatus;
    }
    return status;
}

// Fills the rows of otherCtrlTable: the common keywords, then the other two
// panes' keywords one table after the other. Their statuses are not looked
// at: a keyword that cannot be read there only takes part in nothing.
static void _MyFillOtherRows(MyContextBlock* context, PPDContextViel* ppd, PMPrintSession session) {
    const SInt32 secondOtherRow =
        kPDEFirstOtherPaneRow + Common_GetPPDKeyTableSize(kOtherPPDKeyTables[0]);
    (void)Common_InitPDECtrlTable(context, ppd, session, kCommonPPDKeyTable, kPDEPageSizeRow);
    (void)Common_InitPDECtrlTable(context, ppd, session, kOtherPPDKeyTables[0],
                                  kPDEFirstOtherPaneRow);
    (void)Common_InitPDECtrlTable(context, ppd, session, kOtherPPDKeyTables[1], secondOtherRow);
}

// Moves the nib's controls into the dialog's pane; the nib window and
// reference live only for this.
static OSStatus _MyEmbedNibControls(MyContextBlock* context, ControlRef paneControl,
                                    PPDContextViel* ppd) {
    IBNibRef nib = nullptr;
    WindowRef nibWindow = nullptr;
    OSStatus status = CreateNibReferenceWithCFBundle(context->bundle,
                                                     _MyConstantString(kPaneConfig.nibName), &nib);
    if (status == noErr) {
        status = CreateWindowFromNib(nib, _MyConstantString(kPaneConfig.nibWindowName), &nibWindow);
        if (status == noErr)
            status = MyEmbedControls(context, paneControl, nibWindow, kCurrentPPDKeyTable, ppd);
    }
    if (nibWindow != nullptr) DisposeWindow(nibWindow);
    if (nib != nullptr) DisposeNibReference(nib);
    return status;
}

static void _MyInstallPrintButtonHandler(MyContextBlock* context) {
    if (sPrintButtonUPP == nullptr)
        sPrintButtonUPP = NewEventHandlerUPP(Common_PrintButtonEventHandler);
    (void)InstallEventHandler(GetControlEventTarget(context->printButton), sPrintButtonUPP, 1,
                              &printBtnSpec, context, nullptr);
}

// The dialog may keep its Print button after the pane is gone (a pane whose
// Initialize failed is terminated while the dialog lives on), so the handler
// must not outlive the context it points to.
static void _MyRemovePrintButtonHandler(MyContextBlock* context) {
    if (context->printButton != nullptr && sPrintButtonUPP != nullptr)
        (void)PXRemoveEventHandlerFor(GetControlEventTarget(context->printButton), sPrintButtonUPP,
                                      context);
}

// Embedding may have placed controls in the dialog's pane before Initialize
// failed, and they stay there after Terminate, each with a hit handler that
// points to the context. A row dropped at embedding has no control and never
// got a handler; a popup whose label could not be placed may sit in the pane,
// but it got no handler either, since the handler goes on after both.
static void _MyRemoveControlHitHandlers(MyContextBlock* context) {
    if (context->ctrlTable == nullptr) return;
    EventHandlerUPP upp = Common_GetControlHitUPP();
    for (SInt32 i = 0; i < context->ctrlCount; ++i) {
        ControlRef control = context->ctrlTable[i].control;
        if (control != nullptr)
            (void)PXRemoveEventHandlerFor(GetControlEventTarget(control), upp, context);
    }
}

OSStatus Initialize(PMPDEContext contextRef, PMPDEFlags* flags, PMPDERef ref,
                    ControlRef parentUserPane, PMPrintSession printSession) {
    (void)flags;
    (void)ref;
    MyContextBlock* context = _MyContextOf(contextRef);
    if (context == nullptr || printSession == nullptr) return kPDEErrNoContext;
    context->printSession = printSession;

    PDESessionPPD opened;
    OSStatus status = Common_OpenSessionPPD(printSession, &opened);
    PPDContextViel* ppd = opened.ppd;
    if (status == noErr) status = Common_CheckPrinterModel(context, ppd);
    if (status == noErr) status = Common_CreatePDECtrlTable(context, ppd, printSession);
    if (status == noErr) {
        (void)Common_GetUIConstraintsFromPPD(ppd, &context->constraints);
        _MyFillOtherRows(context, ppd, printSession);
        status = _MyFillOwnRows(context, ppd);
    }
    if (status == noErr) {
        context->window = GetControlOwner(parentUserPane);
        context->userPane = parentUserPane;
        (void)GetWindowDefaultButton(context->window, &context->printButton);
        status = _MyEmbedNibControls(context, parentUserPane, ppd);
    }
    if (status == noErr) {
        _MyInstallPrintButtonHandler(context);
        (void)MySetDefaultValues(context, printSession);
    }
    (void)Common_CloseSessionPPD(&opened);

    if (status != noErr) return status;
    return Sync(contextRef, printSession, 1);
}

OSStatus Sync(PMPDEContext contextRef, PMPrintSession printSession, Boolean reinitializePlugin) {
    MyContextBlock* context = _MyContextOf(contextRef);
    if (context == nullptr || printSession == nullptr) return kPDEErrNoContext;
    PMTicketRef ticket = kPMNoTicket;
    OSStatus status = Common_GetTicketFromSession(printSession, kPDE_PMPrintSettingsRef, &ticket);
    if (status != noErr) return status;
    context->settingsTicket = ticket;

    CFMutableDictionaryRef ppdDict = nullptr;
    status = PMTicketGetPPDDict(ticket, 0, 0, &ppdDict);
    if (status != noErr) return status;
    if (reinitializePlugin == 0) return MySyncTicketFromPane(context, ppdDict);
    if (reinitializePlugin == 1) return MySyncPaneFromTicket(context, ppdDict);
    return noErr;
}

OSStatus GetSummaryText(PMPDEContext contextRef, CFArrayRef* titleArray, CFArrayRef* summaryArray) {
    MyContextBlock* context = _MyContextOf(contextRef);
    if (context == nullptr) return kPDEErrNoContext;
    CFMutableArrayRef titles = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    if (titles == nullptr) return kPDEErrNoMemory;
    CFMutableArrayRef summaries =
        CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    if (summaries == nullptr) {
        CFRelease(titles);
        return kPDEErrNoMemory;
    }
    // The dialog owns both arrays from here on.
    *titleArray = titles;
    *summaryArray = summaries;
    return MyCreateSummaryText(context, titles, summaries);
}

OSStatus Open(PMPDEContext contextRef) {
    MyContextBlock* context = _MyContextOf(contextRef);
    if (context == nullptr) return kPDEErrNoContext;
    return MyOpen(context);
}

OSStatus Close(PMPDEContext contextRef) {
    MyContextBlock* context = _MyContextOf(contextRef);
    if (context == nullptr) return kPDEErrNoContext;
    return MyClose(context);
}

OSStatus Terminate(PMPDEContext contextRef, OSStatus status) {
    MyContextBlock* context = _MyContextOf(contextRef);
    if (context == nullptr) return kPDEErrNoContext;
    _MyRemovePrintButtonHandler(context);
    _MyRemoveControlHitHandlers(context);
    return MyTerminate(context, status);
}
