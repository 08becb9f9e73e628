// The run-time state of the PPD main keywords that a pane shows or consults.
#ifndef PDE_CONTROL_TABLE_H
#define PDE_CONTROL_TABLE_H

#include <platform/ppd_library.h>
#include <platform/toolbox.h>

PLATFORM_EXTERN_C_BEGIN

enum { kPDEMaxPositions = 256 };

// The rows of a context's otherCtrlTable: the keywords the dialog itself
// governs, in the order of kCommonPPDKeyTable, then the rows of
// kOtherPPDKeyTables[0] and right after them those of kOtherPPDKeyTables[1].
enum {
    kPDEPageSizeRow = 0,
    kPDECollateRow = 1,
    kPDEDuplexRow = 2,
    kPDEInputSlotRow = 3,
    kPDEManualFeedRow = 4,
    kPDECommonRowCount = 5,
    kPDEFirstOtherPaneRow = kPDECommonRowCount
};

// One row: one PPD main keyword. Position k of the row is entry k of
// optionList, optionIndex and optionState, menu item k + 1 of a popup and
// value k of a checkbox.
typedef struct {
    SInt16 mainIndex; // 0: the keyword takes part in nothing
    SInt16 curOption; // option index chosen now, 0 = none
    SInt16 defOption; // the PPD's default option index
    SInt16 defValue;  // control value that shows the default
    ControlRef control;
    ControlRef label;             // the checkbox itself for a checkbox row
    MenuRef menu;                 // null for a checkbox row
    CFMutableArrayRef optionList; // keyword-info arrays, owned by the row
    SInt16 optionCount;
    SInt16 optionIndex[kPDEMaxPositions];
    UInt8 optionState[kPDEMaxPositions]; // 1 = unavailable
} PDECTRLTBL;

// The positions of the row that its arrays hold: optionCount within
// [0, kPDEMaxPositions]. A count out of that range, negative or past the
// arrays, must never be walked as it stands.
inline SInt16 Common_UsablePositions(const PDECTRLTBL* row) {
    if (row->optionCount < 0) return 0;
    return row->optionCount > kPDEMaxPositions ? SInt16{kPDEMaxPositions} : row->optionCount;
}

PLATFORM_EXTERN_C_END

#endif
