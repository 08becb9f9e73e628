// Finding the paper in effect among the PPD's page sizes, and the marks it sets.
#include "leak_check.h"
#include "ppd_pane.h"

#include <pde/ticket_sync.h>

namespace {

using namespace panetest;
using namespace test_support;

// "#" stands for a number stored where a paper name belongs.
struct PaperCase {
    // Becomes the test's name suffix, so it must be unique and consist of letters and digits.
    const char* name;
    SInt32 mappingType; // 0: not in the ticket
    // In this and the next two fields, nullptr leaves the key out of its ticket.
    const char* mediaName;
    const char* ppdPaperName;
    const char* paperName;
    // Checked even when the expected status is an error, since the default paper is still
    // delivered then.
    const char* expectedOption;
    OSStatus expectedStatus;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in PaperCase's namespace;
// without it a failure would print the struct's raw bytes.
void PrintTo(const PaperCase& c, std::ostream* os) {
    *os << c.name;
}

void SetNameOrNumber(const PrintSession& session, PMTicketRef ticket, CFStringRef key,
                     const char* value) {
    if (value == nullptr) return;
    // Compares the text, not the pointer. The number makes the key present but of the wrong type,
    // which is a different case from an absent key.
    if (std::string(value) == "#")
        PMTicketSetSInt32(ticket, key, 5);
    else
        session.setString(ticket, key, value);
}

class PaperIndexTest : public LeakCheckedTest, public ::testing::WithParamInterface<PaperCase> {};

// The tickets are filled first, then the lookup runs with a null context: it works from the PPD
// and the session alone.
TEST_P(PaperIndexTest, FindsThePaperInEffect) {
    const PaperCase& c = GetParam();
    PrintSession session(FixturePPD("paper_rules.ppd"));
    // Type 0 stores nothing, so the lookup meets a missing key and not a stored zero.
    if (c.mappingType != 0) {
        PMTicketSetSInt32(session.printSettings(), kPMPageToPaperMappingTypeKey, c.mappingType);
    }
    SetNameOrNumber(session, session.printSettings(), kPMPageToPaperMappingMediaNameKey,
                    c.mediaName);
    SetNameOrNumber(session, session.paperInfo(), kPMPPDPaperNameKey, c.ppdPaperName);
    SetNameOrNumber(session, session.paperInfo(), kPMPaperNameKey, c.paperName);
    {
        OpenPPD opened(session);
        EXPECT_EQ(opened.status(), 0) << PXPPDGetLastError();
        // Starting at -1 tells a result that was never written from a written 0, which means "not
        // found".
        SInt16 mainIndex = -1;
        SInt16 option = -1;
        EXPECT_EQ(Common_GetCurrentPaperIndex(nullptr, opened.get(), session.session(), &mainIndex,
                                              &option),
                  c.expectedStatus);
        // The keyword is a length-prefixed string: 8 is the length of PageSize, and the hex escape
        // ends there because P is not a hex digit.
        EXPECT_EQ(mainIndex, ppdGetMainIndex(opened.get(),
                                             reinterpret_cast<ConstStr255Param>("\x08PageSize")));
        // Without this, a PPD lacking PageSize would pass the comparison above as 0 equal to 0.
        EXPECT_NE(mainIndex, 0);
        EXPECT_EQ(option, OptionIndexOf(session, "PageSize", c.expectedOption));
    }
}

// The values run in field order: mapping type, media name, the two page-format names, then the
// expected option and status. A name that matches no page size yields the default A4 with status
// 0; having no usable name yields A4 too, but with kPDEErrNoPaper.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaperIndexTest,
    ::testing::Values(
        PaperCase{"ScaledToMediaNameWins", 2, "A3", "US Letter", nullptr, "A3", 0},
        PaperCase{"OtherMappingAsksPageFormat", 1, "A3", "US Letter", nullptr, "Letter", 0},
        PaperCase{"NoMappingAsksPageFormat", 0, "A3", nullptr, "US Letter", "Letter", 0},
        PaperCase{"MediaNameNotAStringAsksPageFormat", 2, "#", nullptr, "A3", "A3", 0},
        PaperCase{"PpdPaperNamePreferred", 0, nullptr, "A3", "US Letter", "A3", 0},
        PaperCase{"TranslationBeforeKeyword", 0, nullptr, "Ledger", nullptr, "Tabloid", 0},
        PaperCase{"LaterOfTwoTranslations", 0, nullptr, "Wide", nullptr, "SRA3Long", 0},
        PaperCase{"KeywordWhenNoTranslationMatches", 0, nullptr, "Letter", nullptr, "Letter", 0},
        PaperCase{"UnknownPaperTakesDefault", 0, nullptr, "Foolscap", nullptr, "A4", 0},
        PaperCase{"NoNameTakesDefault", 1, "A3", nullptr, nullptr, "A4", kPDEErrNoPaper},
        // The preferred key decides even when its value is no name.
        PaperCase{"PreferredKeyNotAString", 0, nullptr, "#", "A3", "A4", kPDEErrNoPaper}),
    [](const auto& info) { return std::string(info.param.name); });

class PaperSettingsTest : public LeakCheckedTest {};

TEST_F(PaperSettingsTest, WithoutPageSizeThereIsNoPaperToFind) {
    TempDir dir;
    std::string ppd = readFile(FixturePPD("paper_rules.ppd"));
    const size_t from = ppd.find("*OpenUI *PageSize");
    const std::string close = "*CloseUI: *PageSize\n";
    // The length runs from the opening line to the end of the closing one. With the block at 100
    // and the closing line, 20 characters long, at 250, it is 250 + 20 - 100 = 170.
    ppd.erase(from, ppd.find(close) + close.size() - from);
    // Erases from the first paper rule to the end of the text, so whatever the fixture holds
    // behind that rule goes as well.
    ppd.erase(ppd.find("*UIConstraints: *PageSize"));
    PrintSession session(dir.write("nopaper.ppd", ppd));
    {
        OpenPPD opened(session);
        EXPECT_EQ(opened.status(), 0) << PXPPDGetLastError();
        SInt16 mainIndex = -1;
        SInt16 option = -1;
        // A PPD without page sizes is no error: the status is 0 and both indexes are set to 0.
        EXPECT_EQ(Common_GetCurrentPaperIndex(nullptr, opened.get(), session.session(), &mainIndex,
                                              &option),
                  0);
        EXPECT_EQ(mainIndex, 0);
        EXPECT_EQ(option, 0);
    }
}

TEST_F(PaperSettingsTest, RecordsThePaperAndMarksWhatItForbids) {
    PrintSession session(FixturePPD("paper_rules.ppd"));
    session.setString(session.paperInfo(), kPMPaperNameKey, "A3");
    // The order fixes the row numbers used below: 0 is Staple, 1 is Offset, 2 is Punch.
    PpdPane pane(
        session,
        {{"Staple", 3, 314, 313, 1}, {"Offset", 4, 301, 301, 1}, {"Punch", 3, 316, 315, 1}});
    ASSERT_NE(pane.ctx.block.constraints, nullptr);
    const SInt16 a3 = OptionIndexOf(session, "PageSize", "A3");
    const SInt16 letter = OptionIndexOf(session, "PageSize", "Letter");
    const std::vector<UInt8> none = {0, 0, 0, 0};
    // Copies the first four states whatever the row's option count, so a mark set outside the
    // expected position shows up too.
    auto states = [&](SInt32 row) {
        const PDECTRLTBL& r = pane.row(row);
        return std::vector<UInt8>(r.optionState, r.optionState + 4);
    };
    {
        OpenPPD opened(session);
        EXPECT_EQ(opened.status(), 0) << PXPPDGetLastError();
        MyContextBlock* ctx = pane.ctx.get();
        // True reports that the paper differs from the one recorded in the page-size row; nothing
        // has been recorded yet.
        EXPECT_TRUE(_MyUpdatePaperSettings(ctx, opened.get(), session.session()));
        EXPECT_EQ(ctx->otherCtrlTable[kPDEPageSizeRow].curOption, a3);
        EXPECT_NE(ctx->otherCtrlTable[kPDEPageSizeRow].mainIndex, 0);
        EXPECT_EQ(states(0), (std::vector<UInt8>{0, 0, 1, 0})) << "A3 forbids two staples";
        EXPECT_EQ(states(1), none) << "a rule on the whole keyword marks no option";
        EXPECT_EQ(states(2), none);

        // The same paper again: no change, the same marks.
        pane.row(0).optionState[2] = 0;
        // The mark was wiped by hand just before, so its return shows that the rules are applied
        // even when the result is false.
        EXPECT_FALSE(_MyUpdatePaperSettings(ctx, opened.get(), session.session()));
        EXPECT_EQ(states(0), (std::vector<UInt8>{0, 0, 1, 0}));

        // Another paper: a change; marks are added, never cleared here.
        session.setString(session.paperInfo(), kPMPaperNameKey, "US Letter");
        EXPECT_TRUE(_MyUpdatePaperSettings(ctx, opened.get(), session.session()));
        EXPECT_EQ(ctx->otherCtrlTable[kPDEPageSizeRow].curOption, letter);
        EXPECT_EQ(states(2), (std::vector<UInt8>{0, 0, 1, 0})) << "Letter forbids four holes";
        // A3's mark on two staples outlives the change to Letter, so a caller that wants only the
        // current paper's marks must reset the states first.
        EXPECT_EQ(states(0), (std::vector<UInt8>{0, 0, 1, 0}));

        // Without a constraint list the paper is still recorded.
        std::free(ctx->constraints);
        // The list has just been freed, and the next call would otherwise read it through the old
        // pointer.
        ctx->constraints = nullptr;
        pane.row(0).optionState[2] = 0;
        session.setString(session.paperInfo(), kPMPaperNameKey, "A3");
        EXPECT_TRUE(_MyUpdatePaperSettings(ctx, opened.get(), session.session()));
        EXPECT_EQ(ctx->otherCtrlTable[kPDEPageSizeRow].curOption, a3);
        // The mark cleared above stays away although A3 is back, since there are no rules to set
        // it from.
        EXPECT_EQ(states(0), none);
    }
}

// A sync looks at the rules of the paper in effect, however many others the
// PPD has: those of other papers and those between other keywords.
TEST_F(PaperSettingsTest, LooksOnlyAtTheRulesOfThePaperInEffect) {
    TempDir dir;
    std::string ppd = readFile(FixturePPD("paper_rules.ppd"));
    constexpr int kOthers = 400;
    // Adds 800 rules: 400 identical ones for Letter, and 400 between Staple and Punch that involve
    // no paper.
    for (int i = 0; i < kOthers; i++) {
        ppd += "*UIConstraints: *PageSize Letter *Staple One\n";
        ppd += "*UIConstraints: *Staple One *Punch TwoHole\n";
    }
    PrintSession session(dir.write("many_rules.ppd", ppd));
    session.setString(session.paperInfo(), kPMPaperNameKey, "A3");
    // Punch is row 1 here, not row 2 as in the test before.
    PpdPane pane(session, {{"Staple", 3, 314, 313, 1}, {"Punch", 3, 316, 315, 1}});
    ASSERT_NE(pane.ctx.block.constraints, nullptr);
    // Makes sure the added rules reached the context's copy; otherwise the low counts below would
    // prove nothing.
    ASSERT_GE(pane.ctx.block.constraints->count, 2 * kOthers);
    auto states = [&](SInt32 row) {
        const PDECTRLTBL& r = pane.row(row);
        return std::vector<UInt8>(r.optionState, r.optionState + 4);
    };
    {
        OpenPPD opened(session);
        EXPECT_EQ(opened.status(), 0) << PXPPDGetLastError();
        MyContextBlock* ctx = pane.ctx.get();
        EXPECT_TRUE(_MyUpdatePaperSettings(ctx, opened.get(), session.session()));
        EXPECT_EQ(Common_PaperRulesLookedAt(ctx), 1) << "A3 has one rule on an option";
        EXPECT_EQ(states(0), (std::vector<UInt8>{0, 0, 1, 0}));
        EXPECT_EQ(states(1), (std::vector<UInt8>{0, 0, 0, 0}));

        session.setString(session.paperInfo(), kPMPaperNameKey, "US Letter");
        EXPECT_TRUE(_MyUpdatePaperSettings(ctx, opened.get(), session.session()));
        // The counter adds up over calls: 1 from the A3 pass, 1 for Letter's own rule on four
        // holes and 400 for the added Letter rules, 402 in all. Identical rules count separately,
        // and the 400 without a paper add nothing.
        EXPECT_EQ(Common_PaperRulesLookedAt(ctx), 1 + 1 + kOthers);
        // Position 1 is new from Letter; position 2 is left over from A3.
        EXPECT_EQ(states(0), (std::vector<UInt8>{0, 1, 1, 0})) << "Letter forbids one staple";
        // Two holes, at position 1, stay unmarked: the added rules between Staple and Punch play
        // no part in this pass.
        EXPECT_EQ(states(1), (std::vector<UInt8>{0, 0, 1, 0})) << "and four holes";
    }
}

} // namespace
