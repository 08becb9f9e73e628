// Moves the nib controls of the pane's keywords into the dialog's user pane,
// stacked top to bottom in key-table order, and makes each of them live:
// localized label, menu of the PPD's options, row reference, hit handler.
#include <pde/pane_ui.h>

// The first row sits this far below the top of the user pane.
static constexpr SInt16 kFirstRowOffset = 20;
// Vertical gap between a row's control and the next line.
static constexpr SInt16 kRowGap = 3;
// A label sits this far below its control's top, so that its text lines up
// with the control's.
static constexpr SInt16 kLabelDrop = 2;

static const EventTypeSpec kControlHitSpec = {kEventClassControl, kEventControlHit};

// A row that cannot be shown takes part in nothing. The nib window that may
// still hold its controls is disposed of after embedding, so the row must not
// keep references to them either.
static void _MyDropRow(PDECTRLTBL* row) {
    row->mainIndex = 0;
    row->control = nullptr;
    row->label = nullptr;
    row->menu = nullptr;
}

// Places one row at the layout top and moves the layout top down when the row
// ends its line. Popups and checkboxes are placed alike, whatever the flag says.
static void _MyAdjustControlBounds(ControlRef control, ControlRef label, Rect* layout,
                                   Boolean isPopup, UInt32 rowAdvance) {
    (void)isPopup;
    const SInt16 top = layout->top;

    Rect bounds;
    GetControlBounds(control, &bounds);
    const SInt16 height = static_cast<SInt16>(bounds.bottom - bounds.top);
    bounds.top = top;
    bounds.bottom = static_cast<SInt16>(top + height);
    SetControlBounds(control, &bounds);

    // For a checkbox the label is the control itself: this reads back the
    // bounds just written and moves the checkbox down by the label drop.
    Rect labelBounds;
    GetControlBounds(label, &labelBounds);
    const SInt16 labelHeight = static_cast<SInt16>(labelBounds.bottom - labelBounds.top);
    labelBounds.top = static_cast<SInt16>(top + kLabelDrop);
    labelBounds.bottom = static_cast<SInt16>(labelBounds.top + labelHeight);
    SetControlBounds(label, &labelBounds);

    if ((rowAdvance & 0xFF) == 1) {
        layout->top = static_cast<SInt16>(top + height + kRowGap);
    }
}

// The label shows the keyword's localized name followed by a colon; without a
// name it keeps the text the nib gave it.
static void _MySetLabelText(CFBundleRef bundle, ControlRef label, ConstStr255Param keyword) {
    CFStringRef key =
        CFStringCreateWithPascalString(kCFAllocatorDefault, keyword, kCFStringEncodingASCII);
    if (key == nullptr) return;
    CFStringRef localized = CFBundleCopyLocalizedString(bundle, key, key, nullptr);
    CFRelease(key);
    if (localized == nullptr) return;

    CFMutableStringRef text = CFStringCreateMutable(kCFAllocatorDefault, 0);
    if (text != nullptr) {
        CFStringAppend(text, localized);
        CFStringAppendCString(text, ":", kCFStringEncodingASCII);
        CFStringRef textRef = text;
        SetControlData(label, kControlEntireControl, kControlStaticTextCFStringTag,
                       sizeof(CFStringRef), &textRef);
        CFRelease(text);
    }
    CFRelease(localized);
}

// Replaces whatever the nib's menu held with the row's options, so that menu
// item k + 1 is option-list position k.
static void _MyFillPopupMenu(ControlRef control, PDECTRLTBL* row) {
    row->menu = GetControlPopupMenuHandle(control);
    if (row->menu != nullptr) {
        DeleteMenuItems(row->menu, 1, CountMenuItems(row->menu));
        for (SInt16 k = 0; k < row->optionCount; ++k) {
            CFStringRef translation = nullptr;
            CFArrayRef info = static_cast<CFArrayRef>(CFArrayGetValueAtIndex(row->optionList, k));
            if (info != nullptr) {
                translation = static_cast<CFStringRef>(CFArrayGetValueAtIndex(info, 2));
            }
            // An item must stand for every position, even one without text,
            // or the items after it would name the wrong options.
            AppendMenuItemTextWithCFString(row->menu, translation ? translation : CFSTR(""), 0, 0,
                                           nullptr);
        }
    }
    SetControlMinimum(control, 1);
    SetControlMaximum(control, row->optionCount);
}

OSStatus Common_EmbedControls(MyContextBlock* context, ControlRef userPane, WindowRef nibWindow,
                              const KEYTABLE_PPD* keyTable, PPDContextViel* ppd) {
    (void)ppd;
    if (context == nullptr || keyTable == nullptr) return kPDEErrNoContext;
    if (context->ctrlTable == nullptr) return noErr;

    Rect paneBounds;
    GetControlBounds(userPane, &paneBounds);
    Rect layout = paneBounds;
    layout.top = static_cast<SInt16>(paneBounds.top + kFirstRowOffset);

    EventHandlerUPP handler = Common_GetControlHitUPP();
    OSStatus status = noErr;

    for (SInt32 i = 0; i < context->ctrlCount; ++i) {
        PDECTRLTBL* row = &context->ctrlTable[i];
        const KEYTABLE_PPD* key = &keyTable[i];
        if (row->mainIndex == 0) continue;

        ControlRef control = nullptr;
        status = Common_GetControlByID(nibWindow, key->ctrlID, &control);
        if (status != noErr) {
            _MyDropRow(row);
            continue;
        }
        row->control = control;

        ControlRef label = nullptr;
        status = Common_GetControlByID(nibWindow, key->labelID, &label);
        if (status != noErr) {
            _MyDropRow(row);
            continue;
        }
        row->label = label;

        const Boolean isPopup = key->ctrlType == kPDECtrlTypePopup;
        _MyAdjustControlBounds(control, label, &layout, isPopup, key->rowAdvance);

        status = Common_EmbedAndShowControl(control, userPane);
        if (status == noErr && label != control)
            status = Common_EmbedAndShowControl(label, userPane);
        if (status != noErr) {
            _MyDropRow(row);
            continue;
        }

        _MySetLabelText(context->bundle, label, key->keyword);
        InstallEventHandler(GetControlEventTarget(control), handler, 1, &kControlHitSpec, context,
                            nullptr);
        SetControlReference(control, row->mainIndex);
        if (isPopup) _MyFillPopupMenu(control, row);
        status = noErr;
    }
    return status;
}

OSStatus Common_EmbedAndShowControl(ControlRef control, ControlRef container) {
    OSStatus status = EmbedControl(control, container);
    if (status == noErr) status = SetControlVisibility(control, true, false);
    return status;
}

OSStatus Common_GetControlByID(WindowRef window, SInt32 number, ControlRef* control) {
    const ControlID id = {kPaneConfig.controlSignature, number};
    return GetControlByID(window, &id, control);
}

OSStatus Common_AdjustControlBounds(ControlRef control, SInt32 vertical, SInt32 horizontal) {
    Rect bounds;
    GetControlBounds(control, &bounds);
    bounds.top = static_cast<SInt16>(bounds.top + vertical);
    bounds.bottom = static_cast<SInt16>(bounds.bottom + vertical);
    bounds.left = static_cast<SInt16>(bounds.left + horizontal);
    bounds.right = static_cast<SInt16>(bounds.right + horizontal);
    SetControlBounds(control, &bounds);
    return noErr;
}
