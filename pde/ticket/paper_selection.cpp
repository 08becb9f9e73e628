// Finds the PageSize option of the paper in effect, records it as the
// current PageSize choice and marks the pane's options that the PPD forbids
// on that paper.
#include <pde/session_tickets.h>
#include <pde/ticket_sync.h>

static constexpr SInt32 kMappingToMediaName = 2;

static const unsigned char kPageSizeKeyword[] = "\x08PageSize";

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
        if (candidate == nullptr) continue;
        if (CFStringCompare(paperName, candidate, 0) == kCFCompareEqualTo) {
            found = record.optionIndex;
        }
        CFRelease(candidate);
    }
    return found;
}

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

    if (found == 0) {
        PPDUIHeader header = {};
        ppdGetUIHeader(ppd, mainIndex, &header);
        found = header.defaultOption;
    }

    if (paperMainIndex != nullptr) *paperMainIndex = mainIndex;
    if (paperOptionIndex != nullptr) *paperOptionIndex = found;
    return status;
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

    const UIConstraintList* constraints = context->constraints;
    if (constraints == nullptr || context->ctrlTable == nullptr) return changed;
    const SInt16* rules = constraints->rules;
    for (SInt32 r = 0; r < constraints->count; ++r) {
        const SInt16* rule = rules + 4 * r;
        const SInt16 mainKey1 = rule[0], option1 = rule[1], mainKey2 = rule[2], option2 = rule[3];
        // An option2 of 0 forbids the whole keyword, which is not a mark on
        // one option: no offered option carries index 0.
        if (mainKey1 != mainIndex || option1 != option || option2 == 0) continue;
        for (SInt32 i = 0; i < context->ctrlCount; ++i) {
            PDECTRLTBL* row = &context->ctrlTable[i];
            if (row->mainIndex == 0 || row->mainIndex != mainKey2) continue;
            const SInt32 positions = Common_UsablePositions(row);
            for (SInt32 k = 0; k < positions; ++k) {
                if (row->optionIndex[k] == option2) {
                    row->optionState[k] = 1;
                    break;
                }
            }
        }
    }
    return changed;
}
