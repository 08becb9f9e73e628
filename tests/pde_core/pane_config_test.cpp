// Built once per pane configuration: the control tables take their sizes
// and the other panes' start rows from the configuration linked in.
#include "pde_test_support.h"

#include <pde/plugin_shell.h>

#include <stdlib.h>

namespace {

// Holds the pane configuration that was linked in against the values expected for it, which the
// PANE_ macro of the build selects. One test compares the constants and the addresses of the key
// tables. The other creates a context, sizes its control tables, fills the rows of the common
// table and of the two other panes, and then looks at both ends of each pane's block. The fill
// calls take their start rows from the caller, so a wrong start row or table size would put a
// keyword in the wrong row.
struct Expected {
    const char* bundleID;
    const char* nib;
    OSType signature;
    UInt32 width, height;
    const KEYTABLE_PPD* own;
    // The order of the two matters: other0 fills the rows from kPDEFirstOtherPaneRow on, and
    // other1 follows from secondOtherRow.
    const KEYTABLE_PPD* other0;
    const KEYTABLE_PPD* other1;
    // The three numbers depend on each other: secondOtherRow plus the number of rows in other1
    // gives otherRows. A key table that grows or shrinks changes its own pane's ctrlRows and the
    // sums of the other two panes.
    SInt32 ctrlRows, otherRows, secondOtherRow;
};

#if defined(PANE_FINISHING)
// The Setup rows come first and end before row 28. The 29 image rows follow, so 28 + 29 = 57.
const Expected kExpected = {"com.torvand.print.pde.R4400.Finishing",
                            "FinishingPDE",
                            PLATFORM_FOURCC('q', 'z', 'f', 'n'),
                            645,
                            653,
                            FinishPPDKeyTable,
                            SetupPPDKeyTable,
                            ImagePPDKeyTable,
                            39,
                            57,
                            28};
#elif defined(PANE_SETUP)
// The 39 Finishing rows come first here, which moves the second block to row 44, and 44 + 29 = 73.
const Expected kExpected = {"com.torvand.print.pde.R4400.Setup",
                            "SetupPDE",
                            PLATFORM_FOURCC('q', 'z', 's', 't'),
                            600,
                            550,
                            SetupPPDKeyTable,
                            FinishPPDKeyTable,
                            ImagePPDKeyTable,
                            23,
                            73,
                            44};
#elif defined(PANE_IMAGE_LAYOUT)
// The 23 Setup rows again put the second block at row 28, and the 39 Finishing rows make 28 + 39 =
// 67.
const Expected kExpected = {"com.torvand.print.pde.R4400.ImageLayout",
                            "ImageLayoutPDE",
                            PLATFORM_FOURCC('q', 'z', 'i', 'm'),
                            585,
                            595,
                            ImagePPDKeyTable,
                            SetupPPDKeyTable,
                            FinishPPDKeyTable,
                            29,
                            67,
                            28};
#endif

std::string Keyword(const KEYTABLE_PPD& row) {
    return std::string((const char*)row.keyword + 1, row.keyword[0]);
}

TEST(PANE_SUITE, ConfigurationConstants) {
    EXPECT_STREQ(kPaneConfig.bundleIdentifier, kExpected.bundleID);
    EXPECT_STREQ(kPaneConfig.nibName, kExpected.nib);
    EXPECT_STREQ(kPaneConfig.nibWindowName, "Window");
    EXPECT_EQ(kPaneConfig.controlSignature, kExpected.signature);
    EXPECT_EQ(kPaneConfig.maxWidth, kExpected.width);
    EXPECT_EQ(kPaneConfig.maxHeight, kExpected.height);
    // These compare addresses, so the configuration has to point at the shared tables themselves
    // and not at equal copies.
    EXPECT_EQ(kCurrentPPDKeyTable, kExpected.own);
    EXPECT_EQ(kOtherPPDKeyTables[0], kExpected.other0);
    EXPECT_EQ(kOtherPPDKeyTables[1], kExpected.other1);
    EXPECT_EQ(kCommonPPDKeyTable, CommonPPDKeyTable);
}

// The fixture PPD holds the first and last keyword of each other table and
// one common keyword; each must land in the row the update pass expects.
TEST(PANE_SUITE, OtherRowsStartWhereTheUpdatePassLooks) {
    const KEYTABLE_PPD* other0 = kOtherPPDKeyTables[0];
    const KEYTABLE_PPD* other1 = kOtherPPDKeyTables[1];
    SInt32 last0 = Common_GetPPDKeyTableSize(other0) - 1;
    SInt32 last1 = Common_GetPPDKeyTableSize(other1) - 1;
    // Every keyword in this PPD gets exactly two options, which is the optionCount checked for
    // each filled row below.
    std::string body = pdetest::PickOne("InputSlot", "Auto", {"Auto/Auto", "Tray1/Tray 1"});
    for (const KEYTABLE_PPD* row : {&other0[0], &other0[last0], &other1[0], &other1[last1]})
        body += pdetest::PickOne(Keyword(*row), "A", {"A/Option A", "B/Option B"});
    test_support::TempDir dir;
    std::string ppdPath = dir.write("rows.ppd", pdetest::FixturePPD(body));
    {
        test_support::PrintSession session(pdetest::SessionOnA4(ppdPath));
        test_support::OpenPPD ppd(session);
        ASSERT_EQ(ppd.status(), 0) << PXPPDGetLastError();

        MyContextBlock* context = nullptr;
        ASSERT_EQ(Common_CreateMyContext(&context), 0);
        // This call sets the row counts of both tables, so it has to come before the calls that
        // fill rows.
        ASSERT_EQ(Common_CreatePDECtrlTable(context, ppd.get(), session.session()), 0);
        EXPECT_EQ(context->ctrlCount, kExpected.ctrlRows);
        EXPECT_EQ(context->otherCtrlCount, kExpected.otherRows);

        EXPECT_EQ(
            Common_InitPDECtrlTable(context, ppd.get(), session.session(), kCommonPPDKeyTable, 0),
            0);
        EXPECT_EQ(Common_InitPDECtrlTable(context, ppd.get(), session.session(), other0,
                                          kPDEFirstOtherPaneRow),
                  0);
        EXPECT_EQ(Common_InitPDECtrlTable(context, ppd.get(), session.session(), other1,
                                          kExpected.secondOtherRow),
                  0);

        // With the first and the last keyword of a table both in place, its start row and its
        // length are right. The last entry counts back from otherRows, so it also shows that the
        // second block ends exactly at the table's end.
        struct Row {
            SInt32 row;
            const KEYTABLE_PPD& key;
        } rows[] = {{kPDEInputSlotRow, CommonPPDKeyTable[kPDEInputSlotRow]},
                    {kPDEFirstOtherPaneRow, other0[0]},
                    {kPDEFirstOtherPaneRow + last0, other0[last0]},
                    {kExpected.secondOtherRow, other1[0]},
                    {kExpected.otherRows - 1, other1[last1]}};
        for (const Row& r : rows) {
            const PDECTRLTBL& row = context->otherCtrlTable[r.row];
            EXPECT_EQ(row.mainIndex, ppd.mainIndex(Keyword(r.key).c_str())) << "row " << r.row;
            // An unfilled row holds 0 as well, so the comparison above would prove nothing if the
            // lookup also gave 0.
            EXPECT_NE(row.mainIndex, 0) << "row " << r.row;
            EXPECT_EQ(row.optionCount, 2) << "row " << r.row;
        }
        // The others have no keyword in this PPD and keep their zeroes.
        EXPECT_EQ(context->otherCtrlTable[kPDEPageSizeRow].mainIndex, 0);
        EXPECT_EQ(context->otherCtrlTable[kPDEPageSizeRow].optionList, nullptr);
        // This is the second row of the first block. Its keyword is not in the PPD, so filling the
        // rows around it must leave it untouched.
        EXPECT_EQ(context->otherCtrlTable[kPDEFirstOtherPaneRow + 1].mainIndex, 0);
        // The context goes while the PPD and the session it was filled from are still open; both
        // close at the end of the block.
        Common_TerminateMyContext(context);
    }
    EXPECT_NOTHING_ALIVE();
}

} // namespace
