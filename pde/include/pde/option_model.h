/* Option lists, control tables and the model check, from the compiled PPD. */
#ifndef PDE_OPTION_MODEL_H
#define PDE_OPTION_MODEL_H

#include <pde/context.h>

PLATFORM_EXTERN_C_BEGIN

OSStatus Common_PPDIndexToKeywordInfoArray(PPDContextViel* ppd, SInt16 mainIndex,
                                           SInt16 optionIndex, ConstStr255Param alias,
                                           CFArrayRef* info);
OSStatus Common_GetUIListFromPPD(PPDContextViel* ppd, ConstStr255Param mainKeyword,
                                 CFMutableArrayRef* optionList, SInt16* optionCount,
                                 SInt16 optionIndex[kPDEMaxPositions]);
SInt32 Common_FindPPDKeyPairsMatch(CFArrayRef optionList, CFStringRef mainKeyword,
                                   CFStringRef optionKeyword);
OSStatus Common_GetUIConstraintsFromPPD(PPDContextViel* ppd, UIConstraintList** constraints);
/* The dash rule: strips the marks of an alias that begins with '-'. */
void Common_ApplyDashRule(StringPtr alias);

OSStatus Common_CreatePDECtrlTable(MyContextBlock* context, PPDContextViel* ppd,
                                   PMPrintSession session);
OSStatus Common_InitPDECtrlTable(MyContextBlock* context, PPDContextViel* ppd,
                                 PMPrintSession session, const KEYTABLE_PPD* keyTable,
                                 SInt32 firstRow);
/* Fills one row's mainIndex, optionList, optionCount and optionIndex from the
 * key row's keyword. *walked (when given) tells whether the PPD has the
 * keyword, so that the options were walked and the status is theirs. */
OSStatus Common_FillCtrlRowFromPPD(PPDContextViel* ppd, const KEYTABLE_PPD* key, PDECTRLTBL* row,
                                   Boolean* walked);

/* Fills optionState for every list position of a row of a keyword the PPD
 * has, each from the PPD option with that position's option index; 0 where
 * the PPD has none. */
void Common_ReadOptionStates(PPDContextViel* ppd, PDECTRLTBL* row);

OSStatus Common_CheckPrinterModel(MyContextBlock* context, PPDContextViel* ppd);

PLATFORM_EXTERN_C_END

#endif
