/*
 * Opens a PPD inside a print session and turns two lists of keywords into tables of option rows;
 * rows of the first list also get live controls in a window. The constructor does this in one
 * pass: it settles the keyword lists, allocates the tables, fills each row from the PPD, builds
 * the controls and copies the constraints. The keyword vectors run parallel to the tables, so the
 * lookup methods find a row by the position of its keyword. Check ok() first: a failed constructor
 * leaves the context null, as terminate() does, and the row lookups need it.
 */
#include "test_pane.h"

#include "open_ppd.h"

#include <pde/reasons.h>
#include <pde/ticket_sync.h>

#include <cstdlib>
#include <cstring>

namespace {

// The caller owns the string and must release it.
CFStringRef MakeString(const std::string& text) {
    return CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
}

// Byte 0 holds the length and the text starts at byte 1, with no terminator needed.
std::string PascalToString(const unsigned char* p) {
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

void ToPascal(const std::string& text, Str255 out) {
    c2pstrcpy(out, text.c_str());
}

// The window the rows are laid out in, the pane filling it.
constexpr Rect kWindowBounds = {0, 0, 800, 700};

} // namespace

std::string FixturePPD(const char* name) {
    return std::string(R4400_FIXTURES_DIR) + "/constraints/" + name;
}

PaneOptions PaneLayoutOptions() {
    PaneOptions options;
    // An index of -1 ends the table; a null table gives an empty list of rows.
    for (const KEYTABLE_PPD* key = kCurrentPPDKeyTable; key && key->index != -1; key++) {
        options.own.push_back(
            {std::string(reinterpret_cast<const char*>(key->keyword + 1), key->keyword[0]),
             key->ctrlType == kPDECtrlTypePopup ? RowKind::Popup : RowKind::Checkbox});
    }
    return options;
}

TestPane::TestPane(const std::string& ppdPath, const PaneOptions& options)
    : session_(ppdPath), window_(kWindowBounds, kWindowBounds) {
    // Both early returns come before the context is allocated, so the destructor then finds a null
    // context and has nothing to free.
    if (session_.session() == nullptr) {
        error_ = "no print session";
        return;
    }
    if (!options.installed.empty()) session_.setInstalled(options.installed);
    const PMTicketRef printerInfo = session_.printerInfo();

    const test_support::OpenPPD opened(session_);
    PPDContextViel* ppd = opened.get();
    if (opened.status() != noErr || !ppd) {
        error_ = "cannot open " + ppdPath + ": " + PXPPDGetLastError();
        return;
    }
    setInstallableOptions(ppd, printerInfo);

    // Zeroed memory matters: any field not set below stays null or 0, and terminate() relies on
    // that to tell what there is to release.
    context_ = static_cast<MyContextBlock*>(std::calloc(1, sizeof(MyContextBlock)));
    context_->printSession = session_.session();
    context_->settingsTicket = session_.printSettings();
    context_->window = window_.window();
    context_->userPane = window_.pane();
    context_->printButton = window_.printButton();

    for (const OwnRow& row : options.own) {
        ownKeywords_.push_back(row.keyword);
        ownKinds_.push_back(row.kind);
    }
    // Only keywords with UI options take part in the alternation. With A, B and C having options
    // and X between A and B having none, A and C become pane rows and B an other row. The loop
    // bound keeps main from overflowing SInt16.
    if (options.allKeywords) {
        ownKeywords_.clear();
        ownKinds_.clear();
        Str255 name;
        bool toOwn = true;
        for (SInt16 main = 1; main < 32767 && ppdGetMainString(ppd, main, name); main++) {
            if (ppdCountUIOptions(ppd, main) <= 0) continue;
            const std::string keyword = PascalToString(name);
            if (toOwn) {
                PPDUIHeader header = {};
                ppdGetUIHeader(ppd, main, &header);
                ownKeywords_.push_back(keyword);
                // A checkbox row's control value is simply the option's position, 0 or 1, so a
                // keyword with any other number of options becomes a popup.
                ownKinds_.push_back(header.uiType == kPPDUIBoolean && header.optionCount == 2
                                        ? RowKind::Checkbox
                                        : RowKind::Popup);
            } else {
                otherKeywords_.push_back(keyword);
            }
            toOwn = !toOwn;
        }
    } else if (!options.other.empty()) {
        otherKeywords_ = options.other;
    } else {
        for (const KEYTABLE_PPD* table :
             {kCommonPPDKeyTable, kOtherPPDKeyTables[0], kOtherPPDKeyTables[1]}) {
            for (const KEYTABLE_PPD* key = table; key && key->index != -1; key++)
                otherKeywords_.push_back(PascalToString(key->keyword));
        }
    }
    context_->ctrlCount = SInt32(ownKeywords_.size());
    // fillRow counts options up from the zero that calloc leaves here. The extra element keeps a
    // zeroed row after the last one, even when the list is empty.
    context_->ctrlTable =
        static_cast<PDECTRLTBL*>(std::calloc(ownKeywords_.size() + 1, sizeof(PDECTRLTBL)));
    context_->otherCtrlCount = SInt32(otherKeywords_.size());
    context_->otherCtrlTable =
        static_cast<PDECTRLTBL*>(std::calloc(otherKeywords_.size() + 1, sizeof(PDECTRLTBL)));

    // A keyword the PPD lacks still keeps its row, with mainIndex 0, so that row i goes on
    // matching keyword i. In the pane's own table such a row also gets no control.
    for (size_t i = 0; i < otherKeywords_.size(); i++)
        fillRow(ppd, otherKeywords_[i], &context_->otherCtrlTable[i]);
    for (size_t i = 0; i < ownKeywords_.size(); i++) {
        PDECTRLTBL* row = &context_->ctrlTable[i];
        if (fillRow(ppd, ownKeywords_[i], row)) makeControl(row, ownKinds_[i], SInt32(i));
    }

    Handle rules = getUIConstraintListH(ppd);
    if (rules && *rules && !options.dropConstraints) {
        const UIConstraintList* list = reinterpret_cast<const UIConstraintList*>(*rules);
        // The list is a 2-byte count followed by 8 bytes for each constraint: 3 constraints take 2
        // + 24 = 26 bytes. For an empty list 10 zeroed bytes are allocated and only the count is
        // copied. The context gets a block of its own, which terminate() frees.
        const size_t size = list->count > 0 ? 2 + 8 * size_t(list->count) : 10;
        context_->constraints = static_cast<UIConstraintList*>(std::calloc(1, size));
        std::memcpy(context_->constraints, list, list->count > 0 ? size : 2);
    }
}

// Expects a zeroed row. Returns false when the PPD lacks the keyword or yields no readable option
// for it; mainIndex is 0 in both cases, but in the second an empty option list remains for
// terminate() to release.
bool TestPane::fillRow(PPDContextViel* ppd, const std::string& keyword, PDECTRLTBL* row) {
    Str255 key;
    ToPascal(keyword, key);
    row->mainIndex = ppdGetMainIndex(ppd, key);
    if (row->mainIndex == 0) return false;
    row->optionList = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    const SInt16 count = ppdCountUIOptions(ppd, row->mainIndex);
    for (SInt16 i = 0; i < count && i < kPDEMaxPositions; i++) {
        PPDOptionRecord record = {};
        Str255 alias = {0}, optionKeyword = {0};
        // A skipped option leaves no gap, because the arrays are indexed by optionCount and not by
        // i: if option 1 of 0, 1, 2 fails, option 2 lands at position 1. The option list grows in
        // step with them.
        if (!ppdGetIndUIOption(ppd, row->mainIndex, i, &record)) continue;
        ppdGetOptionAlias(ppd, row->mainIndex, record.optionIndex, alias);
        ppdGetOptionString(ppd, record.optionIndex, optionKeyword);
        // One map serves the rows of both tables, keyed by the PPD option index.
        optionNames_[record.optionIndex] = PascalToString(optionKeyword);
        CFStringRef parts[3] = {MakeString(keyword), MakeString(PascalToString(optionKeyword)),
                                MakeString(PascalToString(alias))};
        CFArrayRef info = CFArrayCreate(kCFAllocatorDefault, reinterpret_cast<const void**>(parts),
                                        3, &kCFTypeArrayCallBacks);
        // The array retains its strings, and the option list retains the array, so the references
        // made here are dropped at once.
        for (CFStringRef part : parts)
            CFRelease(part);
        CFArrayAppendValue(row->optionList, info);
        CFRelease(info);
        row->optionIndex[row->optionCount] = record.optionIndex;
        row->optionState[row->optionCount] = record.state;
        row->optionCount++;
    }
    if (row->optionCount == 0) {
        row->mainIndex = 0;
        return false;
    }
    PPDUIHeader header = {};
    ppdGetUIHeader(ppd, row->mainIndex, &header);
    row->defOption = header.defaultOption;
    row->curOption = header.defaultOption;
    return true;
}

void TestPane::makeControl(PDECTRLTBL* row, RowKind kind, SInt32 line) {
    const SInt16 top = SInt16(10 + 22 * line);
    Rect labelBounds = {top, 10, SInt16(top + 20), 150};
    Rect controlBounds = {top, 160, SInt16(top + 20), 400};
    // Stays 0, the first option, when the default is not among the row's options.
    SInt16 defaultPosition = 0;
    for (SInt16 k = 0; k < row->optionCount; k++) {
        if (row->optionIndex[k] == row->defOption) defaultPosition = k;
    }
    if (kind == RowKind::Popup) {
        CreatePopupButtonControl(window_.window(), &controlBounds, nullptr, -12345, false, 0, 0, 0,
                                 &row->control);
        CreateStaticTextControl(window_.window(), &labelBounds, CFSTR("label"), nullptr,
                                &row->label);
        row->menu = GetControlPopupMenuHandle(row->control);
        for (CFIndex k = 0; k < CFArrayGetCount(row->optionList); k++) {
            CFArrayRef info = (CFArrayRef)CFArrayGetValueAtIndex(row->optionList, k);
            AppendMenuItemTextWithCFString(row->menu, (CFStringRef)CFArrayGetValueAtIndex(info, 2),
                                           0, 0, nullptr);
        }
        // The range has to be set before SetControlValue below, which holds a value within the
        // control's limits. Popup values count from 1, so a default at position 2 gives the value
        // 3.
        SetControlMinimum(row->control, 1);
        SetControlMaximum(row->control, row->optionCount);
        row->defValue = SInt16(defaultPosition + 1);
    } else {
        CreateCheckBoxControl(window_.window(), &controlBounds, CFSTR("checkbox"), 0, true,
                              &row->control);
        // A checkbox is its own label, which the test below uses to avoid embedding it twice. Its
        // menu stays null, and choose() tells the two kinds apart by that.
        row->label = row->control;
        row->defValue = defaultPosition;
    }
    EmbedControl(row->control, window_.pane());
    if (row->label != row->control) EmbedControl(row->label, window_.pane());
    SetControlValue(row->control, row->defValue);
    // Lets code that holds only the control find the main keyword it belongs to.
    SetControlReference(row->control, row->mainIndex);
}

TestPane::~TestPane() {
    terminate();
}

// A second call does nothing, since the context is null by then. The option lists go before the
// tables that hold them, and the Common_ calls come before the context they take is freed. The
// controls are left to the window.
void TestPane::terminate() {
    if (!context_) return;
    for (SInt32 i = 0; i < context_->ctrlCount; i++) {
        if (context_->ctrlTable[i].optionList) CFRelease(context_->ctrlTable[i].optionList);
    }
    for (SInt32 i = 0; i < context_->otherCtrlCount; i++) {
        if (context_->otherCtrlTable[i].optionList)
            CFRelease(context_->otherCtrlTable[i].optionList);
    }
    std::free(context_->ctrlTable);
    std::free(context_->otherCtrlTable);
    std::free(context_->constraints);
    Common_FreeConstraintIndex(context_);
    Common_FreePaperRules(context_);
    Common_FreeReasons(context_);
    std::free(context_);
    context_ = nullptr;
}

// Returns the first match when a keyword is listed twice. An unknown keyword ends the test
// program, as there is no row to refer to.
static PDECTRLTBL& FindRow(PDECTRLTBL* table, const std::vector<std::string>& keywords,
                           const std::string& keyword) {
    for (size_t i = 0; i < keywords.size(); i++) {
        if (keywords[i] == keyword) return table[i];
    }
    std::abort();
}

PDECTRLTBL& TestPane::own(const std::string& keyword) {
    return FindRow(context_->ctrlTable, ownKeywords_, keyword);
}

PDECTRLTBL& TestPane::other(const std::string& keyword) {
    return FindRow(context_->otherCtrlTable, otherKeywords_, keyword);
}

SInt16 TestPane::option(const PDECTRLTBL& row, const std::string& optionKeyword) const {
    const SInt16 k = position(row, optionKeyword);
    return k < 0 ? 0 : row.optionIndex[k];
}

// Counts from 0 and gives -1 when the row lacks the option. It compares option keywords, not the
// aliases shown in the menu.
SInt16 TestPane::position(const PDECTRLTBL& row, const std::string& optionKeyword) const {
    for (SInt16 k = 0; k < row.optionCount; k++) {
        auto name = optionNames_.find(row.optionIndex[k]);
        if (name != optionNames_.end() && name->second == optionKeyword) return k;
    }
    return -1;
}

// The row plays no part, because the map covers the options of all rows.
std::string TestPane::optionName(const PDECTRLTBL&, SInt16 optionIndex) const {
    auto name = optionNames_.find(optionIndex);
    return name == optionNames_.end() ? "" : name->second;
}

// For a popup's third option k is 2: the control is set to 3 and curOption to optionIndex[2]. A
// checkbox takes k as it is. An option the row lacks ends the program.
void TestPane::choose(const std::string& keyword, const std::string& optionKeyword) {
    PDECTRLTBL& row = own(keyword);
    const SInt16 k = position(row, optionKeyword);
    if (k < 0) std::abort();
    SetControlValue(row.control, row.menu ? SInt16(k + 1) : k);
    row.curOption = row.optionIndex[k];
}

// An empty option keyword, or one the row lacks, sets curOption to 0. Other rows have no control
// to update.
void TestPane::set(const std::string& keyword, const std::string& optionKeyword) {
    PDECTRLTBL& row = other(keyword);
    row.curOption = optionKeyword.empty() ? 0 : option(row, optionKeyword);
}

// For popup rows only, as a checkbox row has no menu. Menu items count from 1, positions from 0.
bool TestPane::itemEnabled(const std::string& keyword, const std::string& optionKeyword) {
    PDECTRLTBL& row = own(keyword);
    return IsMenuItemEnabled(row.menu, MenuItemIndex(position(row, optionKeyword) + 1));
}

bool TestPane::enabled(const std::string& keyword) {
    return IsControlEnabled(own(keyword).control);
}

// Counts from 1 for a popup and from 0 for a checkbox.
SInt16 TestPane::value(const std::string& keyword) {
    return GetControlValue(own(keyword).control);
}

// Reads the row's curOption and not the control, so a change made to the control alone does not
// show here; value() reads the control.
std::string TestPane::current(const std::string& keyword) {
    PDECTRLTBL& row = own(keyword);
    return optionName(row, row.curOption);
}
