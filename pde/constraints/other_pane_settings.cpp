// The other two panes' current options, read back from the print-settings
// ticket's PPD dictionary, where each pane stores what its user chose.
#include <pde/constraints.h>

// The option a row stands at while its pane has stored nothing yet: its
// default when the equipment allows it, else the last option it allows.
static SInt16 _MyUnstoredOption(const PDECTRLTBL* row) {
    const SInt16 count = Common_UsablePositions(row);
    SInt16 option = 0;
    for (SInt16 k = 0; k < count; k++) {
        if (row->optionIndex[k] == row->defOption && row->optionState[k] == 0)
            option = row->defOption;
    }
    if (option != 0) return option;
    for (SInt16 k = 0; k < count; k++) {
        if (row->optionState[k] == 0) option = row->optionIndex[k];
    }
    return option;
}

// A value that is not an ASCII string of at most 255 bytes names no option
// of the PPD.
static SInt16 _MyStoredOption(const PDECTRLTBL* row, CFTypeRef value) {
    if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return 0;
    Str255 keyword;
    if (!CFStringGetPascalString(static_cast<CFStringRef>(value), keyword, sizeof keyword,
                                 kCFStringEncodingASCII))
        return 0;
    return _MyGetOIndexFromTable(row, keyword);
}

OSStatus _MyGetOtherPDEDialogSetting(PMTicketRef ticket, PDECTRLTBL* firstRow,
                                     const KEYTABLE_PPD* keyTable, SInt32 firstRowNumber) {
    CFMutableDictionaryRef ppdDict = nullptr;
    const OSStatus status = PMTicketGetPPDDict(ticket, 0, 0, &ppdDict);
    if (status != noErr) return status;
    if (!keyTable) return noErr;

    for (SInt32 n = 0; keyTable[n].index != -1; n++) {
        PDECTRLTBL* row = firstRow + firstRowNumber + n;
        row->curOption = 0;
        if (row->mainIndex == 0) continue;
        CFStringRef key = CFStringCreateWithPascalString(kCFAllocatorDefault, keyTable[n].keyword,
                                                         kCFStringEncodingASCII);
        if (key && ppdDict && CFDictionaryContainsKey(ppdDict, key))
            row->curOption = _MyStoredOption(row, CFDictionaryGetValue(ppdDict, key));
        else
            row->curOption = _MyUnstoredOption(row);
        if (key) CFRelease(key);
    }
    return noErr;
}
