// The key tables are data that three plug-ins and the dialog's ticket share:
// a wrong length byte or a missing end row breaks every pane at once.
#include "pde_test_support.h"

#include <pane_facts/pane_key_rows.h>

#include <string>
#include <vector>

#include <string.h>

namespace {

// The expected counts are literals, so adding or removing a table row means changing them here.
// The end row is not counted: 39 rows for Finishing makes FinishPPDKeyTable[38] the last real one.
TEST(KeyTables, RowCountsStopAtTheEndRow) {
    // An index of -1 marks the end, so a table that opens with such a row has to count as 0.
    static const KEYTABLE_PPD onlyEnd[] = {{-1, {0}, 0, 0, 0, 0}};
    struct Case {
        const char* name;
        const KEYTABLE_PPD* table;
        SInt32 rows;
    } cases[] = {
        {"Finishing", FinishPPDKeyTable, 39},  {"Setup", SetupPPDKeyTable, 23},
        {"ImageLayout", ImagePPDKeyTable, 29}, {"Common", CommonPPDKeyTable, 5},
        {"end row only", onlyEnd, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Common_GetPPDKeyTableSize(c.table), c.rows) << c.name;
}

// Every keyword is length-prefixed and zero-padded, every index its
// position, and the end row all zero.
TEST(KeyTables, RowsAreWellFormed) {
    for (const KEYTABLE_PPD* table :
         {FinishPPDKeyTable, SetupPPDKeyTable, ImagePPDKeyTable, CommonPPDKeyTable}) {
        SInt32 rows = Common_GetPPDKeyTableSize(table);
        for (SInt32 i = 0; i < rows; ++i) {
            const KEYTABLE_PPD& row = table[i];
            SCOPED_TRACE(std::string((const char*)row.keyword + 1, row.keyword[0]));
            EXPECT_EQ(row.index, i);
            // ASSERT leaves the whole test at the first empty keyword, so later rows and tables go
            // unchecked in that run.
            ASSERT_GT(row.keyword[0], 0);
            // Counting up to the first zero byte must agree with the length byte. For PageSize the
            // count is 8, so a prefix of 7 or 9 would show as a mismatch.
            EXPECT_EQ(strnlen((const char*)row.keyword + 1, 255), row.keyword[0]);
            // With a length of 8 the text fills bytes 1 to 8, and the padding check begins at byte
            // 9.
            for (size_t b = row.keyword[0] + 1u; b < sizeof(row.keyword); ++b) {
                ASSERT_EQ(row.keyword[b], 0) << "byte " << b;
            }
            // A checkbox is its own label, as QZCollate is with 300 twice; a popup such as
            // OutputFaceup has control 306 and a separate label 354.
            if (row.ctrlType == kPDECtrlTypeCheckbox) {
                EXPECT_EQ(row.labelID, row.ctrlID);
            }
        }
        const KEYTABLE_PPD& end = table[rows];
        EXPECT_EQ(end.keyword[0], 0);
        // The OR is zero only when all four fields are. The index stays out of it because the end
        // row holds -1 there.
        EXPECT_EQ(end.ctrlType | end.ctrlID | end.labelID | (SInt32)end.rowAdvance, 0);
    }
}

// The last row of each table is among the samples (38, 22, 28 and 4, one less than its count), so
// a row inserted or lost further up shows as a shifted keyword.
TEST(KeyTables, SpotChecksAgainstTheNibAndTicket) {
    struct Case {
        const KEYTABLE_PPD& row;
        const char* keyword;
        SInt32 type, ctrlID, labelID;
        UInt32 advance;
    } cases[] = {
        {FinishPPDKeyTable[0], "QZCollate", 4, 300, 300, 0},
        {FinishPPDKeyTable[6], "OutputFaceup", 3, 306, 354, 1},
        {FinishPPDKeyTable[38], "CbSwColorPatchPrint", 3, 352, 351, 1},
        {SetupPPDKeyTable[14], "PerfectBindCrease", 3, 138, 137, 1},
        {SetupPPDKeyTable[22], "RingBindBackFace", 3, 136, 135, 1},
        {ImagePPDKeyTable[15], "TonerSave", 3, 224, 223, 1},
        {ImagePPDKeyTable[28], "CompositeOverprint", 3, 246, 245, 1},
        {CommonPPDKeyTable[0], "PageSize", 0, 0, 0, 0},
        {CommonPPDKeyTable[4], "ManualFeed", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string((const char*)c.row.keyword + 1, c.row.keyword[0]), c.keyword);
        EXPECT_EQ(c.row.ctrlType, c.type) << c.keyword;
        EXPECT_EQ(c.row.ctrlID, c.ctrlID) << c.keyword;
        EXPECT_EQ(c.row.labelID, c.labelID) << c.keyword;
        EXPECT_EQ(c.row.rowAdvance, c.advance) << c.keyword;
    }
}

TEST(KeyTables, SupportedModelAndPrintButtonEvent) {
    // FixturePPD writes this same model name by default, so a change of the name has to be made
    // there too.
    EXPECT_STREQ(MyPPDModels[0].modelName, "TORVAND quellix PRESS R4400");
    EXPECT_EQ(MyPPDModels[0].modelNumber, 0);
    EXPECT_EQ(MyPPDModels[1].modelNumber, -1);
    EXPECT_EQ(printBtnSpec.eventClass, 0x636E746Cu);
    EXPECT_EQ(printBtnSpec.eventKind, 1u);
}

// ppdtool and pdehost read the panes' keywords, and the dialog's, from a
// list generated from the tables' source; it must be the tables, row for row.
TEST(KeyTables, GeneratedKeywordListIsTheTables) {
    struct Pane {
        const char* name;
        const KEYTABLE_PPD* table;
    } panes[] = {{"finishing", FinishPPDKeyTable},
                 {"setup", SetupPPDKeyTable},
                 {"image-layout", ImagePPDKeyTable},
                 {"dialog", CommonPPDKeyTable}};
    // Both lists are compared in order, so the panes above must stand in the order of the
    // generated list. An entry reads like "finishing QZCollate checkbox".
    std::vector<std::string> fromTables, generated;
    for (const Pane& pane : panes)
        for (SInt32 i = 0; i < Common_GetPPDKeyTableSize(pane.table); ++i) {
            const KEYTABLE_PPD& row = pane.table[i];
            fromTables.push_back(
                std::string(pane.name) + " " +
                std::string(reinterpret_cast<const char*>(row.keyword) + 1, row.keyword[0]) +
                (row.ctrlType == kPDECtrlTypeCheckbox ? " checkbox"
                 : row.ctrlType == kPDECtrlTypePopup  ? " popup"
                                                      : " none"));
        }
    // A generated row only says whether it is a checkbox. The other kinds follow from the pane:
    // "none" in the dialog, "popup" elsewhere, so a pane row without a control would fail the
    // comparison.
    for (const auto& row : pane_facts::kPaneKeyRows)
        generated.push_back(std::string(row.pane) + " " + row.keyword +
                            (row.checkbox                        ? " checkbox"
                             : std::string(row.pane) == "dialog" ? " none"
                                                                 : " popup"));
    EXPECT_EQ(generated, fromTables);
}

} // namespace
