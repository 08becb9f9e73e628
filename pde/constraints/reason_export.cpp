// The reasons of the last update pass as the dialog reads them: each record
// becomes a dictionary that names the rule (its text, file and line), the
// keyword and option behind it and where that state comes from. The PPD is
// opened only while this runs, so the pass itself never pays for it.
#include <pde/constraints.h>
#include <pde/reasons.h>
#include <pde/session_tickets.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// What one reason says, before it becomes a dictionary.
struct Said {
    // Points into the context's ctrlTable and is not owned. The code below fills this struct by
    // position, so a field added or moved here means changing those initializers too.
    const PDECTRLTBL* row;
    SInt16 position;
    // A string literal such as "pane" or "equipment", so copying a Said copies no text and nothing
    // in it has to be freed.
    const char* source;
    SInt32 rule; // -1: none known
    SInt16 constrainingMain;
    SInt16 constrainingOption;
    // The option the rule itself names, 0 when it names none. constrainingOption is the one held,
    // so the two differ for a rule that fires on whatever is not the default.
    SInt16 ruleOption;
    SInt16 defaultOption;
    const char* assumed; // "assumed" only
};

// The reasons found so far; a reason already said for the same row is not
// said again (a paper rule shows both as a mark and as a rule).
struct SaidList {
    Said* items;
    SInt32 count;
    SInt32 capacity;
};

} // namespace

// The fields not compared follow from those that are. For example, paper rule 5 against position 2
// can come from an unavailable mark and from a rule record; both say "dialog", 5 and the paper's
// option, so one is kept.
static bool _MySame(const Said& a, const Said& b) {
    return a.row == b.row && a.position == b.position && a.rule == b.rule &&
           std::strcmp(a.source, b.source) == 0 && a.constrainingOption == b.constrainingOption;
}

// Keeps the order in which reasons were found. A duplicate counts as success; false means no
// memory, and the items already held stay valid for Common_CopyReasons to free.
static bool _MyAdd(SaidList* list, const Said& said) {
    for (SInt32 i = 0; i < list->count; i++)
        if (_MySame(list->items[i], said)) return true;
    if (list->count == list->capacity) {
        // Room goes 32, 64, 128 and so on. The result is checked before it replaces items, since a
        // failed realloc leaves the old block allocated.
        const SInt32 capacity = list->capacity > 0 ? 2 * list->capacity : 32;
        void* grown = std::realloc(list->items, sizeof(Said) * static_cast<size_t>(capacity));
        if (grown == nullptr) return false;
        list->items = static_cast<Said*>(grown);
        list->capacity = capacity;
    }
    list->items[list->count++] = said;
    return true;
}

// A rule is four numbers in a row: main index, option index, main index, option index. Rule 3 thus
// begins at number 12. There is no range check here, so callers compare the index with the list's
// count first.
static const SInt16* _MyRule(const UIConstraintList* rules, SInt32 rule) {
    return rules->rules + 4 * rule;
}

static CFStringRef _MyPascalString(ConstStr255Param text) {
    return CFStringCreateWithPascalString(kCFAllocatorDefault, text, kCFStringEncodingASCII);
}

// The length byte is cleared first, so that index 0 gives an empty string and not the previous
// keyword: _MyDictionary uses one buffer for all its lookups.
static void _MyMainKeyword(PPDContextViel* ppd, SInt16 mainIndex, Str255 out) {
    out[0] = 0;
    if (mainIndex != 0) (void)ppdGetMainString(ppd, mainIndex, out);
}

static void _MyOptionKeyword(PPDContextViel* ppd, SInt16 optionIndex, Str255 out) {
    out[0] = 0;
    if (optionIndex != 0) (void)ppdGetOptionString(ppd, optionIndex, out);
}

// The PPD's own position (from 0) of a row's option: the library numbers
// the options as the PPD lists them, which the row's list follows.
static SInt16 _MyPPDPosition(PPDContextViel* ppd, SInt16 mainIndex, SInt16 optionIndex) {
    const SInt16 count = ppdCountUIOptions(ppd, mainIndex);
    for (SInt16 p = 0; p < count; p++) {
        PPDOptionRecord record = {};
        if (ppdGetIndUIOption(ppd, mainIndex, p, &record) && record.optionIndex == optionIndex)
            return p;
    }
    // With -1 the caller looks up no equipment rules for the option.
    return -1;
}

// The option of an installable keyword that the printer has: the one the
// printer-info ticket names when the keyword offers it, else the default.
static SInt16 _MyInstalledOption(PPDContextViel* ppd, PMTicketRef printerInfo, SInt16 mainIndex) {
    // Zeroed first, so the default reads as 0 if the lookup fills in nothing. Each way out of this
    // function except a keyword match returns this default.
    PPDUIHeader header = {};
    (void)ppdGetUIHeader(ppd, mainIndex, &header);
    Str255 keyword;
    _MyMainKeyword(ppd, mainIndex, keyword);
    CFTypeRef installed = nullptr;
    if (PMTicketGetItem(printerInfo, 0, 0, kPXPrinterInfoInstalledOptionsKey, &installed) !=
            noErr ||
        installed == nullptr || CFGetTypeID(installed) != CFDictionaryGetTypeID())
        return header.defaultOption;
    CFStringRef key = _MyPascalString(keyword);
    if (key == nullptr) return header.defaultOption;
    // The dictionary keeps ownership of the value, so releasing the key does not affect it and the
    // value itself must not be released.
    CFTypeRef named = CFDictionaryGetValue(static_cast<CFDictionaryRef>(installed), key);
    CFRelease(key);
    Str255 wanted;
    // The same conversion limit as for the panes' stored options: a value that is not a string,
    // not ASCII or longer than 255 bytes matches nothing.
    if (named == nullptr || CFGetTypeID(named) != CFStringGetTypeID() ||
        !CFStringGetPascalString(static_cast<CFStringRef>(named), wanted, sizeof wanted,
                                 kCFStringEncodingASCII))
        return header.defaultOption;
    const SInt16 count = ppdCountUIOptions(ppd, mainIndex);
    for (SInt16 p = 0; p < count; p++) {
        PPDOptionRecord record = {};
        Str255 option;
        if (!ppdGetIndUIOption(ppd, mainIndex, p, &record)) continue;
        _MyOptionKeyword(ppd, record.optionIndex, option);
        // Pascal strings: the length bytes must agree before the text is compared, so a
        // four-letter name does not match a five-letter one that starts with it.
        if (option[0] == wanted[0] && std::memcmp(option + 1, wanted + 1, wanted[0]) == 0)
            return record.optionIndex;
    }
    return header.defaultOption;
}

// Where the constraining row of a rule keeps its state.
static Said _MyRuleReason(const MyContextBlock* context, const PDEReasonRecord& record) {
    // The held option comes from the record and not from the row, because a checkbox may have been
    // moved to its other option after the rule was applied. "pane" stands unless the row turns out
    // to lie in otherCtrlTable.
    Said said = {record.constrained,
                 record.position,
                 "pane",
                 record.rule,
                 record.constraining->mainIndex,
                 record.constrainingOption,
                 _MyRule(context->constraints, record.rule)[1],
                 record.constraining->defOption,
                 nullptr};
    const PDECTRLTBL* other = context->otherCtrlTable;
    if (other != nullptr && record.constraining >= other &&
        record.constraining < other + context->otherCtrlCount) {
        // The place in the table gives the source: the first kPDECommonRowCount rows are the
        // dialog's own, the later ones belong to the other panes.
        const SInt32 row = static_cast<SInt32>(record.constraining - other);
        if (row < kPDECommonRowCount) {
            said.source = "dialog";
        } else if (Common_IsAssumedRow(context, row)) {
            said.source = "assumed";
            // An unstored option is the default if allowed, else the last allowed one. With
            // options 11, 12, 13 in states 0, 0, 1 and default 13, the row was assumed to hold 12,
            // which is reported as "last".
            said.assumed =
                record.constrainingOption == record.constraining->defOption ? "default" : "last";
        } else {
            said.source = "other-pane";
        }
    }
    return said;
}

// An option marked unavailable: by the paper's rules (as the paper selection
// marks them) and by the rules of the installed equipment.
static bool _MyUnavailableReasons(const MyContextBlock* context, PPDContextViel* ppd,
                                  PMTicketRef printerInfo, const PDEReasonRecord& record,
                                  SaidList* list) {
    const PDECTRLTBL* row = record.constrained;
    const SInt16 option = row->optionIndex[record.position];
    const SInt32 before = list->count;
    const UIConstraintList* rules = context->constraints;
    if (rules != nullptr && context->otherCtrlTable != nullptr && context->otherCtrlCount > 0) {
        const PDECTRLTBL* paper = &context->otherCtrlTable[kPDEPageSizeRow];
        // Only rules that name the paper first, its present option and exactly this option of the
        // row count here. A paper row without a keyword ends the loop at once.
        for (SInt32 r = 0; paper->mainIndex != 0 && r < rules->count; r++) {
            const SInt16* n = _MyRule(rules, r);
            if (n[0] != paper->mainIndex || n[1] != paper->curOption || n[2] != row->mainIndex ||
                n[3] != option)
                continue;
            const Said said = {row,  record.position,  "dialog", r, n[0], n[1],
                               n[1], paper->defOption, nullptr};
            if (!_MyAdd(list, said)) return false;
        }
    }
    const SInt16 position = _MyPPDPosition(ppd, row->mainIndex, option);
    SInt32 found[16];
    // A position of -1 skips the lookup. The buffer has room for 16 rules and the loop below stops
    // there whatever count comes back, so further rules are not reported.
    const SInt32 count =
        position < 0 ? 0
                     : PXPPDGetInstallableRules(ppd, row->mainIndex, position, found, SInt32{16});
    Handle handle = getUIConstraintListH(ppd);
    const UIConstraintList* library =
        handle != nullptr ? reinterpret_cast<const UIConstraintList*>(*handle) : nullptr;
    for (SInt32 i = 0; library != nullptr && i < count && i < 16; i++) {
        // An index from the lookup is checked against the list before _MyRule reads four numbers
        // at it.
        if (found[i] < 0 || found[i] >= library->count) continue;
        const SInt16* n = _MyRule(library, found[i]);
        // A rule read backwards rules out an option of its first keyword:
        // the equipment is then its second.
        const SInt16 key = n[0] == row->mainIndex ? n[2] : n[0];
        // For a row with main index 7, rule 7 3 9 4 and rule 9 4 7 3 both give equipment key 9 and
        // option 4.
        const SInt16 named = n[0] == row->mainIndex ? n[3] : n[1];
        PPDUIHeader header = {};
        (void)ppdGetUIHeader(ppd, key, &header);
        // A rule that names no equipment option cannot say what is installed, so the printer's own
        // option is looked up. The 0 is still passed on as the rule's option.
        const SInt16 held = named != 0 ? named : _MyInstalledOption(ppd, printerInfo, key);
        const Said said = {row,  record.position, "equipment",          found[i], key,
                           held, named,           header.defaultOption, nullptr};
        if (!_MyAdd(list, said)) return false;
    }
    if (list->count > before) return true;
    // Marked, yet no rule says so now (the marks outlived a change of paper
    // or equipment): the state still stands, and the equipment holds it.
    const Said unknown = {row, record.position, "equipment", -1, 0, 0, 0, 0, nullptr};
    return _MyAdd(list, unknown);
}

// Takes over the caller's reference: the dictionary retains the value and this one is released. A
// value that could not be created is null, and its key is then left out while the rest of the
// dictionary stands.
static void _MySetValue(CFMutableDictionaryRef dict, CFStringRef key, CFTypeRef value) {
    if (value == nullptr) return;
    CFDictionarySetValue(dict, key, value);
    CFRelease(value);
}

static void _MySetNumber(CFMutableDictionaryRef dict, CFStringRef key, SInt32 number) {
    _MySetValue(dict, key, CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &number));
}

static void _MySetCString(CFMutableDictionaryRef dict, CFStringRef key, const char* text) {
    _MySetValue(dict, key,
                CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8));
}

static void _MySetKeyword(CFMutableDictionaryRef dict, CFStringRef key, ConstStr255Param text) {
    _MySetValue(dict, key, _MyPascalString(text));
}

// A word that does not fit is dropped whole, never cut. The rule text has 1060 bytes and needs at
// most 1043: 18 for the longer heading, four words of 255 with a space each, and the final zero.
static void _MyAppendText(char* buffer, size_t size, ConstStr255Param word) {
    const size_t used = std::strlen(buffer);
    if (used + 2 + word[0] >= size) return;
    buffer[used] = ' ';
    std::memcpy(buffer + used + 1, word + 1, word[0]);
    buffer[used + 1 + word[0]] = '\0';
}

// The rule's file, line and text, from the open PPD; nothing when the PPD
// no longer holds the rule the pass applied (it was replaced meanwhile).
static void _MySetRuleSource(CFMutableDictionaryRef dict, PPDContextViel* ppd,
                             const SInt16* numbers, SInt32 rule) {
    Handle handle = getUIConstraintListH(ppd);
    const UIConstraintList* library =
        handle != nullptr ? reinterpret_cast<const UIConstraintList*>(*handle) : nullptr;
    // The number alone does not prove it is the same rule, so all four numbers, 8 bytes, must
    // match too. Otherwise file, line and text would describe another rule.
    if (library == nullptr || rule >= library->count ||
        std::memcmp(_MyRule(library, rule), numbers, 4 * sizeof(SInt16)) != 0)
        return;
    const char* file = nullptr;
    SInt32 line = 0;
    Boolean nonUI = false;
    if (!PXPPDGetConstraintSource(ppd, rule, &file, &line, &nonUI)) return;
    _MySetCString(dict, kPDEReasonFileKey, file);
    _MySetNumber(dict, kPDEReasonLineKey, line);

    char text[4 * 257 + 32];
    std::snprintf(text, sizeof text, "%s", nonUI ? "*NonUIConstraints:" : "*UIConstraints:");
    for (int side = 0; side < 2; side++) {
        Str255 word;
        _MyMainKeyword(ppd, numbers[2 * side], word);
        // Main keywords are written with their asterisk in a PPD.
        Str255 starred;
        // A keyword of 9 letters becomes 10 with its asterisk. One of 255 would overflow the
        // length byte, so it stays at 255 and loses its last character.
        starred[0] = static_cast<UInt8>(word[0] < 255 ? word[0] + 1 : 255);
        starred[1] = '*';
        std::memcpy(starred + 2, word + 1, starred[0] - 1);
        _MyAppendText(text, sizeof text, starred);
        _MyOptionKeyword(ppd, numbers[2 * side + 1], word);
        // An option index of 0 gives an empty word, which is skipped, so that side of the text
        // shows its main keyword alone.
        if (word[0] != 0) _MyAppendText(text, sizeof text, word);
    }
    _MySetCString(dict, kPDEReasonRuleTextKey, text);
}

// The caller releases the result. Null means the dictionary itself could not be created; a single
// value that fails only leaves its key out.
static CFDictionaryRef _MyDictionary(const MyContextBlock* context, PPDContextViel* ppd,
                                     const Said& said) {
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    if (dict == nullptr) return nullptr;
    Str255 word;
    _MyMainKeyword(ppd, said.row->mainIndex, word);
    _MySetKeyword(dict, kPDEReasonKeywordKey, word);
    _MySetNumber(dict, kPDEReasonPositionKey, said.position);
    _MySetCString(dict, kPDEReasonSourceKey, said.source);
    // Position -1 covers the whole row, so there is no option to name, and -1 must not be used as
    // an index into optionIndex.
    if (said.position >= 0) {
        _MyOptionKeyword(ppd, said.row->optionIndex[said.position], word);
        _MySetKeyword(dict, kPDEReasonOptionKey, word);
    }
    if (said.rule >= 0) {
        _MySetNumber(dict, kPDEReasonRuleKey, said.rule);
        // Equipment rules are numbered in the library's list, the others in
        // the pane's copy of it; both hold the same rules.
        const bool fromLibrary = std::strcmp(said.source, "equipment") == 0;
        Handle handle = getUIConstraintListH(ppd);
        const UIConstraintList* list =
            fromLibrary
                ? (handle != nullptr ? reinterpret_cast<const UIConstraintList*>(*handle) : nullptr)
                : context->constraints;
        // The numbers are taken from the list that the rule's index belongs to; _MySetRuleSource
        // then compares them with the open PPD's.
        if (list != nullptr && said.rule < list->count)
            _MySetRuleSource(dict, ppd, _MyRule(list, said.rule), said.rule);
    }
    // Reasons without a constraining keyword, such as "choices", get none of these four keys. When
    // there is one, an option index of 0 still sets its key, to an empty string.
    if (said.constrainingMain != 0) {
        _MyMainKeyword(ppd, said.constrainingMain, word);
        _MySetKeyword(dict, kPDEReasonConstrainingKeywordKey, word);
        _MyOptionKeyword(ppd, said.constrainingOption, word);
        _MySetKeyword(dict, kPDEReasonConstrainingOptionKey, word);
        _MyOptionKeyword(ppd, said.ruleOption, word);
        _MySetKeyword(dict, kPDEReasonRuleOptionKey, word);
        _MyOptionKeyword(ppd, said.defaultOption, word);
        _MySetKeyword(dict, kPDEReasonDefaultOptionKey, word);
    }
    if (said.assumed != nullptr) _MySetCString(dict, kPDEReasonAssumedKey, said.assumed);
    return dict;
}

// Walks the log in its own order, which becomes the order of the exported array. False means out
// of memory.
static bool _MyCollect(const MyContextBlock* context, PPDContextViel* ppd, PMTicketRef printerInfo,
                       const PDECTRLTBL* row, SaidList* list) {
    SInt32 count = 0;
    const PDEReasonRecord* records = Common_GetReasonRecords(context, &count);
    for (SInt32 i = 0; i < count; i++) {
        const PDEReasonRecord& record = records[i];
        // Rows are compared by address, so the caller must pass a row of the same ctrlTable that
        // the pass ran on.
        if (row != nullptr && record.constrained != row) continue;
        switch (record.kind) {
        case kPDEReasonRule:
            // _MyRuleReason reads the rule's numbers without a check, so a record whose index no
            // longer fits the pane's list is passed over. The continue moves on to the next
            // record.
            if (context->constraints == nullptr || record.rule >= context->constraints->count)
                continue;
            if (!_MyAdd(list, _MyRuleReason(context, record))) return false;
            break;
        case kPDEReasonUnavailable:
            if (!_MyUnavailableReasons(context, ppd, printerInfo, record, list)) return false;
            break;
        default: {
            // A popup short of choices has no single rule or option behind it, hence -1 for both
            // position and rule and zeros for the rest.
            const Said said = {record.constrained, -1, "choices", -1, 0, 0, 0, 0, nullptr};
            if (!_MyAdd(list, said)) return false;
        }
        }
    }
    return true;
}

// Collects all reasons first and builds the dictionaries afterwards, both while the PPD is open,
// because the records hold only index numbers and the keywords are looked up in the PPD.
OSStatus Common_CopyReasons(MyContextBlock* context, const PDECTRLTBL* row, CFArrayRef* reasons) {
    *reasons = nullptr;
    if (context == nullptr) return kPDEErrNoContext;
    PDESessionPPD opened;
    const OSStatus status = Common_OpenSessionPPD(context->printSession, &opened);
    if (status != noErr) return status;
    PPDContextViel* ppd = opened.ppd;
    PMTicketRef printerInfo = opened.printerInfo;

    SaidList list = {nullptr, 0, 0};
    CFMutableArrayRef array = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    bool made = array != nullptr && _MyCollect(context, ppd, printerInfo, row, &list);
    for (SInt32 i = 0; made && i < list.count; i++) {
        CFDictionaryRef dict = _MyDictionary(context, ppd, list.items[i]);
        made = dict != nullptr;
        if (made) {
            CFArrayAppendValue(array, dict);
            // The array holds its own reference, so releasing the array on failure also frees the
            // dictionaries already added.
            CFRelease(dict);
        }
    }
    // Reached on success and on failure alike; the list may still be null here, which free
    // accepts.
    std::free(list.items);
    Common_CloseSessionPPD(&opened);
    if (!made) {
        if (array != nullptr) CFRelease(array);
        return kPDEErrNoMemory;
    }
    *reasons = array;
    return noErr;
}

OSStatus Common_CopyRowKeywords(const PDECTRLTBL* row, CFStringRef* keyword, CFArrayRef* options) {
    *keyword = nullptr;
    *options = nullptr;
    const SInt16 count = row->optionList != nullptr ? Common_UsablePositions(row) : 0;
    // Position 0 is read below for the main keyword, so a row without positions, or with a list
    // shorter than its count, fails here with both results still null.
    if (count < 1 || CFArrayGetCount(row->optionList) < count) return kPDEErrNoMemory;
    CFMutableArrayRef list = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    if (list == nullptr) return kPDEErrNoMemory;
    for (SInt16 k = 0; k < count; k++) {
        CFArrayRef info = static_cast<CFArrayRef>(CFArrayGetValueAtIndex(row->optionList, k));
        // Each entry of optionList is itself an array: the main keyword at index 0, the option
        // keyword at index 1. Appending retains the string.
        CFArrayAppendValue(list, CFArrayGetValueAtIndex(info, 1));
    }
    // Every entry carries the main keyword, so the first will do. It is retained because the row's
    // list owns it and the caller will release it.
    CFArrayRef first = static_cast<CFArrayRef>(CFArrayGetValueAtIndex(row->optionList, 0));
    *keyword = static_cast<CFStringRef>(CFRetain(CFArrayGetValueAtIndex(first, 0)));
    *options = list;
    return noErr;
}
