// Carries the pane's choices between its controls and the print-settings
// ticket's PPD dictionary, which the three panes share.
#include <pde/ticket_sync.h>

// Translates between three forms of one choice: the keyword strings in the dictionary, a position
// in the row's optionList, and the value of its control. Loading searches optionList for the
// keyword pair, then sets curOption and the control from the position found. Saving runs the other
// way, from control value to position to the pair stored there, and does not consult curOption.
// Both directions rest on optionList and optionIndex being parallel, and both pass over rows whose
// mainIndex is 0.
SInt32 Common_FindPPDKeyPairsMatch(CFArrayRef optionList, CFStringRef mainKeyword,
                                   CFStringRef optionKeyword) {
    if (optionList == nullptr || mainKeyword == nullptr || optionKeyword == nullptr) return -1;
    CFIndex count = CFArrayGetCount(optionList);
    for (CFIndex k = 0; k < count; ++k) {
        CFArrayRef info = static_cast<CFArrayRef>(CFArrayGetValueAtIndex(optionList, k));
        if (CFStringCompare(static_cast<CFStringRef>(CFArrayGetValueAtIndex(info, 0)), mainKeyword,
                            0) == kCFCompareEqualTo &&
            CFStringCompare(static_cast<CFStringRef>(CFArrayGetValueAtIndex(info, 1)),
                            optionKeyword, 0) == kCFCompareEqualTo)
            return static_cast<SInt32>(k);
    }
    return -1;
}

static bool _MyIsPopupRow(const PDECTRLTBL* row) {
    return row->menu != nullptr;
}

// The option-list position a control value stands for, or -1 when the value
// names no offered option.
static SInt32 _MyPositionFromValue(const PDECTRLTBL* row, SInt16 value) {
    // Menu items count from 1 and other controls from 0: a popup value of 3 means position 2,
    // while a checkbox value of 1 means position 1.
    const SInt32 position = _MyIsPopupRow(row) ? value - 1 : value;
    if (position < 0 || position >= Common_UsablePositions(row)) return -1;
    if (row->optionList == nullptr || position >= CFArrayGetCount(row->optionList)) return -1;
    return position;
}

static void _MyShowPosition(const PDECTRLTBL* row, SInt32 position) {
    // The inverse of _MyPositionFromValue; the two must shift popups alike, or a loaded choice
    // would be saved as its neighbour.
    const SInt16 value = static_cast<SInt16>(_MyIsPopupRow(row) ? position + 1 : position);
    if (row->control != nullptr) SetControlValue(row->control, value);
}

static void _MyShowDefault(PDECTRLTBL* row) {
    row->curOption = row->defOption;
    // defValue is already a control value, so it gets no popup shift here.
    if (row->control != nullptr) SetControlValue(row->control, row->defValue);
}

// A ticket value that is not a string, or names none of the offered options,
// is no choice: the row keeps what it showed before.
static void _MyLoadValue(PDECTRLTBL* row, CFStringRef key, CFTypeRef value) {
    if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return;
    if (row->optionList == nullptr) return;
    const SInt32 position =
        Common_FindPPDKeyPairsMatch(row->optionList, key, static_cast<CFStringRef>(value));
    // The match may lie beyond the positions that optionIndex can serve, so the bound is checked
    // before it is used as a subscript.
    if (position < 0 || position >= Common_UsablePositions(row)) return;
    row->curOption = row->optionIndex[position];
    _MyShowPosition(row, position);
}

OSStatus Common_LoadTicketSettings(MyContextBlock* context, CFMutableDictionaryRef ppdDict,
                                   const KEYTABLE_PPD* keyTable) {
    if (context == nullptr || context->ctrlTable == nullptr || ppdDict == nullptr ||
        keyTable == nullptr) {
        return noErr;
    }
    for (SInt32 i = 0; i < context->ctrlCount; ++i) {
        PDECTRLTBL* row = &context->ctrlTable[i];
        if (row->mainIndex == 0) continue;

        // Row i takes its keyword from entry i, so keyTable needs the order of ctrlTable and at
        // least ctrlCount entries.
        CFStringRef key = CFStringCreateWithPascalString(kCFAllocatorDefault, keyTable[i].keyword,
                                                         kCFStringEncodingASCII);
        if (key == nullptr) continue;
        // Only a missing key brings back the default; a key with an unusable value goes to
        // _MyLoadValue, which leaves the row alone.
        if (CFDictionaryContainsKey(ppdDict, key)) {
            _MyLoadValue(row, key, CFDictionaryGetValue(ppdDict, key));
        } else {
            _MyShowDefault(row);
        }
        CFRelease(key);
    }
    return noErr;
}

OSStatus Common_SaveUISettings(MyContextBlock* context, CFMutableDictionaryRef ppdDict) {
    if (context == nullptr || context->ctrlTable == nullptr || ppdDict == nullptr) return noErr;
    for (SInt32 i = 0; i < context->ctrlCount; ++i) {
        const PDECTRLTBL* row = &context->ctrlTable[i];
        if (row->mainIndex == 0 || row->optionIndex[0] == 0 || row->control == nullptr) continue;

        // Saved is what the control shows, which the update pass has already
        // brought in line with the constraints.
        const SInt32 position = _MyPositionFromValue(row, GetControlValue(row->control));
        // Skipping a row leaves any earlier entry under its keyword in the dictionary.
        if (position < 0) continue;
        CFArrayRef info =
            static_cast<CFArrayRef>(CFArrayGetValueAtIndex(row->optionList, position));
        if (info == nullptr) continue;
        const void* mainKeyword = CFArrayGetValueAtIndex(info, 0);
        const void* optionKeyword = CFArrayGetValueAtIndex(info, 1);
        if (mainKeyword == nullptr || optionKeyword == nullptr) continue;
        CFDictionarySetValue(ppdDict, mainKeyword, optionKeyword);
    }
    return noErr;
}
