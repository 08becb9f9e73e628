// The pane's lines of the dialog's summary: the localized name of each shown
// keyword beside the text of the option its control shows.
#include <pde/ticket_sync.h>

// Builds the pane's summary by walking the control rows in step with the key table, so keyTable
// needs an entry for every row. A row's control value becomes an option-list position, and the
// entry there supplies the keyword to localize and the translation to show. Rows that yield no
// title or no translation are left out.
OSStatus Common_CreateSummaryText(MyContextBlock* context, CFMutableArrayRef titles,
                                  CFMutableArrayRef summaries, const KEYTABLE_PPD* keyTable) {
    if (context == nullptr || context->ctrlTable == nullptr || titles == nullptr ||
        summaries == nullptr || keyTable == nullptr) {
        return noErr;
    }
    for (SInt32 i = 0; i < context->ctrlCount; ++i) {
        const PDECTRLTBL* row = &context->ctrlTable[i];
        if (row->mainIndex == 0 || row->control == nullptr || row->optionList == nullptr) continue;

        const SInt16 value = GetControlValue(row->control);
        // Popup values count from 1 and others from 0: a popup value of 3 is position 2.
        const SInt32 position = keyTable[i].ctrlType == kPDECtrlTypePopup ? value - 1 : value;
        if (position < 0 || position >= CFArrayGetCount(row->optionList)) continue;
        CFArrayRef info =
            static_cast<CFArrayRef>(CFArrayGetValueAtIndex(row->optionList, position));
        if (info == nullptr) continue;
        CFStringRef keyword = static_cast<CFStringRef>(CFArrayGetValueAtIndex(info, 0));
        if (keyword == nullptr) continue;

        CFStringRef title = CFBundleCopyLocalizedString(context->bundle, keyword, keyword, nullptr);
        if (title == nullptr) continue;
        const void* translation = CFArrayGetValueAtIndex(info, 2);
        if (translation != nullptr) {
            // Both arrays grow together, so this call adds as many titles as summaries.
            CFArrayAppendValue(titles, title);
            CFArrayAppendValue(summaries, translation);
        }
        CFRelease(title);
    }
    return noErr;
}
