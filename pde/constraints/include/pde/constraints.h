// The constraint engine: UI constraint rules, the other panes' settings and
// the update pass.
#ifndef PDE_CONSTRAINTS_H
#define PDE_CONSTRAINTS_H

#include <pde/context.h>

PLATFORM_EXTERN_C_BEGIN

// Disables the menu items (for a checkbox, the checkbox) of the row's
// positions that the equipment or the paper marked unavailable, and moves a
// checkbox shown on such a position to its other one when that is
// available; a row with main index 0 is left alone.
void _MyApplyFixedConstraints(PDECTRLTBL* row);

// Applies every rule of rules to the pair (constrained row, constraining
// row); 1 when the rules were evaluated (also when rules is null), 0 when the
// pair was skipped: a row with main index 0, or a row paired with itself.
SInt32 Common_SetControlConstraint(MyContextBlock* context, UIConstraintList* rules,
                                   PDECTRLTBL* constrained, PDECTRLTBL* constraining);

// Re-enables the context's ctrlCount rows from firstRow on, except changed and
// rows with main index 0, clears their current option and applies to each its
// fixed constraints and the rules against every other-pane row and against
// changed; cannot fail. The PPD is not consulted.
void Common_ResetControlConstraint(MyContextBlock* context, UIConstraintList* rules,
                                   PPDContextViel* ppd, PDECTRLTBL* changed, PDECTRLTBL* firstRow);

// The row's PPD option index for optionKeyword; 0 when the row does not offer it.
SInt16 _MyGetOIndexFromTable(const PDECTRLTBL* row, ConstStr255Param optionKeyword);

// Sets the current option of each row of keyTable, the first at row
// firstRowNumber of firstRow, to the option its pane stored in the ticket's
// PPD dictionary or, while it stored none, to its default (else the last
// option the equipment allows); noErr, or the status of PMTicketGetPPDDict
// when the ticket has no dictionary (no row is then touched).
__attribute__((visibility("default"))) OSStatus
_MyGetOtherPDEDialogSetting(PMTicketRef ticket, PDECTRLTBL* firstRow, const KEYTABLE_PPD* keyTable,
                            SInt32 firstRowNumber);

// Brings the pane's controls in line with everything that restricts them;
// kPDEErrNoContext for a null context, else noErr, or in a full pass
// (kQZUpdateFromTicket) the failure to get the printer-info ticket or to
// open the PPD for the paper refresh, after which the pass runs on.
OSStatus Common_UpdateControls(MyContextBlock* context, QZUpdateFlag flag);

// Frees the rule index of a context (called when the context ends); a null
// context, or one without an index, is fine.
void Common_FreeConstraintIndex(MyContextBlock* context);

// ---- Inside the engine ----

// Applies rule number `rule` of ruleData (mainKey1, option1, mainKey2,
// option2 each) to one pair of rows, the body of Common_SetControlConstraint's
// walk, and records in the context (when one is given) what it disabled and
// why; cannot fail.
void Common_ApplyRuleToPair(MyContextBlock* context, PDECTRLTBL* constrained,
                            PDECTRLTBL* constraining, const SInt16* ruleData, SInt32 rule);
// _MyApplyFixedConstraints, recording in the context (when one is given)
// each option it disabled; a checkbox shown on an unavailable option moves
// to the other when that one is available. Cannot fail.
void Common_ApplyFixedConstraints(MyContextBlock* context, PDECTRLTBL* row);

// Applies the UI constraints of the pass: for each pane row in table order,
// first against every row of otherCtrlTable, then (after all pane rows had
// their turn) against every other pane row, each pair's rules in list order.
// Visits only the pairs and rules that can match, through the context's rule
// index; when the index cannot be built it walks every pair like the
// reference walk does, so it cannot fail. Nothing to do without constraints.
void Common_ApplyUIConstraints(MyContextBlock* context);

// The reference walk: Common_SetControlConstraint on every pair; cannot fail.
void Common_ApplyUIConstraintsByPairs(MyContextBlock* context);

// The rules the last pass that kept the pane's controls to itself looked at
// through the rule index (0 before any); -1 for a null context or one
// without an index. Tests read it to guard how a pass grows.
SInt32 Common_RulesLookedAt(const MyContextBlock* context);

// Common_UpdateControls with the reference walk in place of the index; the
// same statuses.
OSStatus Common_UpdateControlsByPairs(MyContextBlock* context, QZUpdateFlag flag);

// Sets the current options of the Collate, Duplex, InputSlot and ManualFeed
// rows of otherCtrlTable from the session's print-settings ticket (the
// context's settingsTicket when the session has none); cannot fail. A key the
// ticket lacks leaves the collation or duplex row as it was and the paper-feed
// rows at none.
void Common_ReadCommonKeywords(MyContextBlock* context);

PLATFORM_EXTERN_C_END

#endif
