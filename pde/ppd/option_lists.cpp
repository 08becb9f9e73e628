// Placeholder until the real implementation lands.
#include <pde/option_model.h>

OSStatus Common_PPDIndexToKeywordInfoArray(PPDContextViel* ppd, SInt16 mainIndex, SInt16 optionIndex, ConstStr255Param alias, CFArrayRef* info) {
    (void)ppd;
    (void)mainIndex;
    (void)optionIndex;
    (void)alias;
    (void)info;
    return 0;
}

OSStatus Common_GetUIListFromPPD(PPDContextViel* ppd, ConstStr255Param mainKeyword, CFMutableArrayRef* optionList, SInt16* optionCount, SInt16 optionIndex[kPDEMaxPositions]) {
    (void)ppd;
    (void)mainKeyword;
    (void)optionList;
    (void)optionCount;
    (void)optionIndex;
    return 0;
}

SInt32 Common_FindPPDKeyPairsMatch(CFArrayRef optionList, CFStringRef mainKeyword, CFStringRef optionKeyword) {
    (void)optionList;
    (void)mainKeyword;
    (void)optionKeyword;
    return -1;
}

OSStatus Common_GetUIConstraintsFromPPD(PPDContextViel* ppd, UIConstraintList** constraints) {
    (void)ppd;
    (void)constraints;
    return 0;
}

void Common_ApplyDashRule(StringPtr alias) {
    (void)alias;
}
