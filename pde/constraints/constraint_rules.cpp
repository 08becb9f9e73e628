// The UI constraint rules and the fixed restrictions of each row, turned into
// disabled menu items and checkboxes.
#include "rule_actions.h"

#include <pde/constraints.h>
#include <pde/reasons.h>

// Clears a pane's rows and applies their restrictions again, one pair of constrained and
// constraining row at a time. Common_ResetControlConstraint drives this: it enables a row, applies
// the row's fixed restrictions, then runs the rules against the other table's rows and the changed
// row. The changes themselves are made by rule_actions through a DirectControls object. The
// counter below moves before controls are touched; it counts calls, not changed items.
unsigned gPDEOutsideChanges = 0;

void Common_ApplyFixedConstraints(MyContextBlock* context, PDECTRLTBL* row) {
    gPDEOutsideChanges++;
    DirectControls controls;
    rule_actions::applyFixed(controls, context, row);
}

void _MyApplyFixedConstraints(PDECTRLTBL* row) {
    Common_ApplyFixedConstraints(nullptr, row);
}

void Common_ApplyRuleToPair(MyContextBlock* context, PDECTRLTBL* constrained,
                            PDECTRLTBL* constraining, const SInt16* ruleData, SInt32 rule) {
    gPDEOutsideChanges++;
    DirectControls controls;
    rule_actions::applyRule(controls, context, constrained, constraining, ruleData, rule);
}

SInt32 Common_SetControlConstraint(MyContextBlock* context, UIConstraintList* rules,
                                   PDECTRLTBL* constrained, PDECTRLTBL* constraining) {
    // A row with main index 0 takes no part in rules, and a row cannot constrain itself. Such
    // pairs return 0; other pairs return 1, even when there is no rule list.
    if (constrained->mainIndex == 0 || constraining->mainIndex == 0 || constrained == constraining)
        return 0;
    if (!rules) return 1;
    // The rules follow the count without a gap; they are read through a
    // plain pointer because the declared array has a single element.
    const SInt16* ruleData = rules->rules;
    for (SInt16 i = 0; i < rules->count; i++)
        Common_ApplyRuleToPair(context, constrained, constraining, ruleData, i);
    return 1;
}

void Common_ResetControlConstraint(MyContextBlock* context, UIConstraintList* rules,
                                   PPDContextViel* ppd, PDECTRLTBL* changed, PDECTRLTBL* firstRow) {
    (void)ppd;
    gPDEOutsideChanges++;
    for (SInt32 i = 0; i < context->ctrlCount; i++) {
        PDECTRLTBL* row = firstRow + i;
        if (row == changed || row->mainIndex == 0) continue;
        // Enabling has to come before the restrictions: it wipes the earlier marks, and done later
        // it would undo those just applied.
        if (row->menu) {
            EnableAllMenuItems(row->menu);
        } else {
            EnableControl(row->control);
            EnableControl(row->label);
        }
        row->curOption = 0;
        _MyApplyFixedConstraints(row);
        for (SInt32 j = 0; j < context->otherCtrlCount; j++)
            Common_SetControlConstraint(context, rules, row, context->otherCtrlTable + j);
        Common_SetControlConstraint(context, rules, row, changed);
    }
}

SInt16 _MyGetOIndexFromTable(const PDECTRLTBL* row, ConstStr255Param optionKeyword) {
    CFStringRef wanted =
        CFStringCreateWithPascalString(kCFAllocatorDefault, optionKeyword, kCFStringEncodingASCII);
    if (!wanted) return 0; // not ASCII: no option keyword of the PPD can equal it
    SInt16 result = 0;
    const SInt16 count = row->optionList ? Common_UsablePositions(row) : 0;
    for (SInt16 k = 0; k < count; k++) {
        CFArrayRef info = static_cast<CFArrayRef>(CFArrayGetValueAtIndex(row->optionList, k));
        CFStringRef option =
            info ? static_cast<CFStringRef>(CFArrayGetValueAtIndex(info, 1)) : nullptr;
        if (option && CFStringCompare(wanted, option, 0) == kCFCompareEqualTo) {
            // The option list and optionIndex run in parallel, so a match at position 2 returns
            // optionIndex[2]. Without a match the result stays 0.
            result = row->optionIndex[k];
            break;
        }
    }
    CFRelease(wanted);
    return result;
}
