// The PPD's defaults and the installed equipment's verdict on a fresh pane.
#include "leak_check.h"
#include "ppd_pane.h"

#include <pde/ticket_sync.h>

namespace {

using namespace panetest;
using namespace test_support;

// Applies the PPD's defaults to a freshly built pane through Common_SetDefaultValues and compares
// the controls, row fields and option states with what paper_rules.ppd should give. One test runs
// the call for two equipment setups. The other takes away the printer-info ticket or the PPD file
// first and checks that values planted beforehand are still there. Rows are addressed by number,
// so the order of this table matters: row 0 is the normal Staple row and row 4 repeats it to be
// dropped by hand.
const std::vector<KeyRow> kRows = {
    {"Staple", 3, 314, 313, 1}, // default at position 2
    {"Offset", 4, 301, 301, 1}, // default at position 1
    {"Fold", 3, 318, 317, 1},   // default not among the options
    {"Punch", 3, 316, 315, 1},  // one option ruled out by the equipment, one by Letter paper
    {"Staple", 3, 320, 319, 1}, // dropped at embedding
};

class DefaultValuesTest : public LeakCheckedTest {};

TEST_F(DefaultValuesTest, ShowsDefaultsAndTakesStatesFromTheEquipment) {
    // A null puncher leaves the session's installed options alone; twoHoleState is the mark then
    // expected on Punch option 1.
    struct Equipment {
        const char* puncher;
        UInt8 twoHoleState;
    };
    for (const Equipment& e : {Equipment{nullptr, 1}, Equipment{"Installed", 0}}) {
        SCOPED_TRACE(e.puncher ? e.puncher : "default equipment");
        PrintSession session(FixturePPD("paper_rules.ppd"));
        if (e.puncher) session.setInstalled({{"Puncher", e.puncher}});
        // Letter paper forbids FourHole, but that mark belongs to the update pass.
        session.setString(session.paperInfo(), kPMPaperNameKey, "US Letter");
        PpdPane pane(session, kRows);
        // Fold needs two items, or the value 2 set next would be no valid position and finding it
        // again later would prove nothing.
        ASSERT_EQ(pane.row(2).optionCount, 2);
        SetControlValue(pane.row(2).control, 2);
        // A main index of 0 is how a row is marked as dropped. Its control is put at 2 because the
        // default would show as 3, as in row 0, so an unwanted write would be seen.
        pane.row(4).mainIndex = 0;
        SetControlValue(pane.row(4).control, 2);

        EXPECT_EQ(Common_SetDefaultValues(pane.ctx.get(), session.session()), 0);

        const PDECTRLTBL& staple = pane.row(0);
        // Popup values count from 1, so the default at position 2 shows as 3. defValue holds that
        // control value, while defOption and curOption hold the PPD's option index.
        EXPECT_EQ(GetControlValue(staple.control), 3);
        EXPECT_EQ(staple.defValue, 3);
        EXPECT_EQ(staple.defOption, OptionIndexOf(session, "Staple", "Two"));
        EXPECT_EQ(staple.curOption, staple.defOption);

        const PDECTRLTBL& offset = pane.row(1);
        // A checkbox value is the position itself, counted from 0: True at position 1 gives 1.
        EXPECT_EQ(GetControlValue(offset.control), 1);
        EXPECT_EQ(offset.defValue, 1);
        EXPECT_EQ(offset.curOption, OptionIndexOf(session, "Offset", "True"));

        const PDECTRLTBL& fold = pane.row(2);
        // With no matching option for the default, the control keeps the 2 set above and the three
        // fields stay 0.
        EXPECT_EQ(GetControlValue(fold.control), 2);
        EXPECT_EQ(fold.defValue, 0);
        EXPECT_EQ(fold.defOption, 0);
        EXPECT_EQ(fold.curOption, 0);

        const PDECTRLTBL& punch = pane.row(3);
        EXPECT_EQ(punch.optionState[0], 0);
        EXPECT_EQ(punch.optionState[1], e.twoHoleState);
        EXPECT_EQ(punch.optionState[2], 0) << "the paper mark does not survive";

        const PDECTRLTBL& dropped = pane.row(4);
        EXPECT_EQ(GetControlValue(dropped.control), 2);
        EXPECT_EQ(dropped.defValue, 0);
        EXPECT_EQ(dropped.curOption, 0);

        // The paper in effect is recorded for later changes of paper.
        const PDECTRLTBL& pageSize = pane.ctx.block.otherCtrlTable[kPDEPageSizeRow];
        EXPECT_NE(pageSize.mainIndex, 0);
        EXPECT_EQ(pageSize.curOption, OptionIndexOf(session, "PageSize", "Letter"));
    }
}

TEST_F(DefaultValuesTest, WithoutAPrinterOrItsPPDNothingChanges) {
    struct Case {
        const char* name;
        bool withPrinterInfo;
        bool ppdReadable;
        OSStatus expected;
    };
    for (const Case& c : {Case{"no printer-info ticket", false, true, kPDEErrNotSupported},
                          Case{"PPD unreadable", true, false, kPPDLibOpenErr}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.write("press.ppd", readFile(FixturePPD("paper_rules.ppd")));
        PrintSession session(path);
        PpdPane pane(session, kRows);
        SetControlValue(pane.row(0).control, 1);
        pane.row(3).optionState[1] = 1;
        // A PPD deleted once the dialog holds its image still answers from
        // that image; the printer here names one that was never read.
        if (!c.ppdReadable)
            session.setString(session.printerInfo(), kPXPrinterInfoPPDPathKey, path + ".gone");
        if (!c.withPrinterInfo)
            PMSessionRemoveDataFromSession(session.session(), kPDE_PMPrinterInfoRef);

        EXPECT_EQ(Common_SetDefaultValues(pane.ctx.get(), session.session()), c.expected);

        EXPECT_EQ(GetControlValue(pane.row(0).control), 1);
        EXPECT_EQ(pane.row(0).defValue, 0);
        EXPECT_EQ(pane.row(0).curOption, 0);
        EXPECT_EQ(pane.row(3).optionState[1], 1);
        EXPECT_EQ(pane.ctx.block.otherCtrlTable[kPDEPageSizeRow].mainIndex, 0);
    }
}

} // namespace
