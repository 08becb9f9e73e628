// The key tables of the three panes and of the keywords the dialog governs,
// the supported model and the print-button event. Every plug-in carries all
// four tables; its pane configuration says which one is its own.
#include <pane_facts/press.h>
#include <pde/control_table.h>
#include <pde/key_tables.h>

// Not constexpr on purpose: calling it during constant evaluation makes a
// keyword that does not fit its buffer a compile error.
static void _MyKeywordTooLong() {}

// A row with its keyword as a length-prefixed string. Every byte after the
// characters stays zero: the keyword is later copied up to its first zero.
static consteval KEYTABLE_PPD _MyKeyRow(SInt32 index, const char* keyword, SInt32 ctrlType,
                                        SInt32 ctrlID, SInt32 labelID, UInt32 rowAdvance) {
    // The empty braces zero the whole row, which is what gives the keyword its zero tail; the loop
    // below writes only the characters.
    KEYTABLE_PPD row{};
    row.index = index;
    unsigned length = 0;
    while (keyword[length] != '\0')
        ++length;
    // The length byte could count to 255. Stopping at 254 puts the last character in byte 254, so
    // that a 256-byte Pascal string still has byte 255 left for the closing zero.
    if (length > 254) _MyKeywordTooLong();
    // Byte 0 holds the length and the characters start at byte 1: "Fold" becomes 4, 'F', 'o', 'l',
    // 'd', 0. The row can thus be read as a Pascal string or, from byte 1, as a C string.
    row.keyword[0] = static_cast<unsigned char>(length);
    for (unsigned i = 0; i < length; ++i)
        row.keyword[i + 1] = static_cast<unsigned char>(keyword[i]);
    row.ctrlType = ctrlType;
    row.ctrlID = ctrlID;
    row.labelID = labelID;
    row.rowAdvance = rowAdvance;
    return row;
}

// The index -1 is what marks the end, since 0 is the index of a real first row.
// Common_GetPPDKeyTableSize looks at nothing else, so each key table needs this row last and no
// other row may use -1.
static consteval KEYTABLE_PPD _MyEndRow() {
    return _MyKeyRow(-1, "", 0, 0, 0, 0);
}

static constexpr SInt32 kPopup = kPDECtrlTypePopup;
static constexpr SInt32 kCheckbox = kPDECtrlTypeCheckbox;

// Each table's rows come from the one key definition; a row's index is its
// position, counted by an enumeration of the same rows.
namespace {
enum FinishPosition {
#define FINISHING_KEY(keyword, control, ctrlID, labelID, rowAdvance, label) kFinish_##keyword,
#include <pane_keys.def>
};
enum SetupPosition {
#define SETUP_KEY(keyword, control, ctrlID, labelID, rowAdvance, label) kSetup_##keyword,
#include <pane_keys.def>
};
enum ImagePosition {
#define IMAGE_LAYOUT_KEY(keyword, control, ctrlID, labelID, rowAdvance, label) kImage_##keyword,
#include <pane_keys.def>
};
enum CommonPosition {
#define DIALOG_KEY(keyword) kCommon_##keyword,
#include <pane_keys.def>
};
} // namespace

constinit const KEYTABLE_PPD FinishPPDKeyTable[] = {
#define FINISHING_KEY(keyword, control, ctrlID, labelID, rowAdvance, label)                        \
    _MyKeyRow(kFinish_##keyword, #keyword, k##control, ctrlID, labelID, rowAdvance),
#include <pane_keys.def>
    _MyEndRow(),
};

constinit const KEYTABLE_PPD SetupPPDKeyTable[] = {
#define SETUP_KEY(keyword, control, ctrlID, labelID, rowAdvance, label)                            \
    _MyKeyRow(kSetup_##keyword, #keyword, k##control, ctrlID, labelID, rowAdvance),
#include <pane_keys.def>
    _MyEndRow(),
};

constinit const KEYTABLE_PPD ImagePPDKeyTable[] = {
#define IMAGE_LAYOUT_KEY(keyword, control, ctrlID, labelID, rowAdvance, label)                     \
    _MyKeyRow(kImage_##keyword, #keyword, k##control, ctrlID, labelID, rowAdvance),
#include <pane_keys.def>
    _MyEndRow(),
};

// Filled into otherCtrlTable from its first row on, so that each keyword
// lands on the row that the update pass and the paper selection read it from.
constinit const KEYTABLE_PPD CommonPPDKeyTable[] = {
#define DIALOG_KEY(keyword) _MyKeyRow(kCommon_##keyword, #keyword, kPDECtrlTypeNone, 0, 0, 0),
#include <pane_keys.def>
    _MyEndRow(),
};
static_assert(sizeof(CommonPPDKeyTable) / sizeof(CommonPPDKeyTable[0]) == kPDECommonRowCount + 1,
              "one row for each common row of otherCtrlTable, then the end row");
static_assert(+kCommon_PageSize == +kPDEPageSizeRow && +kCommon_Collate == +kPDECollateRow &&
                  +kCommon_Duplex == +kPDEDuplexRow && +kCommon_InputSlot == +kPDEInputSlotRow &&
                  +kCommon_ManualFeed == +kPDEManualFeedRow,
              "each keyword the dialog governs on the row the panes read it from");

const PPDModelEntry MyPPDModels[] = {
    {pane_facts::kPressModel, 0},
    {"__dummy", -1},
};

// The class comes first, then the kind: the kind's number has a meaning only within its class, so
// the two must be changed together.
const EventTypeSpec printBtnSpec = {kEventClassControl, kEventControlHit};

// Counts the rows before the end row, which is not included: ImagePPDKeyTable gives 29 and
// CommonPPDKeyTable 5. The table must not be null and must have its end row, as nothing else stops
// the walk. The rows are counted one by one at each call, and the value of a row's index matters
// only when it is -1.
SInt32 Common_GetPPDKeyTableSize(const KEYTABLE_PPD* table) {
    SInt32 count = 0;
    while (table[count].index != -1)
        ++count;
    return count;
}
