// Finds the PageSize option of the paper in effect, records it as the
// current PageSize choice and marks the pane's options that the PPD forbids
// on that paper.
#include <pde/session_tickets.h>
#include <pde/ticket_sync.h>

#include <algorithm>
#include <cstdlib>

// Works out the paper from the session's tickets and turns its name into a PPD option index. A
// name in the print settings, used only when pages are mapped to a named medium, wins over the one
// in the page format. The name is compared with the PageSize options, first by translation and
// then by keyword, and the PPD's default stands in when nothing matches. The update step stores
// the result in the PageSize row before it walks the constraint rules for that paper.
static constexpr SInt32 kMappingToMediaName = 2;

// A Pascal string: the first byte, 8, is the length of the keyword after it.
static const unsigned char kPageSizeKeyword[] = "\x08PageSize";

// The null test comes first because CFGetTypeID needs a real object.
static bool _MyIsString(CFTypeRef value) {
    return value != nullptr && CFGetTypeID(value) == CFStringGetTypeID();
}

// The string under key, or null when the ticket has none (or not a string).
static CFStringRef _MyTicketString(PMTicketRef ticket, CFStringRef key) {
    CFStringRef value = nullptr;
    if (PMTicketGetCFString(ticket, 0, 0, key, &value) != noErr || !_MyIsString(value))
        return nullptr;
    return value;
}

// A page scaled to another paper names that paper in the print settings.
static CFStringRef _MyPaperNameFromPrintSettings(PMPrintSession session) {
    PMTicketRef settings = kPMNoTicket;
    if (Common_GetTicketFromSession(session, kPDE_PMPrintSettingsRef, &settings) != noErr) {
        return nullptr;
    }
    // Stays 0 when the item is absent, unreadable or not a number, so the test below returns null
    // and the page format decides.
    SInt32 mappingType = 0;
    if (PMTicketContainsItem(settings, 0, 0, kPMPageToPaperMappingTypeKey)) {
        CFNumberRef number = nullptr;
        if (PMTicketGetCFNumber(settings, 0, 0, kPMPageToPaperMappingTypeKey, &number) == noErr &&
            number != nullptr && CFGetTypeID(number) == CFNumberGetTypeID()) {
            CFNumberGetValue(number, kCFNumberSInt32Type, &mappingType);
        }
    }
    if (mappingType != kMappingToMediaName) return nullptr;
    if (!PMTicketContainsItem(settings, 0, 0, kPMPageToPaperMappingMediaNameKey)) return nullptr;
    return _MyTicketString(settings, kPMPageToPaperMappingMediaNameKey);
}

static CFStringRef _MyPaperNameFromPageFormat(PMPrintSession session) {
    PMTicketRef pageFormat = kPMNoTicket;
    if (Common_GetTicketFromSession(session, kPDE_PMPageFormatRef, &pageFormat) != noErr) {
        return nullptr;
    }
    PMTicketRef paperInfo = kPMNoTicket;
    if (PMTicketGetTicket(pageFormat, kPMPaperInfoTicketType, 0, &paperInfo) != noErr)
        return nullptr;

    CFStringRef key = nullptr;
    // The PPD name is preferred, and presence alone decides: a PPD name that is there but is not a
    // string gives null, without trying the other key.
    if (PMTicketContainsItem(paperInfo, 0, 0, kPMPPDPaperNameKey)) {
        key = kPMPPDPaperNameKey;
    } else if (PMTicketContainsItem(paperInfo, 0, 0, kPMPaperNameKey)) {
        key = kPMPaperNameKey;
    } else {
        return nullptr;
    }
    return _MyTicketString(paperInfo, key);
}

namespace {
enum class PaperText { Translation, OptionKeyword };
} // namespace

// The option of PageSize whose text equals the paper name; of several, the
// last one. 0 when none does.
static SInt16 _MyFindPaperOption(PPDContextViel* ppd, SInt16 mainIndex, CFStringRef paperName,
                                 PaperText which) {
    SInt16 found = 0;
    const SInt16 count = ppdCountUIOptions(ppd, mainIndex);
    // i only walks the list; what is kept is the PPD's own optionIndex from the record.
    for (SInt16 i = 0; i < count; ++i) {
        PPDOptionRecord record = {};
        if (!ppdGetIndUIOption(ppd, mainIndex, i, &record)) continue;

        Str255 text = {};
        CFStringRef candidate = nullptr;
        if (which == PaperText::Translation) {
            if (!ppdGetOptionAlias(ppd, mainIndex, record.optionIndex, text)) continue;
            candidate =
                CFStringCreateWithPascalString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
        } else {
            if (!ppdGetOptionString(ppd, record.optionIndex, text)) continue;
            candidate =
                CFStringCreateWithPascalString(kCFAllocatorDefault, text, kCFStringEncodingASCII);
        }
        // Creation can fail, for instance on bytes that are not valid in the encoding; such an
        // option cannot match.
        if (candidate == nullptr) continue;
        if (CFStringCompare(paperName, candidate, 0) == kCFCompareEqualTo) {
            found = record.optionIndex;
        }
        CFRelease(candidate);
    }
    return found;
}

// Fills in both results, where their pointers are given, even when the status is an error.
// kPDEErrNoPaper means that PageSize exists but neither ticket names a paper; a name that matches
// no option still returns noErr, with the default option.
OSStatus Common_GetCurrentPaperIndex(MyContextBlock* context, PPDContextViel* ppd,
                                     PMPrintSession session, SInt16* paperMainIndex,
                                     SInt16* paperOptionIndex) {
    (void)context;
    OSStatus status = noErr;
    SInt16 found = 0;
    const SInt16 mainIndex = ppdGetMainIndex(ppd, kPageSizeKeyword);

    if (mainIndex != 0) {
        CFStringRef paperName = _MyPaperNameFromPrintSettings(session);
        if (paperName == nullptr) paperName = _MyPaperNameFromPageFormat(session);
        if (paperName == nullptr) {
            status = kPDEErrNoPaper;
        } else {
            const SInt16 lookupIndex = ppdGetMainIndex(ppd, kPageSizeKeyword);
            if (lookupIndex != 0) {
                // A translation names the paper as the dialog shows it, so it
                // wins over a keyword that happens to be spelled the same.
                found = _MyFindPaperOption(ppd, lookupIndex, paperName, PaperText::Translation);
                if (found == 0) {
                    found =
                        _MyFindPaperOption(ppd, lookupIndex, paperName, PaperText::OptionKeyword);
                }
            }
        }
    }

    // Covers three misses alike: no PageSize keyword, no paper name and no matching option.
    if (found == 0) {
        PPDUIHeader header = {};
        ppdGetUIHeader(ppd, mainIndex, &header);
        found = header.defaultOption;
    }

    if (paperMainIndex != nullptr) *paperMainIndex = mainIndex;
    if (paperOptionIndex != nullptr) *paperOptionIndex = found;
    return status;
}

// A rule whose constraining side is a PageSize option, with what it forbids.
struct PaperRule {
    SInt16 option1;
    SInt16 mainKey2;
    SInt16 option2;
};

// The rules that mark options on a paper, by paper option (list order within
// one): a sync looks only at those of the paper in effect, however many rules
// the PPD has.
struct PDEPaperRules {
    // What it was built from: a new list, or another PageSize keyword, makes
    // it again.
    const UIConstraintList* source;
    SInt16 sourceCount;
    SInt16 mainIndex;
    PaperRule* rules;
    SInt32 count;
    // The rules looked at since it was built, for the tests that guard how a
    // sync grows with the rules.
    SInt32 rulesLookedAt;
};

// Marks option2 of every pane row of mainKey2 as forbidden on the paper.
static void _MyMarkForbidden(MyContextBlock* context, SInt16 mainKey2, SInt16 option2) {
    for (SInt32 i = 0; i < context->ctrlCount; i++) {
        PDECTRLTBL* row = &context->ctrlTable[i];
        if (row->mainIndex == 0 || row->mainIndex != mainKey2) continue;
        const SInt32 positions = Common_UsablePositions(row);
        for (SInt32 k = 0; k < positions; k++) {
            if (row->optionIndex[k] == option2) {
                row->optionState[k] = 1;
                break;
            }
        }
    }
}

// An option2 of 0 forbids the whole keyword, which is not a mark on one
// option: no offered option carries index 0.
static bool _MyMarksPaper(const SInt16* rule, SInt16 mainIndex) {
    return rule[0] == mainIndex && rule[2] != 0 && rule[3] != 0;
}

// Without memory for the index the rules are walked, with the same marks.
static void _MyMarkForbiddenOnPaperByScan(MyContextBlock* context, SInt16 mainIndex,
                                          SInt16 option) {
    const UIConstraintList* constraints = context->constraints;
    if (constraints == nullptr) return;
    for (SInt32 r = 0; r < constraints->count; ++r) {
        const SInt16* rule = constraints->rules + 4 * r;
        if (_MyMarksPaper(rule, mainIndex) && rule[1] == option)
            _MyMarkForbidden(context, rule[2], rule[3]);
    }
}

// The context's paper rules for the PageSize keyword mainIndex, built once
// per constraint list; null when there is no list or no memory.
static const PDEPaperRules* _MyCurrentPaperRules(MyContextBlock* context, SInt16 mainIndex) {
    const UIConstraintList* constraints = context->constraints;
    PDEPaperRules* paper = context->paperRules;
    if (paper != nullptr && (paper->source != constraints ||
                             (constraints != nullptr && paper->sourceCount != constraints->count) ||
                             paper->mainIndex != mainIndex)) {
        Common_FreePaperRules(context);
        paper = nullptr;
    }
    if (constraints == nullptr) return nullptr;
    if (paper != nullptr) return paper;

    paper = static_cast<PDEPaperRules*>(std::calloc(1, sizeof(PDEPaperRules)));
    if (paper == nullptr) return nullptr;
    SInt32 count = 0;
    for (SInt32 r = 0; r < constraints->count; ++r)
        count += _MyMarksPaper(constraints->rules + 4 * r, mainIndex) ? 1 : 0;
    paper->rules = static_cast<PaperRule*>(
        std::malloc(sizeof(PaperRule) * static_cast<size_t>(count > 0 ? count : 1)));
    if (paper->rules == nullptr) {
        std::free(paper);
        return nullptr;
    }
    for (SInt32 r = 0; r < constraints->count; ++r) {
        const SInt16* rule = constraints->rules + 4 * r;
        if (_MyMarksPaper(rule, mainIndex))
            paper->rules[paper->count++] = PaperRule{rule[1], rule[2], rule[3]};
    }
    std::stable_sort(paper->rules, paper->rules + paper->count,
                     [](const PaperRule& a, const PaperRule& b) { return a.option1 < b.option1; });
    paper->source = constraints;
    paper->sourceCount = constraints->count;
    paper->mainIndex = mainIndex;
    context->paperRules = paper;
    return paper;
}

Boolean _MyUpdatePaperSettings(MyContextBlock* context, PPDContextViel* ppd,
                               PMPrintSession session) {
    SInt16 mainIndex = 0;
    SInt16 option = 0;
    Common_GetCurrentPaperIndex(context, ppd, session, &mainIndex, &option);
    if (context == nullptr || context->otherCtrlTable == nullptr ||
        context->otherCtrlCount <= kPDEPageSizeRow) {
        return false;
    }

    // The paper's marks go on the option states behind the pass's back.
    Common_NoteRowsChanged(context);
    PDECTRLTBL* pageSize = &context->otherCtrlTable[kPDEPageSizeRow];
    const Boolean changed = option != pageSize->curOption;
    pageSize->mainIndex = mainIndex;
    pageSize->curOption = option;

    if (context->ctrlTable == nullptr) return changed;
    const PDEPaperRules* paperRules = _MyCurrentPaperRules(context, mainIndex);
    if (paperRules == nullptr) {
        _MyMarkForbiddenOnPaperByScan(context, mainIndex, option);
        return changed;
    }
    const PaperRule* begin = paperRules->rules;
    const PaperRule* end = begin + paperRules->count;
    const PaperRule* first = std::lower_bound(
        begin, end, option, [](const PaperRule& rule, SInt16 o) { return rule.option1 < o; });
    for (const PaperRule* rule = first; rule < end && rule->option1 == option; ++rule) {
        ++context->paperRules->rulesLookedAt;
        _MyMarkForbidden(context, rule->mainKey2, rule->option2);
    }
    return changed;
}

SInt32 Common_PaperRulesLookedAt(const MyContextBlock* context) {
    return context != nullptr && context->paperRules != nullptr ? context->paperRules->rulesLookedAt
                                                                : -1;
}

void Common_FreePaperRules(MyContextBlock* context) {
    if (context == nullptr || context->paperRules == nullptr) return;
    std::free(context->paperRules->rules);
    std::free(context->paperRules);
    context->paperRules = nullptr;
}
