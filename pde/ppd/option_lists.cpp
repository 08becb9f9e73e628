// The options that the PPD offers for a keyword, as keyword-info arrays
// (main keyword, option keyword, translation), and the pane's copy of the
// PPD's UI constraints.
#include <pde/option_model.h>

#include <stdlib.h>
#include <string.h>

void Common_ApplyDashRule(StringPtr alias) {
    UInt8 length = alias[0];
    if (length == 0 || alias[1] != '-') return;
    // A blank after the dash marks two characters at each end, else one.
    UInt8 marks = (length >= 2 && alias[2] == ' ') ? 2 : 1;
    UInt8 kept = length > 2 * marks ? (UInt8)(length - 2 * marks) : 0;
    memmove(alias + 1, alias + 1 + marks, kept);
    alias[0] = kept;
}

OSStatus Common_PPDIndexToKeywordInfoArray(PPDContextViel* ppd, SInt16 mainIndex,
                                           SInt16 optionIndex, ConstStr255Param alias,
                                           CFArrayRef* info) {
    Str255 buffer;
    CFStringRef strings[3];

    memset(buffer, 0, sizeof(buffer));
    (void)ppdGetMainString(ppd, mainIndex, buffer);
    strings[0] =
        CFStringCreateWithPascalString(kCFAllocatorDefault, buffer, kCFStringEncodingASCII);
    memset(buffer, 0, sizeof(buffer));
    (void)ppdGetOptionString(ppd, optionIndex, buffer);
    strings[1] =
        CFStringCreateWithPascalString(kCFAllocatorDefault, buffer, kCFStringEncodingASCII);
    strings[2] = NULL;
    if (alias != NULL) {
        strings[2] =
            CFStringCreateWithPascalString(kCFAllocatorDefault, alias, kCFStringEncodingUTF8);
        if (strings[2] == NULL)
            strings[2] = CFStringCreateWithPascalString(kCFAllocatorDefault, alias,
                                                        CFStringGetSystemEncoding());
    }

    // A keyword-info array with a hole in it would break every reader of the
    // list, so an option whose texts cannot all be made gets no array; the
    // walk then leaves it out.
    *info = NULL;
    if (strings[0] != NULL && strings[1] != NULL && strings[2] != NULL)
        *info = CFArrayCreate(CFAllocatorGetDefault(), (const void**)strings, 3,
                              &kCFTypeArrayCallBacks);
    for (int i = 0; i < 3; ++i)
        if (strings[i] != NULL) CFRelease(strings[i]);
    return noErr;
}

OSStatus Common_GetUIListFromPPD(PPDContextViel* ppd, ConstStr255Param mainKeyword,
                                 CFMutableArrayRef* optionList, SInt16* optionCount,
                                 SInt16 optionIndex[kPDEMaxPositions]) {
    *optionCount = 0;
    if (optionList == NULL || *optionList == NULL) return noErr;
    SInt16 mainIndex = ppdGetMainIndex(ppd, mainKeyword);
    if (mainIndex == 0) return noErr;
    SInt16 count = ppdCountUIOptions(ppd, mainIndex);

    // Positions of the list, optionIndex and optionState must agree, so an
    // option left out takes no entry, and no more than a row's positions are
    // ever filled.
    for (SInt16 i = 0; i < count && *optionCount < kPDEMaxPositions; ++i) {
        PPDOptionRecord option;
        memset(&option, 0, sizeof(option));
        if (!ppdGetIndUIOption(ppd, mainIndex, i, &option)) continue;
        Str255 alias;
        memset(alias, 0, sizeof(alias));
        if (!ppdGetOptionAlias(ppd, mainIndex, option.optionIndex, alias)) continue;
        Common_ApplyDashRule(alias);

        CFArrayRef info = NULL;
        OSStatus status =
            Common_PPDIndexToKeywordInfoArray(ppd, mainIndex, option.optionIndex, alias, &info);
        if (status != noErr) return status;
        if (info == NULL) continue;
        CFArrayAppendValue(*optionList, info);
        CFRelease(info);
        optionIndex[*optionCount] = option.optionIndex;
        ++*optionCount;
    }
    return noErr;
}

SInt32 Common_FindPPDKeyPairsMatch(CFArrayRef optionList, CFStringRef mainKeyword,
                                   CFStringRef optionKeyword) {
    if (optionList == NULL || mainKeyword == NULL || optionKeyword == NULL) return -1;
    CFIndex count = CFArrayGetCount(optionList);
    for (CFIndex k = 0; k < count; ++k) {
        CFArrayRef info = (CFArrayRef)CFArrayGetValueAtIndex(optionList, k);
        if (CFStringCompare((CFStringRef)CFArrayGetValueAtIndex(info, 0), mainKeyword, 0) ==
                kCFCompareEqualTo &&
            CFStringCompare((CFStringRef)CFArrayGetValueAtIndex(info, 1), optionKeyword, 0) ==
                kCFCompareEqualTo)
            return (SInt32)k;
    }
    return -1;
}

OSStatus Common_GetUIConstraintsFromPPD(PPDContextViel* ppd, UIConstraintList** constraints) {
    Handle handle = getUIConstraintListH(ppd);
    const UIConstraintList* list = handle != NULL ? (const UIConstraintList*)*handle : NULL;
    if (list == NULL) return kPDEErrNoContext;

    // Even an empty list gets room for one rule; only its count is read.
    SInt16 count = list->count;
    size_t size = count > 0 ? 2 + 8 * (size_t)count : 10;
    UIConstraintList* copy = (UIConstraintList*)malloc(size);
    *constraints = copy;
    if (copy == NULL) return kPDEErrNoMemory;
    if (count > 0) {
        memcpy(copy, list, size);
    } else {
        // The library's list holds nothing beyond its count here.
        memset(copy, 0, size);
        memcpy(copy, list, sizeof(list->count));
    }
    return noErr;
}
