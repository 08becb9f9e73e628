/*
 * Checks the reported system version, the parsing of version text, and the conversion between
 * length-prefixed and zero-terminated strings. The version is state outside the fixture, so
 * TearDown puts 0x1049 back for the tests that follow.
 */
#include "toolbox_test.h"

#include <cstring>

namespace {

class GestaltTest : public ToolboxTest {
  protected:
    void TearDown() override {
        PXSetSystemVersion(0x1049);
        ToolboxTest::TearDown();
    }
};

TEST_F(GestaltTest, AnswersTheSystemVersionItWasGiven) {
    SInt32 version = 0;
    EXPECT_EQ(Gestalt(gestaltSystemVersion, &version), noErr);
    EXPECT_EQ(version, 0x1049);
    PXSetSystemVersion(0x1039);
    Gestalt(gestaltSystemVersion, &version);
    EXPECT_EQ(version, 0x1039);
    EXPECT_EQ(Gestalt(PLATFORM_FOURCC('r', 'a', 'm', ' '), &version), gestaltUndefSelectorErr);
}

TEST_F(GestaltTest, ParsesDottedVersionsIntoBCD) {
    // The major number takes two digits, minor and patch one each, and those two stop at 9:
    // "10.4.11" gives 0x1049 and "10.12.3" gives 0x1093. A patch too long for an integer is capped
    // the same way, and malformed text gives -1.
    const struct {
        const char* text;
        SInt32 bcd;
    } cases[] = {
        {"10.4.11", 0x1049},
        {"10.3.9", 0x1039},
        {"10.4", 0x1040},
        {"10.4.0", 0x1040},
        {"10.12.3", 0x1093},
        {"9.2.2", 0x0922},
        {"10.3.99999999999", 0x1039},
        {"", -1},
        {"10", -1},
        {"ten.four", -1},
        {"10.4.1.2", -1},
        {"10..4", -1},
        {"10.4.", -1},
        {" 10.4", -1},
        {"10.4 ", -1},
        {"-10.4", -1},
        {"0.4", -1},
        {"100.4", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PXParseSystemVersion(c.text), c.bcd) << c.text;
    EXPECT_EQ(PXParseSystemVersion(nullptr), -1);
}

TEST_F(GestaltTest, ConvertsBetweenLengthPrefixedAndTerminatedText) {
    // The length byte 7 ends the text after TORVAND; what follows must be ignored.
    const unsigned char pascal[] = "\x07TORVAND and more";
    char c[256];
    EXPECT_STREQ(p2cstrcpy(c, pascal), "TORVAND");

    unsigned char p[256];
    c2pstrcpy(p, "ModelName");
    EXPECT_EQ(p[0], 9);
    EXPECT_EQ(std::memcmp(p + 1, "ModelName", 9), 0);

    std::string longText(300, 'x');
    c2pstrcpy(p, longText.c_str());
    EXPECT_EQ(p[0], 255); // cut to what a length byte can say
    EXPECT_EQ(std::strlen(p2cstrcpy(c, p)), 255u);
}

} // namespace
