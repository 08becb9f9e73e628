// Option lists, control tables, the defaults and the model check, from the
// compiled PPD.
#ifndef PDE_OPTION_MODEL_H
#define PDE_OPTION_MODEL_H

#include <pde/context.h>
#include <pde/ticket_sync.h>

PLATFORM_EXTERN_C_BEGIN

// Always noErr; *info receives a new keyword-info array (main keyword, option
// keyword, alias) that the caller releases, or null when one of its three
// strings cannot be made.
OSStatus Common_PPDIndexToKeywordInfoArray(PPDContextViel* ppd, SInt16 mainIndex,
                                           SInt16 optionIndex, ConstStr255Param alias,
                                           CFArrayRef* info);
// Appends one keyword-info array per offered option of mainKeyword to
// *optionList, in the PPD's order and at most kPDEMaxPositions of them, and
// sets *optionCount and optionIndex to match; noErr (count 0 when the PPD
// lacks the keyword or there is no list), or the status of
// Common_PPDIndexToKeywordInfoArray.
OSStatus Common_GetUIListFromPPD(PPDContextViel* ppd, ConstStr255Param mainKeyword,
                                 CFMutableArrayRef* optionList, SInt16* optionCount,
                                 SInt16 optionIndex[kPDEMaxPositions]);
// noErr and *constraints a private copy of the PPD's constraint list, which the
// caller frees; kPDEErrNoContext when the PPD has no list (*constraints is
// left alone), kPDEErrNoMemory when the copy cannot be made (*constraints null).
OSStatus Common_GetUIConstraintsFromPPD(PPDContextViel* ppd, UIConstraintList** constraints);
// The dash rule: strips, in place, the marks of an alias that begins with '-';
// cannot fail.
void Common_ApplyDashRule(StringPtr alias);

// Allocates both control tables with zeroed rows, sized from the key tables,
// and sets both counts; noErr, or kPDEErrNoMemory when memory runs out (no
// table is then kept). The PPD and the session are not consulted.
OSStatus Common_CreatePDECtrlTable(MyContextBlock* context, PPDContextViel* ppd,
                                   PMPrintSession session);
// Fills the rows of otherCtrlTable from firstRow on, one per row of keyTable
// and none past the table's end, with options, default and the installed
// equipment's states; kPDEErrNotSupported when the session has no
// printer-info ticket, else the status of the last row whose keyword the PPD
// has (noErr when none has).
OSStatus Common_InitPDECtrlTable(MyContextBlock* context, PPDContextViel* ppd,
                                 PMPrintSession session, const KEYTABLE_PPD* keyTable,
                                 SInt32 firstRow);
// Fills one row's mainIndex, optionList, optionCount and optionIndex from the
// key row's keyword; noErr when the PPD lacks the keyword, else the status of
// Common_GetUIListFromPPD. *walked (when given) tells whether the PPD has the
// keyword, so that the options were walked and the status is theirs.
OSStatus Common_FillCtrlRowFromPPD(PPDContextViel* ppd, const KEYTABLE_PPD* key, PDECTRLTBL* row,
                                   Boolean* walked);

// Fills optionState for every list position of a row of a keyword the PPD
// has, each from the PPD option with that position's option index; 0 where
// the PPD has none. Cannot fail.
void Common_ReadOptionStates(PPDContextViel* ppd, PDECTRLTBL* row);

// Shows the PPD's defaults, reads the paper in effect and the installed
// equipment's states; kPDEErrNoContext for a null context (or a PPD opened
// without one), kPDEErrNotSupported without a printer-info ticket, the
// failure to open the PPD, else the status of closing it.
OSStatus Common_SetDefaultValues(MyContextBlock* context, PMPrintSession session);

// noErr when the PPD names the supported maker and model; kPDEErrNotSupported
// for any other PPD, or one that names neither. The context is not consulted.
OSStatus Common_CheckPrinterModel(MyContextBlock* context, PPDContextViel* ppd);

PLATFORM_EXTERN_C_END

#endif
