// Placeholder until the real implementation lands.
#include <pde/constraints.h>

void _MyApplyFixedConstraints(PDECTRLTBL* row) {
    (void)row;
}

SInt32 Common_SetControlConstraint(MyContextBlock* context, UIConstraintList* rules, PDECTRLTBL* constrained, PDECTRLTBL* constraining) {
    (void)context;
    (void)rules;
    (void)constrained;
    (void)constraining;
    return 0;
}

void Common_ResetControlConstraint(MyContextBlock* context, UIConstraintList* rules, PPDContextViel* ppd, PDECTRLTBL* changed, PDECTRLTBL* firstRow) {
    (void)context;
    (void)rules;
    (void)ppd;
    (void)changed;
    (void)firstRow;
}

SInt16 _MyGetOIndexFromTable(const PDECTRLTBL* row, ConstStr255Param optionKeyword) {
    (void)row;
    (void)optionKeyword;
    return 0;
}
