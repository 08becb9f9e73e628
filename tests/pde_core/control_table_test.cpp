// Filling control-table rows from the PPD: the other panes' rows carry the
// defaults and the equipment's verdicts at once; the pane's own rows get
// them later, from the default values.
#include "fixture_ppds.h"

namespace {

using pdetest::OneRowTable;

// Each test starts with a fresh context whose tables exist but whose rows are still unfilled. The
// PPD is opened from the session, so TearDown ends the context first, then the PPD, then the
// session, and looks for leftovers last.
class ControlTable : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.write("staple.ppd", pdetest::StapleWithFinisherPPD());
        session_ = std::make_unique<test_support::PrintSession>(pdetest::SessionOnA4(path_));
        ppd_ = std::make_unique<test_support::OpenPPD>(*session_);
        ASSERT_EQ(ppd_->status(), 0) << PXPPDGetLastError();
        ASSERT_EQ(Common_CreateMyContext(&context_), 0);
        ASSERT_EQ(Common_CreatePDECtrlTable(context_, ppd_->get(), session_->session()), 0);
    }
    void TearDown() override {
        Common_TerminateMyContext(context_);
        ppd_.reset();
        session_.reset();
        EXPECT_NOTHING_ALIVE();
    }
    PPDContextViel* ppd() { return ppd_->get(); }

    test_support::TempDir dir_;
    std::string path_;
    std::unique_ptr<test_support::PrintSession> session_;
    std::unique_ptr<test_support::OpenPPD> ppd_;
    MyContextBlock* context_ = nullptr;
};

// The last argument, 7, is the row of otherCtrlTable where the filling starts; the one-row table
// therefore fills row 7 and no other.
TEST_F(ControlTable, OtherRowsCarryDefaultAndEquipmentStates) {
    OneRowTable staple("Staple");
    ASSERT_EQ(Common_InitPDECtrlTable(context_, ppd(), session_->session(), staple.rows, 7), 0);
    const PDECTRLTBL& row = context_->otherCtrlTable[7];
    SInt16 main = ppd_->mainIndex("Staple");
    ASSERT_NE(main, 0);
    EXPECT_EQ(row.mainIndex, main);
    ASSERT_EQ(row.optionCount, 4);
    EXPECT_EQ(row.defOption, pdetest::OptionIndexAt(ppd(), main, 3)); // Right
    // Positions count from 0: None, Left, Dual, Right. The fixture's finisher defaults to False,
    // and its constraint then rules out Dual, so position 2 alone is marked.
    const UInt8 states[4] = {0, 0, 1, 0};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(row.optionState[k], states[k]) << "position " << k;
    // Rows outside the table's span are left alone.
    EXPECT_EQ(context_->otherCtrlTable[6].mainIndex, 0);
    EXPECT_EQ(context_->otherCtrlTable[8].mainIndex, 0);
}

// The same PPD and keyword as above, but the direct fill leaves the default at 0 although the PPD
// names Right, and leaves Dual unmarked.
TEST_F(ControlTable, OwnRowFillLeavesDefaultsAndStatesToLater) {
    OneRowTable staple("Staple");
    PDECTRLTBL& row = context_->ctrlTable[0];
    Boolean walked = FALSE;
    ASSERT_EQ(Common_FillCtrlRowFromPPD(ppd(), &staple.rows[0], &row, &walked), 0);
    EXPECT_TRUE(walked);
    EXPECT_EQ(row.optionCount, 4);
    EXPECT_EQ(row.defOption, 0);
    EXPECT_EQ(row.optionState[2], 0);
}

// A keyword the PPD lacks keeps its zeroes; one without options is not
// used but keeps its empty list until the context ends.
TEST_F(ControlTable, MissingAndEmptyKeywordsAreNotUsed) {
    OneRowTable punch("Punch");
    OneRowTable fold("Fold");
    // Starts as TRUE so that the check below shows the call clearing it.
    Boolean walked = TRUE;
    EXPECT_EQ(Common_FillCtrlRowFromPPD(ppd(), &punch.rows[0], &context_->ctrlTable[0], &walked),
              0);
    EXPECT_FALSE(walked);
    EXPECT_EQ(context_->ctrlTable[0].mainIndex, 0);
    EXPECT_EQ(context_->ctrlTable[0].optionList, nullptr);

    // The PPD does know Fold, so the zero mainIndex further down comes from its empty option list
    // and not from a missing keyword.
    ASSERT_NE(ppd_->mainIndex("Fold"), 0);
    ASSERT_EQ(Common_InitPDECtrlTable(context_, ppd(), session_->session(), fold.rows, 9), 0);
    const PDECTRLTBL& row = context_->otherCtrlTable[9];
    EXPECT_EQ(row.mainIndex, 0);
    // An empty list, where the missing keyword above has none at all.
    ASSERT_NE(row.optionList, nullptr);
    EXPECT_EQ(CFArrayGetCount(row.optionList), 0);
    EXPECT_EQ(row.defOption, 0);
}

// SetUp needs the full session, so the ticket is taken out afterwards. Both calls start at row 0,
// and that row must still be zero after the failures: the error has to come before anything is
// written.
TEST_F(ControlTable, NoPrinterInfoTicketTouchesNoRow) {
    PMSessionRemoveDataFromSession(session_->session(), kPDE_PMPrinterInfoRef);
    EXPECT_EQ(Common_InitPDECtrlTable(context_, ppd(), session_->session(), CommonPPDKeyTable, 0),
              -30891);
    OneRowTable staple("Staple");
    EXPECT_EQ(Common_InitPDECtrlTable(context_, ppd(), session_->session(), staple.rows, 0),
              -30891);
    EXPECT_EQ(context_->otherCtrlTable[0].mainIndex, 0);
    EXPECT_EQ(context_->otherCtrlTable[0].optionList, nullptr);
}

} // namespace
