/* The constraint engine: UI constraint rules, the other panes' settings and
 * the update pass. */
#ifndef PDE_CONSTRAINTS_H
#define PDE_CONSTRAINTS_H

#include <pde/context.h>

PLATFORM_EXTERN_C_BEGIN

void _MyApplyFixedConstraints(PDECTRLTBL* row);
SInt32 Common_SetControlConstraint(MyContextBlock* context, UIConstraintList* rules,
                                   PDECTRLTBL* constrained, PDECTRLTBL* constraining);
void Common_ResetControlConstraint(MyContextBlock* context, UIConstraintList* rules, PPDContextViel* ppd,
                                   PDECTRLTBL* changed, PDECTRLTBL* firstRow);
SInt16 _MyGetOIndexFromTable(const PDECTRLTBL* row, ConstStr255Param optionKeyword);
__attribute__((visibility("default"))) OSStatus
_MyGetOtherPDEDialogSetting(PMTicketRef ticket, PDECTRLTBL* firstRow, const KEYTABLE_PPD* keyTable,
                            SInt32 firstRowNumber);
OSStatus Common_UpdateControls(MyContextBlock* context, QZUpdateFlag flag);
/* Frees the rule index of a context (called when the context ends). */
void Common_FreeConstraintIndex(MyContextBlock* context);

PLATFORM_EXTERN_C_END

#endif
