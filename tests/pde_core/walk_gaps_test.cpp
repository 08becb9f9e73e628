// When the library leaves an option out, gives a keyword that is not ASCII,
// or hands over a constraint list with nothing but its count, nothing may
// read or write beside what it gave. Three library calls are intercepted at
// link time so that a test can make them do what a well-formed PPD never
// makes them do.
#include "fixture_ppds.h"

#include <pde/constraints.h>
#include <pde/ticket_sync.h>

#include <stdlib.h>
#include <string.h>

#include <set>

extern "C" {
Boolean __real_ppdGetOptionAlias(PPDContextViel* context, SInt16 mainIndex, SInt16 optionIndex,
                                 StringPtr alias);
Handle __real_getUIConstraintListH(PPDContextViel* context);
Boolean __real_ppdGetOptionString(PPDContextViel* context, SInt16 optionIndex, StringPtr keyword);

// Option indexes whose alias the library "cannot find".
static std::set<SInt16> gMissingAliases;
// Option indexes whose keyword comes out with a byte that is not ASCII.
static std::set<SInt16> gNonAsciiKeywords;
static Handle gConstraintHandle = nullptr;

Boolean __wrap_ppdGetOptionAlias(PPDContextViel* context, SInt16 mainIndex, SInt16 optionIndex,
                                 StringPtr alias) {
    if (gMissingAliases.count(optionIndex) != 0) return FALSE;
    return __real_ppdGetOptionAlias(context, mainIndex, optionIndex, alias);
}

Boolean __wrap_ppdGetOptionString(PPDContextViel* context, SInt16 optionIndex, StringPtr keyword) {
    if (gNonAsciiKeywords.count(optionIndex) == 0)
        return __real_ppdGetOptionString(context, optionIndex, keyword);
    memcpy(keyword,
           "\x04"
           "D\xFC"
           "al",
           5);
    return TRUE;
}

Handle __wrap_getUIConstraintListH(PPDContextViel* context) {
    return gConstraintHandle != nullptr ? gConstraintHandle : __real_getUIConstraintListH(context);
}
}

namespace {

SInt16 OptionIndexNamed(const PDECTRLTBL& row, const char* keyword) {
    for (SInt16 k = 0; k < row.optionCount; ++k)
        if (pdetest::InfoText(row.optionList, k, 1) == keyword) return row.optionIndex[k];
    return 0;
}

// An option the library gives no alias for, or whose keyword cannot be a
// string, is left out; what follows moves up one position, with its index
// and state. Every reader of the states must find each list position's PPD
// position by its option index: the table fill, the default values and the
// refresh after a change of paper.
TEST(WalkGaps, StatesAndIndexesFollowTheListPositions) {
    test_support::TempDir dir;
    std::string path =
        dir.write("staple.ppd", pdetest::StapleWithFinisherPPD() +
                                    pdetest::PickOne("PageSize", "A4", {"A4/A4", "Letter/Letter"}));
    enum { kNoAlias, kNotAscii };
    enum { kStapleRow = kPDEFirstOtherPaneRow };
    struct Case {
        const char* name;
        int fault;
        SInt16 leftOut; // PPD position
        const char* kept[3];
        UInt8 states[3];
    } cases[] = {
        {"no alias for Left", kNoAlias, 1, {"None", "Dual", "Right"}, {0, 1, 0}},
        {"Dual not ASCII", kNotAscii, 2, {"None", "Left", "Right"}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            test_support::PrintSession session(pdetest::SessionOnA4(path));
            test_support::OpenPPD ppd(session);
            ASSERT_EQ(ppd.status(), 0) << PXPPDGetLastError();
            SInt16 main = ppd.mainIndex("Staple");
            SInt16 leftOut = pdetest::OptionIndexAt(ppd.get(), main, c.leftOut);
            (c.fault == kNoAlias ? gMissingAliases : gNonAsciiKeywords) = {leftOut};

            MyContextBlock* context = nullptr;
            ASSERT_EQ(Common_CreateMyContext(&context), 0);
            ASSERT_EQ(Common_CreatePDECtrlTable(context, ppd.get(), session.session()), 0);
            pdetest::OneRowTable staple("Staple");
            EXPECT_EQ(Common_InitPDECtrlTable(context, ppd.get(), session.session(),
                                              kCommonPPDKeyTable, 0),
                      0);
            EXPECT_EQ(Common_InitPDECtrlTable(context, ppd.get(), session.session(), staple.rows,
                                              kStapleRow),
                      0);
            // The pane's own Staple row, filled as Initialize fills it.
            EXPECT_EQ(Common_FillCtrlRowFromPPD(ppd.get(), &staple.rows[0], &context->ctrlTable[0],
                                                nullptr),
                      0);
            gMissingAliases.clear();
            gNonAsciiKeywords.clear();

            const PDECTRLTBL& row = context->otherCtrlTable[kStapleRow];
            EXPECT_EQ(row.optionCount, 3);
            EXPECT_EQ(CFArrayGetCount(row.optionList), 3);
            for (int k = 0; k < 3 && k < row.optionCount; ++k) {
                SInt16 position = (SInt16)(k < c.leftOut ? k : k + 1);
                EXPECT_EQ(pdetest::InfoText(row.optionList, k, 1), c.kept[k]) << k;
                EXPECT_EQ(row.optionIndex[k], pdetest::OptionIndexAt(ppd.get(), main, position))
                    << k;
                EXPECT_EQ(row.optionState[k], c.states[k]) << k;
            }
            EXPECT_EQ(row.optionIndex[3], 0);
            EXPECT_EQ(row.optionState[3], 0);

            PDECTRLTBL& own = context->ctrlTable[0];
            ASSERT_EQ(own.optionCount, 3);
            context->printSession = session.session();
            context->settingsTicket = session.printSettings();
            EXPECT_EQ(Common_SetDefaultValues(context, session.session()), 0);
            const SInt16 right = OptionIndexNamed(own, "Right");
            EXPECT_EQ(own.defValue, 2);
            EXPECT_EQ(own.curOption, right);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(own.optionState[k], c.states[k]) << "defaults, " << k;

            // The pass last saw Letter; the refresh must put the finisher's
            // mark on Dual, and on nothing else, where Dual is in the list.
            context->otherCtrlTable[kPDEPageSizeRow].curOption =
                OptionIndexNamed(context->otherCtrlTable[kPDEPageSizeRow], "Letter");
            for (int k = 0; k < 3; ++k)
                own.optionState[k] = 1;
            EXPECT_EQ(Common_UpdateControls(context, kQZUpdateFromTicket), 0);
            EXPECT_EQ(context->otherCtrlTable[kPDEPageSizeRow].curOption,
                      OptionIndexNamed(context->otherCtrlTable[kPDEPageSizeRow], "A4"));
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(own.optionState[k], c.states[k]) << "paper refresh, " << k;
            Common_TerminateMyContext(context);
        }
        EXPECT_NOTHING_ALIVE();
    }
}

// The search for a left-out option's successor goes all the way round: in
// a keyword of two options whose first is left out, the second's state is
// found at the PPD's last position.
TEST(WalkGaps, TheStateOfAnOptionAtTheLastPositionIsFound) {
    test_support::TempDir dir;
    std::string path = dir.write(
        "two.ppd",
        pdetest::FixturePPD("*OpenGroup: InstallableOptions/Options Installed\n"
                            "*OpenUI *Finisher/Finisher: Boolean\n"
                            "*DefaultFinisher: False\n"
                            "*Finisher True/Installed: \"\"\n"
                            "*Finisher False/Not Installed: \"\"\n"
                            "*CloseUI: *Finisher\n"
                            "*CloseGroup: InstallableOptions\n" +
                            pdetest::PickOne("Staple", "Dual", {"None/Off", "Dual/Dual"}) +
                            "*UIConstraints: *Finisher False *Staple Dual\n") +
            pdetest::PickOne("PageSize", "A4", {"A4/A4", "Letter/Letter"}));
    enum { kStapleRow = kPDEFirstOtherPaneRow };
    {
        test_support::PrintSession session(pdetest::SessionOnA4(path));
        test_support::OpenPPD ppd(session);
        ASSERT_EQ(ppd.status(), 0) << PXPPDGetLastError();
        const SInt16 main = ppd.mainIndex("Staple");
        gMissingAliases = {pdetest::OptionIndexAt(ppd.get(), main, 0)};
        MyContextBlock* context = nullptr;
        ASSERT_EQ(Common_CreateMyContext(&context), 0);
        ASSERT_EQ(Common_CreatePDECtrlTable(context, ppd.get(), session.session()), 0);
        pdetest::OneRowTable staple("Staple");
        EXPECT_EQ(
            Common_InitPDECtrlTable(context, ppd.get(), session.session(), kCommonPPDKeyTable, 0),
            0);
        EXPECT_EQ(
            Common_InitPDECtrlTable(context, ppd.get(), session.session(), staple.rows, kStapleRow),
            0);
        gMissingAliases.clear();
        const PDECTRLTBL& row = context->otherCtrlTable[kStapleRow];
        ASSERT_EQ(row.optionCount, 1);
        EXPECT_EQ(row.optionIndex[0], pdetest::OptionIndexAt(ppd.get(), main, 1));
        EXPECT_EQ(row.optionState[0], 1) << "Dual is ruled out by the finisher";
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
