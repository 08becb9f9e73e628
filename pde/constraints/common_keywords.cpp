// The keywords that the print dialog itself governs (collation, duplex, paper
// feed), read from the platform's own print-settings keys into their rows
// of otherCtrlTable.
#include <pde/constraints.h>
#include <pde/session_tickets.h>

static SInt16 _MyOptionNamed(const PDECTRLTBL* row, const char* keyword) {
    if (row->mainIndex == 0 || !keyword) return 0;
    Str255 buffer;
    c2pstrcpy(buffer, keyword);
    return _MyGetOIndexFromTable(row, buffer);
}

static const char* _MyCollateOption(Boolean value) {
    switch (value) {
    case 1:
        return "True";
    case 0:
        return "False";
    default:
        return nullptr;
    }
}

static const char* _MyDuplexOption(SInt32 mode) {
    switch (mode) {
    case kPMDuplexNone:
        return "No";
    case kPMDuplexNoTumble:
        return "DuplexNoTumble";
    case kPMDuplexTumble:
        return "DuplexTumble";
    // Simplex with the back side turned prints one side: the PPD's "No".
    case kPMSimplexTumble:
        return "No";
    default:
        return nullptr;
    }
}

static void _MyReadPaperFeed(PMTicketRef ticket, PDECTRLTBL* rows) {
    PDECTRLTBL* inputSlot = &rows[kPDEInputSlotRow];
    PDECTRLTBL* manualFeed = &rows[kPDEManualFeedRow];
    inputSlot->curOption = 0;
    manualFeed->curOption = 0;

    CFArrayRef feed = nullptr;
    if (PMTicketGetCFArray(ticket, 0, 0, kPMPrimaryPaperFeedKey, &feed) != noErr || !feed) return;
    // Element 1 names the slot; an array too short for it, or holding
    // something else there, names neither a slot nor manual feed.
    if (CFArrayGetCount(feed) < 2) return;
    CFTypeRef element = CFArrayGetValueAtIndex(feed, 1);
    if (!element || CFGetTypeID(element) != CFStringGetTypeID()) return;
    CFStringRef slot = static_cast<CFStringRef>(element);

    Str255 keyword;
    if (inputSlot->mainIndex != 0 &&
        CFStringGetPascalString(slot, keyword, sizeof keyword, kCFStringEncodingASCII))
        inputSlot->curOption = _MyGetOIndexFromTable(inputSlot, keyword);

    if (CFStringCompare(slot, CFSTR("True"), 0) == kCFCompareEqualTo)
        manualFeed->curOption = _MyOptionNamed(manualFeed, "True");
    else if (CFStringCompare(slot, CFSTR("False"), 0) == kCFCompareEqualTo)
        manualFeed->curOption = _MyOptionNamed(manualFeed, "False");
}

void Common_ReadCommonKeywords(MyContextBlock* context) {
    PMTicketRef ticket = kPMNoTicket;
    if (Common_GetTicketFromSession(context->printSession, kPDE_PMPrintSettingsRef, &ticket) !=
            noErr ||
        ticket == kPMNoTicket)
        ticket = context->settingsTicket;
    PDECTRLTBL* rows = context->otherCtrlTable;

    Boolean collate = false;
    if (PMTicketGetBoolean(ticket, 0, 0, kPMCopyCollateKey, &collate) == noErr)
        rows[kPDECollateRow].curOption =
            _MyOptionNamed(&rows[kPDECollateRow], _MyCollateOption(collate));

    SInt32 duplex = 0;
    if (PMTicketGetSInt32(ticket, 0, 0, kPMDuplexingKey, &duplex) == noErr)
        rows[kPDEDuplexRow].curOption =
            _MyOptionNamed(&rows[kPDEDuplexRow], _MyDuplexOption(duplex));

    _MyReadPaperFeed(ticket, rows);
}
