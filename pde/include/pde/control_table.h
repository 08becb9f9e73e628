/* The run-time state of the PPD main keywords that a pane shows or consults. */
#ifndef PDE_CONTROL_TABLE_H
#define PDE_CONTROL_TABLE_H

#include <platform/ppd_library.h>
#include <platform/toolbox.h>

PLATFORM_EXTERN_C_BEGIN

enum { kPDEMaxPositions = 256 };

/* One row: one PPD main keyword. Position k of the row is entry k of
 * optionList, optionIndex and optionState, menu item k + 1 of a popup and
 * value k of a checkbox. */
typedef struct {
    SInt16 mainIndex; /* 0: the keyword takes part in nothing */
    SInt16 curOption; /* option index chosen now, 0 = none */
    SInt16 defOption; /* the PPD's default option index */
    SInt16 defValue;  /* control value that shows the default */
    ControlRef control;
    ControlRef label;             /* the checkbox itself for a checkbox row */
    MenuRef menu;                 /* null for a checkbox row */
    CFMutableArrayRef optionList; /* keyword-info arrays, owned by the row */
    SInt16 optionCount;
    SInt16 optionIndex[kPDEMaxPositions];
    UInt8 optionState[kPDEMaxPositions]; /* 1 = unavailable */
} PDECTRLTBL;

PLATFORM_EXTERN_C_END

#endif
