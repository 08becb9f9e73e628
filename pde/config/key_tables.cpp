// The key tables of the three panes and of the keywords the dialog governs,
// the supported model and the print-button event. Every plug-in carries all
// four tables; its pane configuration says which one is its own.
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

// In the three pane tables each index equals the row's position, so inserting a row means
// renumbering those after it. A checkbox gives one number as both control and label, while a popup
// has a label number of its own, often one below the control's: Binding has 303 and 302, but
// OutputFaceup has 306 and 354. A row advance of 0 occurs only on a checkbox that is followed by
// another checkbox with 1, as with QZCollate and Offset. The numbers do not always rise with the
// rows: CbSwPrinterName (340) comes before CbSwCalibrationDate (339).
constinit const KEYTABLE_PPD FinishPPDKeyTable[] = {
    _MyKeyRow(0, "QZCollate", kCheckbox, 300, 300, 0),
    _MyKeyRow(1, "Offset", kCheckbox, 301, 301, 1),
    _MyKeyRow(2, "Binding", kPopup, 303, 302, 1),
    _MyKeyRow(3, "OutputBin", kPopup, 305, 304, 1),
    _MyKeyRow(4, "ExFinisherMode", kCheckbox, 353, 353, 0),
    _MyKeyRow(5, "Rotate180", kCheckbox, 312, 312, 1),
    _MyKeyRow(6, "OutputFaceup", kPopup, 306, 354, 1),
    _MyKeyRow(7, "Nto1", kPopup, 307, 355, 1),
    _MyKeyRow(8, "QZDuplex", kPopup, 309, 308, 1),
    _MyKeyRow(9, "ColorSeparation", kCheckbox, 310, 310, 0),
    _MyKeyRow(10, "PileMode", kCheckbox, 311, 311, 1),
    _MyKeyRow(11, "Staple", kPopup, 314, 313, 1),
    _MyKeyRow(12, "Punch", kPopup, 316, 315, 1),
    _MyKeyRow(13, "Fold", kPopup, 318, 317, 1),
    _MyKeyRow(14, "DateStamp", kPopup, 320, 319, 1),
    _MyKeyRow(15, "DateStampFont", kPopup, 322, 321, 1),
    _MyKeyRow(16, "DateStampPosition", kPopup, 324, 323, 1),
    _MyKeyRow(17, "DateStampDateStyle", kPopup, 326, 325, 1),
    _MyKeyRow(18, "DateStampTimeStyle", kPopup, 328, 327, 1),
    _MyKeyRow(19, "DateStampColor", kPopup, 330, 329, 1),
    _MyKeyRow(20, "CbJobInformation", kPopup, 332, 331, 1),
    _MyKeyRow(21, "CbJobInfoLines", kPopup, 334, 333, 1),
    _MyKeyRow(22, "CbSwRipDate", kCheckbox, 335, 335, 0),
    _MyKeyRow(23, "CbSwJobName", kCheckbox, 336, 336, 1),
    _MyKeyRow(24, "CbSwUserName", kCheckbox, 337, 337, 0),
    _MyKeyRow(25, "CbSwRomVersion", kCheckbox, 338, 338, 1),
    _MyKeyRow(26, "CbSwPrinterName", kCheckbox, 340, 340, 0),
    _MyKeyRow(27, "CbSwCalibrationDate", kCheckbox, 339, 339, 1),
    _MyKeyRow(28, "CbSwJobComment", kCheckbox, 341, 341, 0),
    _MyKeyRow(29, "CbSwRgbConversion", kCheckbox, 342, 342, 1),
    _MyKeyRow(30, "CbSwCmykConversion", kCheckbox, 343, 343, 0),
    _MyKeyRow(31, "CbSwToneCurve", kCheckbox, 344, 344, 1),
    _MyKeyRow(32, "CbSwSpotColor", kCheckbox, 345, 345, 0),
    _MyKeyRow(33, "CbSwAlternativeColor", kCheckbox, 346, 346, 1),
    _MyKeyRow(34, "CbSwPureBlack", kCheckbox, 347, 347, 0),
    _MyKeyRow(35, "CbSwScreen", kCheckbox, 348, 348, 1),
    _MyKeyRow(36, "CbSwTonerSave", kCheckbox, 349, 349, 0),
    _MyKeyRow(37, "CbSwBlackOverprint", kCheckbox, 350, 350, 1),
    _MyKeyRow(38, "CbSwColorPatchPrint", kPopup, 352, 351, 1),
    _MyEndRow(),
};

// The numbers here lie between 100 and 142, apart from those of the other two panes, so a number
// belongs to one pane only. PerfectBindCrease (138, label 137) stands between rows numbered 129
// and 130: a new row can take its place in the table without the existing controls being
// renumbered, but the indexes after it must move up.
constinit const KEYTABLE_PPD SetupPPDKeyTable[] = {
    _MyKeyRow(0, "MediaType", kPopup, 101, 100, 1),
    _MyKeyRow(1, "QZMediaColor", kPopup, 103, 102, 1),
    _MyKeyRow(2, "Prepunched", kCheckbox, 104, 104, 1),
    _MyKeyRow(3, "QZMediaWeight", kPopup, 106, 105, 1),
    _MyKeyRow(4, "FeedDirection", kPopup, 108, 107, 1),
    _MyKeyRow(5, "PrintMode", kPopup, 110, 109, 1),
    _MyKeyRow(6, "FrontCoverPage", kPopup, 112, 111, 1),
    _MyKeyRow(7, "FrontCoverTray", kPopup, 114, 113, 1),
    _MyKeyRow(8, "BackCoverPage", kPopup, 117, 116, 1),
    _MyKeyRow(9, "BackCoverTray", kPopup, 119, 118, 1),
    _MyKeyRow(10, "PIFrontCover", kPopup, 122, 121, 1),
    _MyKeyRow(11, "PIBackCover", kPopup, 124, 123, 1),
    _MyKeyRow(12, "PerfectBindMode", kPopup, 126, 125, 1),
    _MyKeyRow(13, "PerfectBindTray", kPopup, 129, 128, 1),
    _MyKeyRow(14, "PerfectBindCrease", kPopup, 138, 137, 1),
    _MyKeyRow(15, "PerfectBindDuplex", kCheckbox, 130, 130, 0),
    _MyKeyRow(16, "PerfectBindTrim", kCheckbox, 131, 131, 1),
    _MyKeyRow(17, "SquareFold", kCheckbox, 139, 139, 1),
    _MyKeyRow(18, "SquareFoldStrength", kPopup, 141, 140, 1),
    _MyKeyRow(19, "Crease", kCheckbox, 142, 142, 1),
    _MyKeyRow(20, "RingBindMode", kCheckbox, 132, 132, 1),
    _MyKeyRow(21, "RingBindFrontFace", kPopup, 134, 133, 1),
    _MyKeyRow(22, "RingBindBackFace", kPopup, 136, 135, 1),
    _MyEndRow(),
};

// The numbers here run from 200 to 246, and each popup's label is one below its control:
// Resolution has 206 and 205. Number 222 is not used, so neither a control's number nor its label
// can be worked out from the row index.
constinit const KEYTABLE_PPD ImagePPDKeyTable[] = {
    _MyKeyRow(0, "PrintPosition", kPopup, 201, 200, 1),
    _MyKeyRow(1, "Combination", kPopup, 203, 202, 1),
    _MyKeyRow(2, "MixedOriginalMode", kCheckbox, 204, 204, 1),
    _MyKeyRow(3, "Resolution", kPopup, 206, 205, 1),
    _MyKeyRow(4, "SelectColor", kPopup, 208, 207, 1),
    _MyKeyRow(5, "ImageScreen", kPopup, 210, 209, 1),
    _MyKeyRow(6, "TextScreen", kPopup, 212, 211, 1),
    _MyKeyRow(7, "OutlineSettings", kPopup, 214, 213, 1),
    _MyKeyRow(8, "Thinning", kCheckbox, 215, 215, 0),
    _MyKeyRow(9, "Smoothing", kCheckbox, 216, 216, 1),
    _MyKeyRow(10, "PreventingBlur", kCheckbox, 217, 217, 0),
    _MyKeyRow(11, "OutlineEnhance", kCheckbox, 218, 218, 1),
    _MyKeyRow(12, "AutoTrapping", kCheckbox, 219, 219, 1),
    _MyKeyRow(13, "SlimLineEmphasis", kCheckbox, 220, 220, 0),
    _MyKeyRow(14, "UseCIEColor", kCheckbox, 221, 221, 1),
    _MyKeyRow(15, "TonerSave", kPopup, 224, 223, 1),
    _MyKeyRow(16, "ColorConfig", kPopup, 226, 225, 1),
    _MyKeyRow(17, "TextRGBIntent", kPopup, 228, 227, 1),
    _MyKeyRow(18, "GraphicsRGBIntent", kPopup, 230, 229, 1),
    _MyKeyRow(19, "ImageRGBIntent", kPopup, 232, 231, 1),
    _MyKeyRow(20, "MatchPaperColor", kCheckbox, 233, 233, 0),
    _MyKeyRow(21, "SpotColor", kCheckbox, 234, 234, 1),
    _MyKeyRow(22, "DestinationProfile", kPopup, 236, 235, 1),
    _MyKeyRow(23, "PureBlack", kPopup, 238, 237, 1),
    _MyKeyRow(24, "NeugrayRgb", kPopup, 240, 239, 1),
    _MyKeyRow(25, "NeugrayCmyk", kPopup, 242, 241, 1),
    _MyKeyRow(26, "BlackOverPrint", kCheckbox, 243, 243, 0),
    _MyKeyRow(27, "ReplaceColor", kCheckbox, 244, 244, 1),
    _MyKeyRow(28, "CompositeOverprint", kPopup, 246, 245, 1),
    _MyEndRow(),
};

// Filled into otherCtrlTable from its first row on, so that each keyword
// lands on the row that the update pass and the paper selection read it from.
constinit const KEYTABLE_PPD CommonPPDKeyTable[] = {
    _MyKeyRow(kPDEPageSizeRow, "PageSize", kPDECtrlTypeNone, 0, 0, 0),
    _MyKeyRow(kPDECollateRow, "Collate", kPDECtrlTypeNone, 0, 0, 0),
    _MyKeyRow(kPDEDuplexRow, "Duplex", kPDECtrlTypeNone, 0, 0, 0),
    _MyKeyRow(kPDEInputSlotRow, "InputSlot", kPDECtrlTypeNone, 0, 0, 0),
    _MyKeyRow(kPDEManualFeedRow, "ManualFeed", kPDECtrlTypeNone, 0, 0, 0),
    _MyEndRow(),
};
// The array's size counts the end row too, hence the + 1: the five keywords make six rows. A
// keyword added without raising kPDECommonRowCount, or the reverse, stops the build. Only the
// number of rows is compared, so their order and indexes still have to be checked by hand.
static_assert(sizeof(CommonPPDKeyTable) / sizeof(CommonPPDKeyTable[0]) == kPDECommonRowCount + 1,
              "one row for each common row of otherCtrlTable, then the end row");

// The entry with -1 closes the list, in the pattern of the key tables' end row; the one real model
// has the number 0.
const PPDModelEntry MyPPDModels[] = {
    {"TORVAND quellix PRESS R4400", 0},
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
