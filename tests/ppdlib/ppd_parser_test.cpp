// The C calls on a fixture PPD that uses groups, subgroups, every UI type,
// *JCLOpenUI, *Include, hex translations, multi-line values and constraints.
#include "ppd_lexer.h"
#include "ppd_test_support.h"

#include <cstdlib>
#include <cstring>

using namespace ppdtest;

namespace {

// Opens fixture.ppd afresh for each test and closes it afterwards. The helpers turn keyword names
// into the indexes the C calls take, so the tests compare names and never depend on the actual
// numbers.
class FixturePpd : public PpdTest {
  protected:
    // A failed ASSERT here makes the test framework skip the test body, so the tests can use ppd_
    // without checking it.
    void SetUp() override {
        PpdTest::SetUp();
        ASSERT_EQ(PXPPDOpenCompiledPPDFile(fixture("fixture.ppd").c_str(), &ppd_), noErr)
            << PXPPDGetLastError();
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, and then ppd_ may still be null.
        if (ppd_) ppdCloseCompiledPPDFromTicket(ppd_, nullptr);
        PpdTest::TearDown();
    }
    // Gives 0 for a keyword the PPD does not have.
    SInt16 main(const char* k) { return ppdGetMainIndex(ppd_, pstr(k)); }
    std::string optionString(SInt16 option) {
        Str255 s{};
        EXPECT_TRUE(ppdGetOptionString(ppd_, option, s));
        return pascalToString(s);
    }
    // Option keywords of a UI keyword in PPD order.
    std::vector<std::string> options(const char* k) {
        std::vector<std::string> out;
        SInt16 m = main(k);
        // Positions among a keyword's options count from 0; the optionIndex found there is a
        // different number, the one the other calls want.
        for (SInt16 i = 0; i < ppdCountUIOptions(ppd_, m); ++i) {
            PPDOptionRecord rec{};
            EXPECT_TRUE(ppdGetIndUIOption(ppd_, m, i, &rec));
            out.push_back(optionString(rec.optionIndex));
        }
        return out;
    }
    // Looks an option up by name among those of one UI keyword and gives its index, or 0 when it
    // is not there. A misspelt name also gives 0, which is the value for "no option" in rules and
    // statements, so check the spelling when an expectation involves 0.
    SInt16 option(const char* k, const char* o) {
        SInt16 m = main(k);
        for (SInt16 i = 0; i < ppdCountUIOptions(ppd_, m); ++i) {
            PPDOptionRecord rec{};
            ppdGetIndUIOption(ppd_, m, i, &rec);
            if (optionString(rec.optionIndex) == o) return rec.optionIndex;
        }
        return 0;
    }
    std::string alias(const char* k, const char* o) {
        Str255 s{};
        // The empty message parts name the keyword and option, since the helper is called from
        // many lines.
        EXPECT_TRUE(ppdGetOptionAlias(ppd_, main(k), option(k, o), s)) << k << " " << o;
        return pascalToString(s);
    }
    PPDContextViel* ppd_ = nullptr;
};

TEST_F(FixturePpd, MainKeywordsRoundTripThroughTheirIndexes) {
    for (const char* k :
         {"PPD-Adobe", "Manufacturer", "ModelName", "OpenUI", "PageSize", "Staple", "ImageableArea",
          "JCLHold", "Duplex", "DefaultPageSize", "UIConstraints"}) {
        // From name to index and back to the same name. Besides UI keywords the list has plain
        // ones, a *Default keyword and statements such as OpenUI and UIConstraints, which are
        // numbered as well.
        SInt16 m = main(k);
        ASSERT_GT(m, 0) << k;
        Str255 s{};
        ASSERT_TRUE(ppdGetMainString(ppd_, m, s));
        EXPECT_EQ(pascalToString(s), k);
    }
    EXPECT_EQ(main("Missing"), 0);
    EXPECT_EQ(main("pagesize"), 0) << "keywords are compared exactly";
    EXPECT_EQ(main("*PageSize"), 0) << "main keywords never carry the asterisk";
    Str255 s{};
    // Both ends outside the valid range: 0 stands for no keyword, and 32767 is the largest SInt16,
    // far past the keywords of this fixture.
    EXPECT_FALSE(ppdGetMainString(ppd_, 0, s));
    EXPECT_FALSE(ppdGetMainString(ppd_, 32767, s));
}

TEST_F(FixturePpd, OptionsComeInPpdOrderWithTheirTranslations) {
    EXPECT_EQ(options("PageSize"), (std::vector<std::string>{"A4", "Letter", "Tabloid"}));
    EXPECT_EQ(options("Staple"), (std::vector<std::string>{"Off", "TopLeft", "Dual"}));
    EXPECT_EQ(options("Duplex"),
              (std::vector<std::string>{"None", "DuplexNoTumble", "DuplexTumble"}))
        << "options of an included file belong to the keyword";
    EXPECT_EQ(alias("PageSize", "Letter"), "US Letter");
    EXPECT_EQ(alias("Staple", "Dual"), "Dual") << "an option without translation shows its keyword";
    // WindowsANSI bytes given as hex substrings, stored as UTF-8.
    EXPECT_EQ(alias("Punch", "2Hole"), "2 Holes \xE2\x80\x93 Left");
    EXPECT_EQ(alias("Punch", "3Hole"), "3 Holes \xE2\x80\x9CUS\xE2\x80\x9D");
    // The literal is split because a hex escape takes in every hex digit that follows: \x97 and 17
    // written together would be one oversized escape.
    EXPECT_EQ(alias("PageSize", "Tabloid"), "11\xC3\x97"
                                            "17 in");
    // One option-keyword namespace: "None" of Finisher and of Punch is one index.
    EXPECT_EQ(option("Finisher", "None"), option("Punch", "None"));
    EXPECT_EQ(ppdCountUIOptions(ppd_, main("Manufacturer")), 0);
    PPDOptionRecord rec{};
    // PageSize has three options at positions 0 to 2, so 3 is the first position past the end and
    // -1 the first before it.
    EXPECT_FALSE(ppdGetIndUIOption(ppd_, main("PageSize"), 3, &rec));
    EXPECT_FALSE(ppdGetIndUIOption(ppd_, main("PageSize"), -1, &rec));
}

TEST_F(FixturePpd, UIHeadersGiveDefaultTypeAndJCL) {
    struct Case {
        const char* keyword;
        const char* defaultOption;
        UInt8 uiType;
        UInt8 isJCL;
        SInt16 count;
    } cases[] = {
        {"PageSize", "A4", kPPDUIPickOne, 0, 3},
        {"Duplexer", "False", kPPDUIBoolean, 0, 2},
        {"Punch", "None", kPPDUIPickMany, 0, 3},
        {"JCLHold", "Off", kPPDUIPickOne, 1, 2},
    };
    for (const auto& c : cases) {
        PPDUIHeader h{};
        ASSERT_EQ(ppdGetUIHeader(ppd_, main(c.keyword), &h), noErr) << c.keyword;
        // The header holds the default as an option index, not as text, so it can be compared with
        // what option() finds by name.
        EXPECT_EQ(h.defaultOption, option(c.keyword, c.defaultOption)) << c.keyword;
        EXPECT_EQ(h.uiType, c.uiType) << c.keyword;
        EXPECT_EQ(h.isJCL, c.isJCL) << c.keyword;
        EXPECT_EQ(h.optionCount, c.count) << c.keyword;
    }
    PPDUIHeader h;
    // Filled with a byte other than zero, so that the comparison below shows the failing call
    // cleared the whole header and did not leave the caller's bytes in it.
    std::memset(&h, 0x5A, sizeof h);
    EXPECT_EQ(ppdGetUIHeader(ppd_, 0, &h), paramErr);
    PPDUIHeader zero{};
    EXPECT_EQ(std::memcmp(&h, &zero, sizeof h), 0) << "an unknown keyword gives an all-zero header";
}

TEST_F(FixturePpd, InvocationStringsGiveValuesCutToTheBuffer) {
    Str255 buf{};
    // Option 0 asks for the value of a statement written without an option.
    ASSERT_EQ(ppdGetInvocationString(ppd_, main("Manufacturer"), 0, buf, 256), noErr);
    EXPECT_EQ(pascalToString(buf), "TORVAND");
    ASSERT_EQ(ppdGetInvocationString(ppd_, main("ModelName"), 0, buf, 256), noErr);
    EXPECT_EQ(pascalToString(buf), "TORVAND quellix PRESS R4400");
    ASSERT_EQ(ppdGetInvocationString(ppd_, main("DefaultColorSpace"), 0, buf, 256), noErr);
    EXPECT_EQ(pascalToString(buf), "CMYK") << "symbol values lose their ^";
    ASSERT_EQ(ppdGetInvocationString(ppd_, main("Punch"), option("Punch", "2Hole"), buf, 256),
              noErr);
    EXPECT_EQ(pascalToString(buf), "\n  << /Punch 2 >> setpagedevice\n") << "a value over lines";
    SInt16 a4 = option("PageSize", "A4");
    ASSERT_EQ(ppdGetInvocationString(ppd_, main("ImageableArea"), a4, buf, 256), noErr)
        << "options of non-UI keywords are found too";
    EXPECT_EQ(pascalToString(buf), "12 12 583 830");
    // Eight bytes hold the length byte and seven characters, so of "TORVAND quellix PRESS R4400"
    // just "TORVAND" fits. Cutting is not an error: the status stays noErr, and the caller is not
    // told by it that text is lost.
    unsigned char small[8];
    ASSERT_EQ(ppdGetInvocationString(ppd_, main("ModelName"), 0, small, sizeof small), noErr);
    EXPECT_EQ(pascalToString(small), "TORVAND");
    // The PageSize values belong to its options, so asking without one finds nothing and must be
    // an error, not an empty string.
    EXPECT_NE(ppdGetInvocationString(ppd_, main("PageSize"), 0, buf, 256), noErr);
    EXPECT_NE(ppdGetInvocationString(ppd_, 0, 0, buf, 256), noErr);
}

TEST_F(FixturePpd, ConstraintListKeepsFileOrderWithZeroForMissingOptions) {
    Handle h = getUIConstraintListH(ppd_);
    ASSERT_NE(h, nullptr);
    const auto* list = reinterpret_cast<const UIConstraintList*>(*h);
    // An ASSERT, so that rule(5) below cannot read past the end of the list.
    ASSERT_EQ(list->count, 6);
    // The rules lie one after the other as four SInt16 each: first keyword, its option, second
    // keyword, its option. Rule 2 therefore starts at element 8. `count` is the number of rules,
    // not of elements.
    auto rule = [&](int i) {
        const SInt16* r = list->rules + 4 * i;
        return std::vector<SInt16>{r[0], r[1], r[2], r[3]};
    };
    EXPECT_EQ(rule(0), (std::vector<SInt16>{main("Finisher"), option("Finisher", "None"),
                                            main("Staple"), option("Staple", "TopLeft")}));
    // The rule names no option for Duplex, which is stored as 0 in the fourth place.
    EXPECT_EQ(rule(2), (std::vector<SInt16>{main("Duplexer"), option("Duplexer", "False"),
                                            main("Duplex"), 0}));
    EXPECT_EQ(rule(3), (std::vector<SInt16>{main("Staple"), 0, main("PageSize"),
                                            option("PageSize", "Tabloid")}))
        << "*NonUIConstraints are in the same list";
    // A keyword the file lacks is given an index of its own so the rule stays meaningful.
    SInt16 cutter = main("CutterUnit");
    EXPECT_GT(cutter, 0);
    EXPECT_EQ(rule(5)[2], cutter);
    EXPECT_EQ(ppdCountUIOptions(ppd_, cutter), 0);
}

// Each section's code is there to ask for, AnySetup the last of them; an
// unknown section or a missing keyword or option is the caller's mistake.
TEST_F(FixturePpd, JobCodeIsGivenForEverySectionAndRefusesMissingArguments) {
    const char* keywords[] = {"Staple"};
    // Hides the fixture's options() helper inside this test.
    const char* options[] = {"TopLeft"};
    // Relies on the section constants running without a gap from kPPDCodeJob to kPPDCodeAnySetup.
    for (SInt32 section = kPPDCodeJob; section <= kPPDCodeAnySetup; ++section) {
        char* code = nullptr;
        size_t length = 0;
        EXPECT_EQ(PXPPDCopyJobCode(ppd_, section, 1, keywords, options, &code, &length), noErr)
            << "section " << section << ": " << PXPPDGetLastError();
        ASSERT_NE(code, nullptr) << "section " << section;
        // The length leaves out the terminating NUL.
        EXPECT_EQ(std::strlen(code), length);
        // The feature's code has to appear in these two sections; for the others the test asks for
        // no more than a string that is not null.
        if (section == kPPDCodeAnySetup || section == kPPDCodeJob) {
            EXPECT_NE(std::string(code).find("%%BeginFeature: *Staple TopLeft"), std::string::npos)
                << code;
        }
        // The code is a malloc'd copy that belongs to the caller, a new one for each call.
        std::free(code);
    }
    // The array itself is there but its one element is null, so the call has to look at the
    // elements and not just at the array pointer.
    const char* none[] = {nullptr};
    const struct {
        const char* what;
        SInt32 section;
        const char* const* keywords;
        const char* const* options;
    } refused[] = {
        {"a section past the last", kPPDCodeAnySetup + 1, keywords, options},
        {"a negative section", -1, keywords, options},
        {"a null keyword", kPPDCodeAnySetup, none, options},
        {"a null option", kPPDCodeAnySetup, keywords, none},
    };
    for (const auto& r : refused) {
        char* code = nullptr;
        size_t length = 0;
        // Each row breaks a single argument and keeps the others valid, so the paramErr can be put
        // down to that argument.
        EXPECT_EQ(PXPPDCopyJobCode(ppd_, r.section, 1, r.keywords, r.options, &code, &length),
                  paramErr)
            << r.what;
        EXPECT_EQ(code, nullptr) << r.what;
    }
}

TEST_F(FixturePpd, ContextsAreIndependent) {
    PPDContextViel* second = nullptr;
    ASSERT_EQ(PXPPDOpenCompiledPPDFile(fixture("fixture.ppd").c_str(), &second), noErr);
    EXPECT_NE(second, ppd_);
    EXPECT_EQ(ppdGetMainIndex(second, pstr("Staple")), main("Staple"));
    // Each context has a constraint list of its own, even when both were opened from the same
    // file.
    EXPECT_NE(getUIConstraintListH(second), getUIConstraintListH(ppd_));
    ppdCloseCompiledPPDFromTicket(second, nullptr);
    EXPECT_EQ(main("Staple") > 0, true) << "closing one context leaves the other usable";
}

// Built on PpdTest directly, since no fixture needs to be open. Lookups with a null context give
// their "nothing" value (null, 0 or false), while closing one reports paramErr.
TEST_F(PpdTest, NullContextsAndPpdsWithoutConstraintsAreHandled) {
    EXPECT_EQ(getUIConstraintListH(nullptr), nullptr);
    EXPECT_EQ(ppdGetMainIndex(nullptr, pstr("PageSize")), 0);
    EXPECT_EQ(ppdCountUIOptions(nullptr, 1), 0);
    Str255 s{};
    EXPECT_FALSE(ppdGetOptionString(nullptr, 1, s));
    EXPECT_EQ(ppdCloseCompiledPPDFromTicket(nullptr, nullptr), paramErr);

    std::string p = write("plain.ppd", "*PPD-Adobe: \"4.3\"\n*OpenUI *A: PickOne\n*DefaultA: X\n"
                                       "*A X: \"\"\n*CloseUI: *A\n");
    PPDContextViel* ppd = nullptr;
    ASSERT_EQ(PXPPDOpenCompiledPPDFile(p.c_str(), &ppd), noErr) << PXPPDGetLastError();
    // A PPD without rules gives a null handle and not a list with count 0, so callers must test
    // the handle before they read the count.
    EXPECT_EQ(getUIConstraintListH(ppd), nullptr);
    PPDUIHeader h{};
    EXPECT_EQ(ppdGetUIHeader(ppd, ppdGetMainIndex(ppd, pstr("A")), &h), noErr);
    EXPECT_EQ(h.optionCount, 1);
    ppdCloseCompiledPPDFromTicket(ppd, nullptr);
}

// A repeated statement replaces the earlier text, value or default, but does not move or double
// the option: the list still has two entries in their first order.
TEST_F(PpdTest, StatementsGivenTwiceCountAsGivenLast) {
    PPDContextViel* ppd = nullptr;
    ASSERT_EQ(PXPPDOpenCompiledPPDFile(fixture("given-twice.ppd").c_str(), &ppd), noErr)
        << PXPPDGetLastError();
    const SInt16 tray = ppdGetMainIndex(ppd, pstr("Tray"));
    std::vector<std::string> options;
    std::vector<SInt16> indexes;
    for (SInt16 i = 0; i < ppdCountUIOptions(ppd, tray); ++i) {
        PPDOptionRecord rec{};
        Str255 s{};
        EXPECT_TRUE(ppdGetIndUIOption(ppd, tray, i, &rec));
        EXPECT_TRUE(ppdGetOptionString(ppd, rec.optionIndex, s));
        options.push_back(pascalToString(s));
        indexes.push_back(rec.optionIndex);
    }
    // Also guards indexes[0] and indexes[1], which are used below.
    ASSERT_EQ(options, (std::vector<std::string>{"Upper", "Lower"}))
        << "the option keeps its place";
    Str255 buf{};
    ASSERT_TRUE(ppdGetOptionAlias(ppd, tray, indexes[0], buf));
    EXPECT_EQ(pascalToString(buf), "Upper Tray");
    ASSERT_EQ(ppdGetInvocationString(ppd, tray, indexes[0], buf, 256), noErr);
    EXPECT_EQ(pascalToString(buf), "(upper)");
    PPDUIHeader header{};
    ASSERT_EQ(ppdGetUIHeader(ppd, tray, &header), noErr);
    EXPECT_EQ(header.defaultOption, indexes[1]) << "the later *DefaultTray: Lower";
    // The same holds for a statement without an option.
    ASSERT_EQ(ppdGetInvocationString(ppd, ppdGetMainIndex(ppd, pstr("ModelName")), 0, buf, 256),
              noErr);
    EXPECT_EQ(pascalToString(buf), "Fixture Press");
    ppdCloseCompiledPPDFromTicket(ppd, nullptr);
}

// A *Default statement may come before the keyword it names, which it then
// numbers; wherever that falls among the keywords before it (the tables of
// keywords are sized from the count of statements, and grow when they are
// full), the default is the one given.
TEST_F(PpdTest, ADefaultBeforeItsKeywordIsKeptWhateverComesBefore) {
    // Each extra *Pad statement moves *DefaultA one place further down the keyword table, so over
    // the 161 rounds it falls just before, on and just after the points where the table is full.
    for (int padding = 0; padding <= 160; ++padding) {
        SCOPED_TRACE(padding);
        std::string text = "*PPD-Adobe: \"4.3\"\n";
        for (int i = 0; i < padding; ++i)
            text += "*Pad" + std::to_string(i) + ": \"x\"\n";
        // Y is the second option on purpose: if the default were lost and the first option taken
        // instead, the test would see X and fail.
        text += "*DefaultA: Y\n*OpenUI *A: PickOne\n*A X: \"\"\n*A Y: \"\"\n*CloseUI: *A\n";
        PPDContextViel* ppd = nullptr;
        // A file name of its own for each round, so no round can be answered from the image of
        // another.
        const std::string file = write("default-first-" + std::to_string(padding) + ".ppd", text);
        ASSERT_EQ(PXPPDOpenCompiledPPDFile(file.c_str(), &ppd), noErr) << PXPPDGetLastError();
        const SInt16 a = ppdGetMainIndex(ppd, pstr("A"));
        PPDOptionRecord y{};
        // Position 1 is Y, because X is declared first.
        ASSERT_TRUE(ppdGetIndUIOption(ppd, a, 1, &y));
        PPDUIHeader header{};
        ASSERT_EQ(ppdGetUIHeader(ppd, a, &header), noErr);
        EXPECT_EQ(header.defaultOption, y.optionIndex);
        ppdCloseCompiledPPDFromTicket(ppd, nullptr);
    }
}

// An *Include names its file by absolute path or relative to the including
// file's folder; a file that two others include is read twice, which is no
// loop.
TEST_F(PpdTest, IncludedFilesAreFoundByAbsolutePathAndMayBeSharedByTwo) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files; // the first is opened
        std::vector<const char*> keywords;
    } cases[] = {
        {"absolute path",
         {{"abs/main.ppd", "*PPD-Adobe: \"4.3\"\n*Include: \"" + path("parts/tray.ppd") + "\"\n"},
          {"parts/tray.ppd", "*TrayPart: \"t\"\n"}},
         {"TrayPart"}},
        {"shared by two",
         {{"diamond/main.ppd", "*PPD-Adobe: \"4.3\"\n*Include: \"a.ppd\"\n*Include: \"b.ppd\"\n"},
          {"diamond/a.ppd", "*APart: \"a\"\n*Include: \"shared/c.ppd\"\n"},
          {"diamond/b.ppd", "*BPart: \"b\"\n*Include: \"shared/c.ppd\"\n"},
          {"diamond/shared/c.ppd", "*CPart: \"c\"\n"}},
         {"APart", "BPart", "CPart"}},
    };
    // In the second case main.ppd includes a.ppd and b.ppd, and both include shared/c.ppd. By the
    // time b.ppd asks for c.ppd the first reading has ended, so a loop check must look at the
    // files still open and not at all files read so far.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every file has to be on disk before the open, as the includes are followed during it.
        for (const auto& [name, text] : c.files)
            write(name, text);
        PPDContextViel* ppd = nullptr;
        ASSERT_EQ(PXPPDOpenCompiledPPDFile(path(c.files[0].first).c_str(), &ppd), noErr)
            << PXPPDGetLastError();
        // Each part defines a keyword found in no other part, so finding them all shows that each
        // file was really read.
        for (const char* keyword : c.keywords)
            EXPECT_GT(ppdGetMainIndex(ppd, pstr(keyword)), 0) << keyword;
        ppdCloseCompiledPPDFromTicket(ppd, nullptr);
    }
}

} // namespace

// Hex digits between angle brackets become the bytes they name, and white space among them is
// skipped: "a<41 42>b<43>c" gives "aABbCc", and a line break inside "<4\n1>" does no harm. A
// malformed substring makes the result false but does not stop the others: in "a<4>b<41>" the
// first stays as written and the second still becomes A.
TEST(HexSubstrings, AreDecodedWhereWellFormedAndKeptAsWrittenWhereNot) {
    struct Case {
        std::string in, out;
        bool ok;
    } cases[] = {
        {"no substring", "no substring", true}, {"<41>", "A", true},
        {"a<41 42>b<43>c", "aABbCc", true},     {"<4\n1>x", "Ax", true},
        {"a<4>b<41>", "a<4>bA", false},   // odd digits: that one stays
        {"a<zz>b<41>", "a<zz>bA", false}, // not hex: likewise
        {"a<41>b<42", "aAb<42", false},   // unclosed: the rest stays
    };
    for (auto& c : cases) {
        // A copy, because the function rewrites its argument in place and the failure message
        // needs the input as it was.
        std::string s = c.in;
        EXPECT_EQ(ppdlib::decodeHexSubstrings(s), c.ok) << c.in;
        // Checked for the false results too: the text is still used then, so what is left in it
        // matters.
        EXPECT_EQ(s, c.out) << c.in;
    }
}
