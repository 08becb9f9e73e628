// The options that the PPD offers for a keyword, as keyword-info arrays
// (main keyword, option keyword, translation), and the pane's copy of the
// PPD's UI constraints.
#include <pde/option_model.h>

#include <cstdlib>
#include <cstring>

// The bytes that the last `count` characters of text take. A translation
// that is valid UTF-8 is shown as UTF-8, so its characters are its sequences;
// any other is shown in the system encoding, one character a byte.
static UInt8 _MyTrailingCharacterBytes(const UInt8* text, UInt8 length, UInt8 count) {
    CFStringRef asUTF8 =
        CFStringCreateWithBytes(kCFAllocatorDefault, text, length, kCFStringEncodingUTF8, false);
    if (asUTF8 == nullptr) return count < length ? count : length;
    CFRelease(asUTF8);
    UInt8 bytes = 0;
    for (UInt8 seen = 0; seen < count && bytes < length;) {
        ++bytes;
        // A character ends where its lead byte is: a byte that does not
        // continue a sequence.
        if ((text[length - bytes] & 0xC0) != 0x80) ++seen;
    }
    return bytes;
}

static UInt8 _MyCharacterCount(const UInt8* text, UInt8 length) {
    CFStringRef asUTF8 =
        CFStringCreateWithBytes(kCFAllocatorDefault, text, length, kCFStringEncodingUTF8, false);
    if (asUTF8 == nullptr) return length;
    CFRelease(asUTF8);
    UInt8 characters = 0;
    for (UInt8 i = 0; i < length; ++i)
        if ((text[i] & 0xC0) != 0x80) ++characters;
    return characters;
}

void Common_ApplyDashRule(StringPtr alias) {
    UInt8 length = alias[0];
    if (length == 0 || alias[1] != '-') return;
    // A blank after the dash marks two characters at each end, else one.
    // The marks at the front are ASCII; those at the end may be any
    // character, so they are cut whole.
    UInt8 marks = (length >= 2 && alias[2] == ' ') ? 2 : 1;
    if (_MyCharacterCount(alias + 1, length) <= 2 * marks) {
        alias[0] = 0;
        return;
    }
    const UInt8 tail = _MyTrailingCharacterBytes(alias + 1, length, marks);
    const UInt8 kept = static_cast<UInt8>(length - marks - tail);
    std::memmove(alias + 1, alias + 1 + marks, kept);
    alias[0] = kept;
}

static CFStringRef _MyCreateMainKeywordString(PPDContextViel* ppd, SInt16 mainIndex) {
    Str255 buffer = {};
    (void)ppdGetMainString(ppd, mainIndex, buffer);
    return CFStringCreateWithPascalString(kCFAllocatorDefault, buffer, kCFStringEncodingASCII);
}

// The keyword-info array of one option, with mainKeyword (retained, not
// copied: every option of a keyword names the same one) as its first value;
// null when mainKeyword is null or another of its texts cannot be made.
static CFArrayRef _MyCreateKeywordInfoArray(PPDContextViel* ppd, CFStringRef mainKeyword,
                                            SInt16 optionIndex, ConstStr255Param alias) {
    Str255 buffer = {};
    CFStringRef strings[3] = {mainKeyword, nullptr, nullptr};
    (void)ppdGetOptionString(ppd, optionIndex, buffer);
    strings[1] =
        CFStringCreateWithPascalString(kCFAllocatorDefault, buffer, kCFStringEncodingASCII);
    if (alias != nullptr) {
        strings[2] =
            CFStringCreateWithPascalString(kCFAllocatorDefault, alias, kCFStringEncodingUTF8);
        if (strings[2] == nullptr)
            strings[2] = CFStringCreateWithPascalString(kCFAllocatorDefault, alias,
                                                        CFStringGetSystemEncoding());
    }

    // A keyword-info array with a hole in it would break every reader of the
    // list, so an option whose texts cannot all be made gets no array; the
    // walk then leaves it out.
    CFArrayRef info = nullptr;
    if (strings[0] != nullptr && strings[1] != nullptr && strings[2] != nullptr)
        info = CFArrayCreate(CFAllocatorGetDefault(), reinterpret_cast<const void**>(strings), 3,
                             &kCFTypeArrayCallBacks);
    for (int i = 1; i < 3; ++i)
        if (strings[i] != nullptr) CFRelease(strings[i]);
    return info;
}

OSStatus Common_PPDIndexToKeywordInfoArray(PPDContextViel* ppd, SInt16 mainIndex,
                                           SInt16 optionIndex, ConstStr255Param alias,
                                           CFArrayRef* info) {
    CFStringRef mainKeyword = _MyCreateMainKeywordString(ppd, mainIndex);
    *info = _MyCreateKeywordInfoArray(ppd, mainKeyword, optionIndex, alias);
    if (mainKeyword != nullptr) CFRelease(mainKeyword);
    return noErr;
}

OSStatus Common_GetUIListFromPPD(PPDContextViel* ppd, ConstStr255Param mainKeyword,
                                 CFMutableArrayRef* optionList, SInt16* optionCount,
                                 SInt16 optionIndex[kPDEMaxPositions]) {
    *optionCount = 0;
    if (optionList == nullptr || *optionList == nullptr) return noErr;
    SInt16 mainIndex = ppdGetMainIndex(ppd, mainKeyword);
    if (mainIndex == 0) return noErr;
    SInt16 count = ppdCountUIOptions(ppd, mainIndex);

    // Every option of the keyword shares one string of its name; it is made
    // at the first option offered, so a keyword with none makes none.
    CFStringRef mainString = nullptr;
    bool mainStringMade = false;
    // Positions of the list, optionIndex and optionState must agree, so an
    // option left out takes no entry, and no more than a row's positions are
    // ever filled.
    for (SInt16 i = 0; i < count && *optionCount < kPDEMaxPositions; ++i) {
        PPDOptionRecord option = {};
        if (!ppdGetIndUIOption(ppd, mainIndex, i, &option)) continue;
        Str255 alias = {};
        if (!ppdGetOptionAlias(ppd, mainIndex, option.optionIndex, alias)) continue;
        Common_ApplyDashRule(alias);

        if (!mainStringMade) {
            mainString = _MyCreateMainKeywordString(ppd, mainIndex);
            mainStringMade = true;
        }
        CFArrayRef info = _MyCreateKeywordInfoArray(ppd, mainString, option.optionIndex, alias);
        if (info == nullptr) continue;
        CFArrayAppendValue(*optionList, info);
        CFRelease(info);
        optionIndex[*optionCount] = option.optionIndex;
        ++*optionCount;
    }
    if (mainString != nullptr) CFRelease(mainString);
    return noErr;
}

OSStatus Common_GetUIConstraintsFromPPD(PPDContextViel* ppd, UIConstraintList** constraints) {
    Handle handle = getUIConstraintListH(ppd);
    const UIConstraintList* list =
        handle != nullptr ? reinterpret_cast<const UIConstraintList*>(*handle) : nullptr;
    if (list == nullptr) return kPDEErrNoContext;

    // Even an empty list gets room for one rule; only its count is read.
    SInt16 count = list->count;
    size_t size = count > 0 ? 2 + 8 * static_cast<size_t>(count) : 10;
    UIConstraintList* copy = static_cast<UIConstraintList*>(std::malloc(size));
    *constraints = copy;
    if (copy == nullptr) return kPDEErrNoMemory;
    if (count > 0) {
        std::memcpy(copy, list, size);
    } else {
        // The library's list holds nothing beyond its count here.
        std::memset(copy, 0, size);
        std::memcpy(copy, list, sizeof(list->count));
    }
    return noErr;
}
