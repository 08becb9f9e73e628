// Strings: encodings at the edges, Pascal strings, comparison, mutation, format.
#include "cf_refs.h"
#include "leak_check.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using test_support::LeakCheckedTest;
using test_support::makeUTF8;
using test_support::Owned;
using test_support::utf8Of;

class StringTest : public LeakCheckedTest {};

// The byte count passed on comes from the size of `bytes`. A row with a zero inside its literal
// would be cut there, because the string is built from a plain char pointer.
struct DecodeCase {
    const char* what;
    std::string bytes;
    CFStringEncoding encoding;
    const char* utf8; // nullptr: the bytes must be refused
};

TEST_F(StringTest, BytesAreDecodedOrRefusedByEncoding) {
    // Some literals are split because a hex escape takes in every hex digit that follows it:
    // "\x9F" directly before "e", or "\xAC" directly before "1", would be read as one longer
    // escape. Keep the break when changing these rows.
    const DecodeCase cases[] = {
        {"ASCII text", "Tray", kCFStringEncodingASCII, "Tray"},
        {"ASCII high byte", "Tr\x80y", kCFStringEncodingASCII, nullptr},
        {"Mac OS Roman bullet", "\xA5", kCFStringEncodingMacRoman, "\xE2\x80\xA2"},
        {"Mac OS Roman A-umlaut", "\x80", kCFStringEncodingMacRoman, "\xC3\x84"},
        {"Mac OS Roman euro", "\xDB", kCFStringEncodingMacRoman, "\xE2\x82\xAC"},
        {"Mac OS Roman private-use character", "\xF0", kCFStringEncodingMacRoman, "\xEF\xA3\xBF"},
        {"Latin 1 e-acute", "\xE9", kCFStringEncodingISOLatin1, "\xC3\xA9"},
        {"Windows Latin 1 euro", "\x80", kCFStringEncodingWindowsLatin1, "\xE2\x82\xAC"},
        {"Windows Latin 1 unassigned", "\x81", kCFStringEncodingWindowsLatin1, nullptr},
        {"UTF-8 text",
         "Gr\xC3\xB6\xC3\x9F"
         "e",
         kCFStringEncodingUTF8,
         "Gr\xC3\xB6\xC3\x9F"
         "e"},
        {"UTF-8 cut short", "ab\xC3", kCFStringEncodingUTF8, nullptr},
        {"UTF-8 overlong slash", "\xC0\xAF", kCFStringEncodingUTF8, nullptr},
        {"UTF-8 surrogate", "\xED\xA0\x80", kCFStringEncodingUTF8, nullptr},
        {"UTF-8 beyond U+10FFFF", "\xF4\x90\x80\x80", kCFStringEncodingUTF8, nullptr},
        {"UTF-8 stray continuation", "\x80", kCFStringEncodingUTF8, nullptr},
        // ASCII is taken eight bytes at a time: a bad byte at the end of, or
        // just after, such a run, and a sequence that straddles two.
        {"UTF-8 bad last byte of a run", "1234567\xFF", kCFStringEncodingUTF8, nullptr},
        {"UTF-8 bad byte after a run", "12345678\x80", kCFStringEncodingUTF8, nullptr},
        {"UTF-8 cut short after runs", "1234567812345678\xE2\x82", kCFStringEncodingUTF8, nullptr},
        {"UTF-8 sequence across runs",
         "1234567\xE2\x82\xAC"
         "12345678",
         kCFStringEncodingUTF8,
         "1234567\xE2\x82\xAC"
         "12345678"},
        {"unknown encoding", "abc", 0x7777, nullptr},
    };
    for (const DecodeCase& c : cases) {
        // The last argument, false, says the bytes are not an external representation, so no byte
        // order mark is expected in them.
        Owned<CFStringRef> str(
            CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(c.bytes.data()),
                                    static_cast<CFIndex>(c.bytes.size()), c.encoding, false));
        if (!c.utf8) {
            EXPECT_FALSE(str) << c.what;
        } else {
            // A missing string ends the whole test here, so later rows do not run; a refused row
            // that decodes by mistake only records a failure and goes on.
            ASSERT_TRUE(str) << c.what;
            EXPECT_EQ(utf8Of(str.get()), c.utf8) << c.what;
        }
    }
}

TEST_F(StringTest, EveryMacRomanByteMapsAndComesBack) {
    EXPECT_EQ(CFStringGetSystemEncoding(), kCFStringEncodingMacRoman);
    unsigned char all[256];
    // Byte 0 is the Pascal length, so the text is the 255 byte values from 1 to 255; zero is not
    // tried as a character.
    all[0] = 255;
    for (int i = 1; i < 256; ++i)
        all[i] = static_cast<unsigned char>(i);
    Owned<CFStringRef> str(CFStringCreateWithPascalString(nullptr, all, kCFStringEncodingMacRoman));
    ASSERT_TRUE(str);
    // 255 bytes must give 255 UTF-16 units, so no byte may map to a surrogate pair or to several
    // characters.
    EXPECT_EQ(CFStringGetLength(str.get()), 255);
    Str255 back;
    ASSERT_TRUE(CFStringGetPascalString(str.get(), back, sizeof back, kCFStringEncodingMacRoman));
    // Had two bytes decoded to the same character, encoding could give back only one of them and
    // the other would differ here. The 256 bytes compared include the length byte.
    EXPECT_EQ(0, std::memcmp(all, back, 256)) << "the Mac OS Roman table is not one to one";
}

TEST_F(StringTest, PascalStringsNeverReadPastTheirLength) {
    // Exactly 1 + length bytes on the heap, so a read past them is caught.
    for (int length : {0, 1, 255}) {
        // Length 0 gives a one-byte buffer holding nothing but the length, and 255 is the largest
        // value that byte can carry.
        auto buffer = std::make_unique<unsigned char[]>(static_cast<size_t>(length) + 1);
        buffer[0] = static_cast<unsigned char>(length);
        std::memset(buffer.get() + 1, 'k', static_cast<size_t>(length));
        Owned<CFStringRef> str(
            CFStringCreateWithPascalString(nullptr, buffer.get(), kCFStringEncodingASCII));
        ASSERT_TRUE(str);
        EXPECT_EQ(CFStringGetLength(str.get()), length);
        Str255 back;
        ASSERT_TRUE(CFStringGetPascalString(str.get(), back, sizeof back, kCFStringEncodingASCII));
        EXPECT_EQ(0, std::memcmp(buffer.get(), back, static_cast<size_t>(length) + 1));
    }
}

TEST_F(StringTest, PascalStringThatDoesNotFitFailsWithLengthZero) {
    Owned<CFStringRef> long256(makeUTF8(std::string(256, 'x').c_str()));
    Owned<CFStringRef> euro(makeUTF8("\xE2\x82\xAC"));
    Owned<CFStringRef> shortText(makeUTF8("ten chars!"));
    // The rows borrow the strings from the owners above, which must outlive this array.
    struct Case {
        const char* what;
        CFStringRef str;
        CFIndex bufferSize;
        CFStringEncoding encoding;
    } cases[] = {
        {"256 characters", long256.get(), 256, kCFStringEncodingMacRoman},
        {"buffer too small", shortText.get(), 10, kCFStringEncodingASCII},
        {"euro in ASCII", euro.get(), 256, kCFStringEncodingASCII},
        {"euro in Latin 1", euro.get(), 256, kCFStringEncodingISOLatin1},
    };
    for (const Case& c : cases) {
        Str255 buffer;
        // The 99 is a marker: finding 0 afterwards proves that the failing call wrote the length
        // byte itself.
        buffer[0] = 99;
        EXPECT_FALSE(CFStringGetPascalString(c.str, buffer, c.bufferSize, c.encoding)) << c.what;
        EXPECT_EQ(buffer[0], 0) << c.what;
    }
    Str255 buffer;
    // Ten characters and the length byte need 11 bytes, so 11 succeeds where the row above with 10
    // fails.
    EXPECT_TRUE(CFStringGetPascalString(shortText.get(), buffer, 11, kCFStringEncodingASCII));
    // The euro has a Mac OS Roman code, 0xDB, which shows that the two refusals above come from
    // the encoding and not from the string.
    EXPECT_TRUE(CFStringGetPascalString(euro.get(), buffer, 256, kCFStringEncodingMacRoman));
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[1], 0xDB);
}

TEST_F(StringTest, CStringsRoundTripAndRefuseWhatDoesNotFit) {
    Owned<CFStringRef> str(makeUTF8("caf\xC3\xA9"));
    char buffer[8];
    ASSERT_TRUE(CFStringGetCString(str.get(), buffer, sizeof buffer, kCFStringEncodingMacRoman));
    EXPECT_STREQ(buffer, "caf\x8E");
    // In UTF-8 the text takes 5 bytes, since the e-acute needs two, and the terminator makes 6: a
    // buffer of 5 is one short. In Mac OS Roman it took 4 and the terminator.
    EXPECT_FALSE(CFStringGetCString(str.get(), buffer, 5, kCFStringEncodingUTF8));
    // The buffer still held the text of the earlier call, so an empty string here means that the
    // failing call cleared it.
    EXPECT_STREQ(buffer, "");
    // There is room enough this time; the e-acute has no ASCII code.
    EXPECT_FALSE(CFStringGetCString(str.get(), buffer, sizeof buffer, kCFStringEncodingASCII));
}

TEST_F(StringTest, LengthCountsUTF16Units) {
    // The units are 1 for the a, 1 for the euro and 2 for the clef, which lies beyond U+FFFF and
    // takes a surrogate pair. Counting characters would give 3, and counting UTF-8 bytes 8.
    Owned<CFStringRef> str(makeUTF8("a\xE2\x82\xAC\xF0\x9D\x84\x9E")); // a, euro, G clef
    EXPECT_EQ(CFStringGetLength(str.get()), 4);
}

// Without flags the order follows the code values: S (0x53) comes before s (0x73), and U+00C4
// before U+00E4. When one string is the start of the other, the shorter comes first.
TEST_F(StringTest, ComparisonIsExactUnlessAskedToIgnoreCase) {
    struct Case {
        const char* a;
        const char* b;
        CFStringCompareFlags flags;
        CFComparisonResult expected;
    } cases[] = {
        {"Staple", "Staple", 0, kCFCompareEqualTo},
        {"Staple", "staple", 0, kCFCompareLessThan},
        {"Staple", "staple", kCFCompareCaseInsensitive, kCFCompareEqualTo},
        {"Staples", "staple", kCFCompareCaseInsensitive, kCFCompareGreaterThan},
        {"\xC3\x84rger", "\xC3\xA4rger", 0, kCFCompareLessThan}, // Ä vs ä
        {"\xC3\x84rger", "\xC3\xA4rger", kCFCompareCaseInsensitive, kCFCompareEqualTo},
        {"abc", "abd", kCFCompareCaseInsensitive, kCFCompareLessThan},
        {"", "a", 0, kCFCompareLessThan},
    };
    for (const auto& c : cases) {
        Owned<CFStringRef> a(makeUTF8(c.a)), b(makeUTF8(c.b));
        EXPECT_EQ(CFStringCompare(a.get(), b.get(), c.flags), c.expected) << c.a << " vs " << c.b;
        // The results are -1, 0 and 1, so swapping the operands must negate the expected value.
        EXPECT_EQ(CFStringCompare(b.get(), a.get(), c.flags), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST_F(StringTest, MutableStringsGrowAndImmutableOnesDoNot) {
    // A maximum length of 0 means no limit, so the appends below may grow the string beyond its
    // first four characters.
    Owned<CFMutableStringRef> str(CFStringCreateMutableCopy(nullptr, 0, CFSTR("Tray")));
    CFStringAppend(str.get(), CFSTR(" 1"));
    CFStringAppendCString(str.get(), " \x8E", kCFStringEncodingMacRoman);
    EXPECT_EQ(utf8Of(str.get()), "Tray 1 \xC3\xA9");

    // A copy of a mutable string does not follow later changes.
    Owned<CFStringRef> copy(CFStringCreateCopy(nullptr, str.get()));
    CFStringAppend(str.get(), CFSTR("!"));
    EXPECT_EQ(utf8Of(copy.get()), "Tray 1 \xC3\xA9");

    // The cast only satisfies the compiler. The append must leave the constant as it was, without
    // crashing.
    CFStringAppend(const_cast<CFMutableStringRef>(CFSTR("constant")), CFSTR("?"));
    EXPECT_EQ(utf8Of(CFSTR("constant")), "constant");
}

TEST_F(StringTest, FormatHandlesObjectsAndPrintfConversions) {
    SInt32 two = 2;
    Owned<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberSInt32Type, &two));
    // 12.25 is exact in binary, so one decimal is a tie that rounds to the even digit, 12.2; the
    // width of 5 then adds a space, hence the two spaces after the comma. 123456789012 does not
    // fit in 32 bits, so reading %ld as an int would show. %% takes no argument, and a mistake
    // there would shift the ones after it.
    Owned<CFStringRef> str(CFStringCreateWithFormat(
        nullptr, nullptr, CFSTR("%@: %@ of %d, %s, %5.1f%%, %ld, %x, %@"), CFSTR("Staple"),
        number.get(), 4, "left", 12.25, 123456789012L, 255u, kCFBooleanTrue));
    EXPECT_EQ(utf8Of(str.get()), "Staple: 2 of 4, left,  12.2%, 123456789012, ff, true");
}

} // namespace
