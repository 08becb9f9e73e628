// The UI constraint rules and the fixed restrictions of each row, turned into
// disabled menu items and checkboxes.
#include <pde/constraints.h>
#include <pde/reasons.h>

static SInt16 _MyFindPosition(const PDECTRLTBL* row, SInt16 optionIndex) {
    const SInt16 count = Common_UsablePositions(row);
    for (SInt16 k = 0; k < count; k++) {
        if (row->optionIndex[k] == optionIndex) return k;
    }
    return -1;
}

static void _MyDisableCheckbox(PDECTRLTBL* row) {
    DisableControl(row->control);
    DisableControl(row->label);
}

// A disabled checkbox cannot be unticked by the user, so a checkbox left on
// a forbidden option would print it: it is moved to its other option, which
// rows evaluated later then see.
static void _MyMoveCheckboxTo(PDECTRLTBL* row, SInt16 position) {
    SetControlValue(row->control, position);
    row->curOption = row->optionIndex[position];
}

void Common_ApplyFixedConstraints(MyContextBlock* context, PDECTRLTBL* row) {
    if (row->mainIndex == 0) return;
    const SInt16 count = Common_UsablePositions(row);
    bool checkboxDisabled = false;
    for (SInt16 k = 0; k < count; k++) {
        if (row->optionState[k] != 1) continue;
        if (row->menu) {
            DisableMenuItem(row->menu, static_cast<MenuItemIndex>(k + 1));
        } else {
            _MyDisableCheckbox(row);
            checkboxDisabled = true;
        }
        Common_NoteReason(context, row, k, kPDEReasonUnavailable, nullptr, -1);
    }
    if (!checkboxDisabled || count < 2) return;
    const SInt16 shown = GetControlValue(row->control);
    if ((shown == 0 || shown == 1) && row->optionState[shown] == 1 &&
        row->optionState[1 - shown] != 1)
        _MyMoveCheckboxTo(row, static_cast<SInt16>(1 - shown));
}

void _MyApplyFixedConstraints(PDECTRLTBL* row) {
    Common_ApplyFixedConstraints(nullptr, row);
}

// The checkbox's current option is the forbidden one: it takes the other.
static void _MyForceCheckboxOff(PDECTRLTBL* row, SInt16 forbiddenOption) {
    if (row->curOption != forbiddenOption) return;
    const SInt16 value = GetControlValue(row->control);
    _MyMoveCheckboxTo(row, value == 1 ? 0 : 1);
}

void Common_ApplyRuleToPair(MyContextBlock* context, PDECTRLTBL* constrained,
                            PDECTRLTBL* constraining, const SInt16* ruleData, SInt32 rule) {
    const SInt16* numbers = ruleData + 4 * rule;
    const SInt16 mainKey1 = numbers[0], option1 = numbers[1], mainKey2 = numbers[2],
                 option2 = numbers[3];
    if (mainKey1 != constraining->mainIndex) return;

    if (option1 == 0 && mainKey2 == constrained->mainIndex) {
        // Any option but the default (and not none) triggers the rule.
        if (constraining->curOption == 0 || constraining->curOption == constraining->defOption)
            return;
        if (option2 == 0) {
            if (constrained->optionCount < 1) return;
            if (constrained->menu) {
                DisableMenuItem(constrained->menu, 1);
                Common_NoteReason(context, constrained, 0, kPDEReasonRule, constraining, rule);
            } else {
                _MyDisableCheckbox(constrained);
                Common_NoteReason(context, constrained, -1, kPDEReasonRule, constraining, rule);
            }
            return;
        }
        const SInt16 k = _MyFindPosition(constrained, option2);
        if (k < 0) return;
        Common_NoteReason(context, constrained, k, kPDEReasonRule, constraining, rule);
        if (constrained->menu) {
            DisableMenuItem(constrained->menu, static_cast<MenuItemIndex>(k + 1));
            return;
        }
        _MyForceCheckboxOff(constrained, option2);
        _MyDisableCheckbox(constrained);
        return;
    }

    if (constraining->curOption != option1 || mainKey2 != constrained->mainIndex) return;
    if (option2 == 0) {
        if (constrained->menu) {
            const SInt16 count = Common_UsablePositions(constrained);
            for (SInt16 k = 0; k < count; k++)
                DisableMenuItem(constrained->menu, static_cast<MenuItemIndex>(k + 1));
        } else {
            _MyDisableCheckbox(constrained);
        }
        Common_NoteReason(context, constrained, -1, kPDEReasonRule, constraining, rule);
        return;
    }
    const SInt16 k = _MyFindPosition(constrained, option2);
    if (k < 0) return;
    Common_NoteReason(context, constrained, k, kPDEReasonRule, constraining, rule);
    if (constrained->menu) {
        DisableMenuItem(constrained->menu, static_cast<MenuItemIndex>(k + 1));
        return;
    }
    _MyForceCheckboxOff(constrained, option2);
    _MyDisableCheckbox(constrained);
}

SInt32 Common_SetControlConstraint(MyContextBlock* context, UIConstraintList* rules,
                                   PDECTRLTBL* constrained, PDECTRLTBL* constraining) {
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
    for (SInt32 i = 0; i < context->ctrlCount; i++) {
        PDECTRLTBL* row = firstRow + i;
        if (row == changed || row->mainIndex == 0) continue;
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
            result = row->optionIndex[k];
            break;
        }
    }
    CFRelease(wanted);
    return result;
}
