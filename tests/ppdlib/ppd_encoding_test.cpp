// Translations are turned into UTF-8 from the declared encoding and cut only
// at character boundaries.
#include "ppd_encoding.h"
#include "ppd_test_support.h"

using namespace ppdlib;
using namespace ppdtest;

namespace {

TEST(PpdEncoding, EachDeclaredEncodingMapsItsHighBytes) {
    struct Case {
        const char* declared;
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"ISOLatin1", "\xE9\xA0", "\xC3\xA9\xC2\xA0"},
        {"None", "\xE9", "\xC3\xA9"},
        {"", "\xFC", "\xC3\xBC"},
        {"WindowsANSI", "\x80\x93\x94\xE9", "\xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x9D\xC3\xA9"},
        {"MacStandard", "\x8E\xA5\xD2\xDB", "\xC3\xA9\xE2\x80\xA2\xE2\x80\x9C\xE2\x82\xAC"},
        {"UTF-8", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
        // Invalid UTF-8 in a UTF-8 file is read byte by byte, never passed on.
        {"UTF-8",
         "A\xE9"
         "B\xC3",
         "A\xC3\xA9"
         "B\xC3\x83"},
        // Read through the C library's converters.
        {"JIS83-RKSJ", "\x83\x65\x83\x58\x83\x67", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},
        {"ISOLatin2", "\xB1", "\xC4\x85"},
        // Bytes that are not valid there fall back to ISOLatin1, and leave
        // nothing behind for the next text of the charset.
        {"JIS83-RKSJ", "\x83", "\xC2\x83"},
        {"JIS83-RKSJ", "\x83\x65", "\xE3\x83\x86"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toUTF8(c.bytes, charsetForLanguageEncoding(c.declared)), c.utf8) << c.declared;
    bool known = true;
    charsetForLanguageEncoding("ISOLatin9", &known);
    EXPECT_FALSE(known);
}

TEST(PpdEncoding, CutsKeepWholeCharacters) {
    std::string euros;
    for (int i = 0; i < 100; ++i)
        euros += "\xE2\x82\xAC"; // 3 bytes each
    EXPECT_EQ(cutUTF8(euros, 255).size(), 255u);
    EXPECT_EQ(cutUTF8(euros, 254).size(), 252u);
    EXPECT_EQ(cutUTF8("ab\xC3\xA9", 3), "ab");
    EXPECT_EQ(cutUTF8("short", 255), "short");
}

class LongTranslation : public PpdTest {};

TEST_F(LongTranslation, StoredTranslationsFitALengthPrefixedString) {
    // 130 e-acute in ISOLatin1 become 260 bytes of UTF-8: the cut keeps 127 whole characters.
    std::string file = write("long.ppd", "*PPD-Adobe: \"4.3\"\n*LanguageEncoding: ISOLatin1\n"
                                         "*OpenUI *A/" +
                                             std::string(130, '\xE9') +
                                             ": PickOne\n"
                                             "*A X: \"\"\n*CloseUI: *A\n");
    PPDContextViel* ppd = nullptr;
    ASSERT_EQ(PXPPDOpenCompiledPPDFile(file.c_str(), &ppd), noErr) << PXPPDGetLastError();
    SInt16 a = ppdGetMainIndex(ppd, pstr("A"));
    PPDOptionRecord rec{};
    ASSERT_TRUE(ppdGetIndUIOption(ppd, a, 0, &rec));
    Str255 alias{};
    ASSERT_TRUE(ppdGetOptionAlias(ppd, a, rec.optionIndex, alias));
    EXPECT_EQ(pascalToString(alias), "X");
    ppdCloseCompiledPPDFromTicket(ppd, nullptr);
}

} // namespace
