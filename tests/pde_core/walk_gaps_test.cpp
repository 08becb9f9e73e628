// When the library leaves an option out, or hands over a constraint list
// with nothing but its count, nothing may read or write beside what it
// gave. The two library calls are intercepted at link time so that a test
// can make them do what a well-formed PPD never makes them do.
#include "fixture_ppds.h"

#include <stdlib.h>

#include <set>

extern "C" {
Boolean __real_ppdGetOptionAlias(PPDContextViel* context, SInt16 mainIndex, SInt16 optionIndex, StringPtr alias);
Handle __real_getUIConstraintListH(PPDContextViel* context);

// Option indexes whose alias the library "cannot find".
static std::set<SInt16> gMissingAliases;
static Handle gConstraintHandle = nullptr;

Boolean __wrap_ppdGetOptionAlias(PPDContextViel* context, SInt16 mainIndex, SInt16 optionIndex, StringPtr alias) {
    if (gMissingAliases.count(optionIndex) != 0)
        return FALSE;
    return __real_ppdGetOptionAlias(context, mainIndex, optionIndex, alias);
}

Handle __wrap_getUIConstraintListH(PPDContextViel* context) {
    return gConstraintHandle != nullptr ? gConstraintHandle : __real_getUIConstraintListH(context);
}
}

namespace {

TEST(WalkGaps, StatesAndIndexesFollowTheListPositions) {
    pdetest::TempDir dir;
    std::string path = dir.Write("staple.ppd", pdetest::StapleWithFinisherPPD());
    {
        pdetest::PrintSession session(path);
        pdetest::OpenPPD ppd(session);
        ASSERT_EQ(ppd.status(), 0) << PXPPDGetLastError();
        SInt16 main = ppd.MainIndex("Staple");
        SInt16 left = pdetest::OptionIndexAt(ppd.get(), main, 1);
        SInt16 dual = pdetest::OptionIndexAt(ppd.get(), main, 2);
        SInt16 right = pdetest::OptionIndexAt(ppd.get(), main, 3);
        gMissingAliases = {left};

        MyContextBlock* context = nullptr;
        ASSERT_EQ(Common_CreateMyContext(&context), 0);
        ASSERT_EQ(Common_CreatePDECtrlTable(context, ppd.get(), session.session()), 0);
        pdetest::OneRowTable staple("Staple");
        ASSERT_EQ(Common_InitPDECtrlTable(context, ppd.get(), session.session(), staple.rows, 0), 0);
        gMissingAliases.clear();

        const PDECTRLTBL& row = context->otherCtrlTable[0];
        ASSERT_EQ(row.optionCount, 3);
        ASSERT_EQ(CFArrayGetCount(row.optionList), 3);
        struct Position {
            const char* keyword;
            SInt16 index;
            UInt8 state;
        } expected[] = {{"None", pdetest::OptionIndexAt(ppd.get(), main, 0), 0}, {"Dual", dual, 1}, {"Right", right, 0}};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(pdetest::InfoText(row.optionList, k, 1), expected[k].keyword) << k;
            EXPECT_EQ(row.optionIndex[k], expected[k].index) << k;
            EXPECT_EQ(row.optionState[k], expected[k].state) << k;
        }
        EXPECT_EQ(row.optionIndex[3], 0);
        EXPECT_EQ(row.optionState[3], 0);
        Common_TerminateMyContext(context);
    }
    EXPECT_NOTHING_ALIVE();
}

// A list of count 0 (or less) is two bytes long; the copy still has room
// for one rule, which is zero.
TEST(WalkGaps, ConstraintCopyOfAnEmptyListReadsOnlyItsCount) {
    for (SInt16 count : {0, -3}) {
        SInt16* list = (SInt16*)malloc(sizeof(SInt16));
        *list = count;
        gConstraintHandle = (Handle)&list;
        UIConstraintList* copy = nullptr;
        EXPECT_EQ(Common_GetUIConstraintsFromPPD(nullptr, &copy), 0);
        gConstraintHandle = nullptr;
        ASSERT_NE(copy, nullptr);
        const SInt16* words = (const SInt16*)copy;
        EXPECT_EQ(words[0], count);
        for (int i = 1; i < 5; ++i)
            EXPECT_EQ(words[i], 0) << i;
        free(copy);
        free(list);
    }
}

} // namespace
