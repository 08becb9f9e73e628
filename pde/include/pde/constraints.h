/* The constraint engine: UI constraint rules, the other panes' settings and
 * the update pass. */
#ifndef PDE_CONSTRAINTS_H
#define PDE_CONSTRAINTS_H

#include <pde/context.h>

PLATFORM_EXTERN_C_BEGIN

void _MyApplyFixedConstraints(PDECTRLTBL* row);
SInt32 Common_SetControlConstraint(MyContextBlock* context, UIConstraintList* rules,
                                   PDECTRLTBL* constrained, PDECTRLTBL* constraining);
void Common_ResetControlConstraint(MyContextBlock* context, UIConstraintList* rules,
                                   PPDContextViel* ppd, PDECTRLTBL* changed, PDECTRLTBL* firstRow);
SInt16 _MyGetOIndexFromTable(const PDECTRLTBL* row, ConstStr255Param optionKeyword);
__attribute__((visibility("default"))) OSStatus
_MyGetOtherPDEDialogSetting(PMTicketRef ticket, PDECTRLTBL* firstRow, const KEYTABLE_PPD* keyTable,
                            SInt32 firstRowNumber);
OSStatus Common_UpdateControls(MyContextBlock* context, QZUpdateFlag flag);
/* Frees the rule index of a context (called when the context ends). */
void Common_FreeConstraintIndex(MyContextBlock* context);

/* ---- Inside the engine ---- */

/* One rule (mainKey1, option1, mainKey2, option2) applied to one pair of
 * rows; the body of Common_SetControlConstraint's walk. */
void Common_ApplyRuleToPair(PDECTRLTBL* constrained, PDECTRLTBL* constraining, const SInt16* rule);

/* The UI constraints of the pass: for each pane row in table order, first
 * against every row of otherCtrlTable, then (after all pane rows had their
 * turn) against every other pane row, each pair's rules in list order.
 * Common_ApplyUIConstraints visits only the pairs and rules that can match,
 * through the context's rule index; when the index cannot be built it walks
 * every pair like the reference walk does. */
void Common_ApplyUIConstraints(MyContextBlock* context);
/* The reference walk: Common_SetControlConstraint on every pair. */
void Common_ApplyUIConstraintsByPairs(MyContextBlock* context);
/* Common_UpdateControls with the reference walk in place of the index. */
OSStatus Common_UpdateControlsByPairs(MyContextBlock* context, QZUpdateFlag flag);

/* Sets the current options of rows 1 to 4 of otherCtrlTable (Collate,
 * Duplex, InputSlot, ManualFeed) from the print-settings ticket. */
void Common_ReadCommonKeywords(MyContextBlock* context);

PLATFORM_EXTERN_C_END

#endif
