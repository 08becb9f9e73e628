// Option lists: the popups, the ticket and the constraint rules all read a
// row's list, option indexes and states by the same position.
#include "pde_test_support.h"

#include <string.h>

#include <vector>

namespace {

using pdetest::InfoText;
using pdetest::Str;

// Checks how a PPD keyword's options become the rows of a list, from cleaning a single alias up to
// walking a whole keyword. The first tests need no PPD: they feed Pascal strings to the dash rule
// and hand-made arrays to the pair search. The OptionWalk tests open a fixture PPD first and then
// walk it, look up a single option or copy its constraint rules. Lists and copies they get back
// belong to the test, which releases or frees them.
std::string Pascal(const unsigned char* p) {
    return std::string((const char*)p + 1, p[0]);
}

// A leading dash is what marks an alias; "a-b" stays whole. One character then goes from each end,
// whatever the last one is, so "-abc" gives "ab". If a space follows the dash, two go from each
// end: "- abc -" gives "abc", while "- ab" has only four characters and gives an empty string.
// Aliases shorter than their marks also end up empty.
TEST(DashRule, StripsTheMarksOfDashedAliases) {
    struct Case {
        const char* alias;
        const char* shown;
    } cases[] = {
        {"-abc-", "abc"},
        {"- abc -", "abc"},
        {"-abc", "ab"},
        {"-", ""},
        {"-a", ""},
        {"- a", ""},
        {"- ab", ""},
        {"a-b", "a-b"},
        {"", ""},
        {"--", ""},
        // The marks are characters, not bytes: a UTF-8 translation loses
        // whole characters at its end; one that is not UTF-8 is read a byte
        // a character.
        {"-Caf\xc3\xa9", "Caf"},
        {"-\xc3\xa9t\xc3\xa9-", "\xc3\xa9t\xc3\xa9"},
        {"- Caf\xc3\xa9 \xe2\x80\x94", "Caf\xc3\xa9"},
        {"-\xc3\xa9", ""},
        {"-Caf\xe9", "Caf"},
    };
    for (const Case& c : cases) {
        Str255 alias;
        memset(alias, 0x55, sizeof(alias)); // whatever follows the text must not matter
        c2pstrcpy(alias, c.alias);
        Common_ApplyDashRule(alias);
        EXPECT_EQ(Pascal(alias), c.shown) << '"' << c.alias << '"';
    }
}

// The strings stand in the order the search reads them: keyword, option, shown text. The caller
// owns the array and has to release it.
CFArrayRef MakeInfo(const char* main, const char* option) {
    const void* strings[3] = {Str(main), Str(option), Str("shown")};
    return CFArrayCreate(kCFAllocatorDefault, strings, 3, &kCFTypeArrayCallBacks);
}

TEST(KeyPairsMatch, FirstExactMatchOrMinusOne) {
    {
        CFMutableArrayRef list =
            CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
        EXPECT_EQ(Common_FindPPDKeyPairsMatch(list, Str("Staple"), Str("Left")), -1);
        // The fourth pair repeats the second, so looking up Staple Left has to give 1 and not 3.
        const char* pairs[][2] = {
            {"Staple", "None"}, {"Staple", "Left"}, {"Punch", "Left"}, {"Staple", "Left"}};
        for (auto& pair : pairs) {
            CFArrayRef info = MakeInfo(pair[0], pair[1]);
            CFArrayAppendValue(list, info);
            // The list retained the array when it was appended, so the test's own reference can go
            // at once.
            CFRelease(info);
        }
        // Both strings must match in the same entry and in the same case: Punch and None each
        // occur in the list, but not together, so that pair gives -1.
        struct Case {
            const char* main;
            const char* option;
            SInt32 position;
        } cases[] = {
            {"Staple", "None", 0},  {"Staple", "Left", 1},  {"Punch", "Left", 2},
            {"Staple", "left", -1}, {"staple", "Left", -1}, {"Punch", "None", -1},
        };
        for (const Case& c : cases)
            EXPECT_EQ(Common_FindPPDKeyPairsMatch(list, Str(c.main), Str(c.option)), c.position)
                << c.main << " " << c.option;
        CFRelease(list);
    }
    EXPECT_NOTHING_ALIVE();
}

class OptionWalk : public ::testing::Test {
  protected:
    void Open(const std::string& body) {
        path_ = dir_.write("walk.ppd", pdetest::FixturePPD(body));
        session_ = std::make_unique<test_support::PrintSession>(pdetest::SessionOnA4(path_));
        ppd_ = std::make_unique<test_support::OpenPPD>(*session_);
        ASSERT_EQ(ppd_->status(), 0) << PXPPDGetLastError();
    }
    // The PPD was opened on the session, so it is closed before the session goes. Only then can
    // the check for leftovers pass.
    void TearDown() override {
        ppd_.reset();
        session_.reset();
        EXPECT_NOTHING_ALIVE();
    }
    // Walks keyword into a fresh list; the list is released by the caller.
    CFMutableArrayRef Walk(const char* keyword, OSStatus* status) {
        CFMutableArrayRef list =
            CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
        Str255 key;
        c2pstrcpy(key, keyword);
        // No walk can return -7, so a count that a test finds as expected was written by the call.
        // The cleared indexes let a test see where the walk stopped writing.
        count_ = -7;
        memset(index_, 0, sizeof(index_));
        *status = Common_GetUIListFromPPD(ppd_->get(), key, &list, &count_, index_);
        return list;
    }
    PPDContextViel* ppd() { return ppd_->get(); }

    test_support::TempDir dir_;
    std::string path_;
    std::unique_ptr<test_support::PrintSession> session_;
    std::unique_ptr<test_support::OpenPPD> ppd_;
    SInt16 count_ = 0;
    SInt16 index_[kPDEMaxPositions];
};

TEST_F(OptionWalk, ListsOptionsInPPDOrderWithTheirIndexes) {
    // Two of the translations carry dashes, so the shown texts also prove that the walk applies
    // the dash rule: "-Left Top-" is listed as "Left Top".
    Open(pdetest::PickOne("Staple", "None", {"None/Off", "Left/-Left Top-", "Dual/- Dual -"}));
    OSStatus status = 1;
    CFMutableArrayRef list = Walk("Staple", &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(count_, 3);
    ASSERT_EQ(CFArrayGetCount(list), 3);
    const char* expected[][2] = {{"None", "Off"}, {"Left", "Left Top"}, {"Dual", "Dual"}};
    SInt16 main = ppd_->mainIndex("Staple");
    for (CFIndex k = 0; k < 3; ++k) {
        EXPECT_EQ(InfoText(list, k, 0), "Staple");
        EXPECT_EQ(InfoText(list, k, 1), expected[k][0]);
        EXPECT_EQ(InfoText(list, k, 2), expected[k][1]);
        // The stored index is the library's own option index, not the position k. The library is
        // asked for the option at each position to get the value to compare with.
        PPDOptionRecord option{};
        ASSERT_TRUE(ppdGetIndUIOption(ppd(), main, (SInt16)k, &option));
        EXPECT_EQ(index_[k], option.optionIndex);
        EXPECT_NE(index_[k], 0);
    }
    // Used entries are not zero, so a zero here shows that nothing was written past the third
    // option.
    EXPECT_EQ(index_[3], 0);
    CFRelease(list);
}

TEST_F(OptionWalk, MissingKeywordOrListGivesNothing) {
    Open(pdetest::PickOne("Staple", "None", {"None/Off"}));
    OSStatus status = 1;
    // A keyword the PPD lacks is no error: the status is 0, the count goes from -7 to 0 and the
    // list stays empty.
    CFMutableArrayRef list = Walk("Punch", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count_, 0);
    EXPECT_EQ(CFArrayGetCount(list), 0);
    CFRelease(list);

    // Here the keyword exists but there is no list to fill. The count starts at 5 to show that the
    // call resets it even then.
    CFMutableArrayRef none = nullptr;
    count_ = 5;
    EXPECT_EQ(
        Common_GetUIListFromPPD(ppd(), (ConstStr255Param) "\x06Staple", &none, &count_, index_), 0);
    EXPECT_EQ(count_, 0);
}

// More options than a row has positions: the walk stops at the last one.
TEST_F(OptionWalk, StopsAtTheLastPosition) {
    std::string body = "*OpenUI *MediaType: PickOne\n*DefaultMediaType: M0\n";
    // These are 300 options, M0 to M299, more than a row can hold.
    for (int i = 0; i < 300; ++i)
        body += "*MediaType M" + std::to_string(i) + "/Media " + std::to_string(i) + ": \"\"\n";
    body += "*CloseUI: *MediaType\n";
    Open(body);
    // A heap array of exactly the row's size, so that a write past it shows.
    std::vector<SInt16> indexes(kPDEMaxPositions);
    CFMutableArrayRef list = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    SInt16 count = 0;
    EXPECT_EQ(Common_GetUIListFromPPD(ppd(), (ConstStr255Param) "\x09MediaType", &list, &count,
                                      indexes.data()),
              0);
    EXPECT_EQ(count, kPDEMaxPositions);
    EXPECT_EQ(CFArrayGetCount(list), kPDEMaxPositions);
    // Position 255 still holds M255, so the options that are kept are the first ones, with none
    // skipped.
    EXPECT_EQ(InfoText(list, 255, 1), "M255");
    CFRelease(list);
}

TEST_F(OptionWalk, KeywordInfoTranslationFallsBackToTheSystemEncoding) {
    Open(pdetest::PickOne("Staple", "None", {"None/Off"}));
    SInt16 main = ppd_->mainIndex("Staple");
    PPDOptionRecord option{};
    ASSERT_TRUE(ppdGetIndUIOption(ppd(), main, 0, &option));
    // The length byte is a literal of its own because c, a and f are hex digits: written in one
    // piece, the \x escape would swallow them. The lengths count bytes, so the two-byte é makes 5
    // and the single byte \xE9 makes 4.
    struct Case {
        const char* alias;
        CFStringEncoding readAs;
    } cases[] = {
        {"\x05"
         "caf\xC3\xA9",
         kCFStringEncodingUTF8}, // valid UTF-8
        {"\x04"
         "caf\xE9",
         kCFStringEncodingMacRoman}, // not UTF-8
    };
    for (const Case& c : cases) {
        CFArrayRef info = nullptr;
        ASSERT_EQ(Common_PPDIndexToKeywordInfoArray(ppd(), main, option.optionIndex,
                                                    (ConstStr255Param)c.alias, &info),
                  0);
        ASSERT_NE(info, nullptr);
        // The expected text is built from the same bytes in the encoding the case names, so the
        // comparison shows which encoding was chosen.
        CFStringRef expected = CFStringCreateWithPascalString(kCFAllocatorDefault,
                                                              (ConstStr255Param)c.alias, c.readAs);
        EXPECT_EQ(CFArrayGetCount(info), 3);
        EXPECT_EQ(test_support::utf8Of(CFArrayGetValueAtIndex(info, 0)), "Staple");
        EXPECT_EQ(test_support::utf8Of(CFArrayGetValueAtIndex(info, 1)), "None");
        EXPECT_TRUE(CFEqual(CFArrayGetValueAtIndex(info, 2), expected))
            << test_support::utf8Of(expected);
        CFRelease(expected);
        CFRelease(info);
    }
}

TEST_F(OptionWalk, ConstraintCopyHoldsEveryRule) {
    // The second rule is the first one reversed and the third names no options. All three count as
    // separate rules, which makes the library's count 3.
    Open(pdetest::PickOne("Staple", "None", {"None/Off", "Left/Left"}) +
         pdetest::PickOne("Punch", "None", {"None/Off", "Two/2 holes"}) +
         "*UIConstraints: *Staple Left *Punch Two\n"
         "*UIConstraints: *Punch Two *Staple Left\n"
         "*UIConstraints: *Staple *Punch\n");
    Handle handle = getUIConstraintListH(ppd());
    ASSERT_NE(handle, nullptr);
    // This points into the library's own block, which the test only reads. The copy is a separate
    // allocation that the caller frees.
    const UIConstraintList* library = (const UIConstraintList*)*handle;
    ASSERT_EQ(library->count, 3);
    UIConstraintList* copy = nullptr;
    ASSERT_EQ(Common_GetUIConstraintsFromPPD(ppd(), &copy), 0);
    ASSERT_NE(copy, nullptr);
    // 26 bytes are the two-byte count and three rules of 8 bytes each: 2 + 3 * 8.
    EXPECT_EQ(memcmp(copy, library, 26), 0);
    EXPECT_NE((const void*)copy, (const void*)library);
    free(copy);
}

TEST_F(OptionWalk, NoConstraintListIsReported) {
    Open(pdetest::PickOne("Staple", "None", {"None/Off"}));
    ASSERT_EQ(getUIConstraintListH(ppd()), nullptr);
    // The marker is neither null nor a real block. It shows that a failing call leaves the
    // caller's pointer alone, and it must not be freed.
    UIConstraintList* copy = (UIConstraintList*)0x1;
    EXPECT_EQ(Common_GetUIConstraintsFromPPD(ppd(), &copy), -9530);
    EXPECT_EQ(copy, (UIConstraintList*)0x1);
}

} // namespace
