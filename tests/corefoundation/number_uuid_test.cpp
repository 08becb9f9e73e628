// Numbers, Booleans and UUIDs.
#include "cf_refs.h"
#include "leak_check.h"

#include <cmath>
#include <cstring>

namespace {

using test_support::LeakCheckedTest;
using test_support::makeUTF8;
using test_support::Owned;
using test_support::utf8Of;

// Checks conversions between number types and between the text, byte and object forms of UUIDs.
// The number tests store a value in one type, read it in another, and compare both the returned
// flag and the number written. The UUID tests start from text, go through bytes and back, and then
// compare with a constant built from the same bytes. Malformed input is expected to give null,
// which leaves nothing to release.
class NumberTest : public LeakCheckedTest {};
class UUIDTest : public LeakCheckedTest {};

TEST_F(NumberTest, ValuesThatDoNotFitAreReportedAndTruncated) {
    // The flag real selects which of integer and value is stored; the other is ignored. Integers
    // that do not fit keep their low bits: 300 minus 256 gives 44, and 2^31 read as 32 bits
    // becomes -2^31. Reals drop their fraction, 2.5 giving 2, and stop at the limit of the type,
    // 1e30 giving INT64_MAX.
    struct Case {
        const char* what;
        bool real;
        SInt64 integer;
        Float64 value;
        CFNumberType asked;
        bool fits;
        SInt64 expected; // the integer read back
    } cases[] = {
        {"small into SInt8", false, 100, 0, kCFNumberSInt8Type, true, 100},
        {"300 into SInt8", false, 300, 0, kCFNumberSInt8Type, false, 44},
        {"-1 into SInt16", false, -1, 0, kCFNumberSInt16Type, true, -1},
        {"2^31 into SInt32", false, 2147483648LL, 0, kCFNumberSInt32Type, false, -2147483648LL},
        {"2^31 into SInt64", false, 2147483648LL, 0, kCFNumberSInt64Type, true, 2147483648LL},
        {"3.0 into SInt32", true, 0, 3.0, kCFNumberSInt32Type, true, 3},
        {"2.5 into SInt32", true, 0, 2.5, kCFNumberSInt32Type, false, 2},
        {"1e30 into SInt64", true, 0, 1e30, kCFNumberSInt64Type, false, INT64_MAX},
    };
    for (const Case& c : cases) {
        Owned<CFNumberRef> number(c.real
                                      ? CFNumberCreate(nullptr, kCFNumberFloat64Type, &c.value)
                                      : CFNumberCreate(nullptr, kCFNumberSInt64Type, &c.integer));
        SInt64 out = 0;
        bool fits;
        // The call writes as many bytes as the asked type has, so each width needs a variable of
        // its own, which is then widened with its sign into out.
        switch (c.asked) {
        case kCFNumberSInt8Type: {
            SInt8 v;
            // The truncated number is stored even when the result is false, which is why the row
            // with 300 can still expect 44.
            fits = CFNumberGetValue(number.get(), c.asked, &v);
            out = v;
            break;
        }
        case kCFNumberSInt16Type: {
            SInt16 v;
            fits = CFNumberGetValue(number.get(), c.asked, &v);
            out = v;
            break;
        }
        case kCFNumberSInt32Type: {
            SInt32 v;
            fits = CFNumberGetValue(number.get(), c.asked, &v);
            out = v;
            break;
        }
        default:
            fits = CFNumberGetValue(number.get(), c.asked, &out);
            break;
        }
        EXPECT_EQ(fits, c.fits) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST_F(NumberTest, IntegersReadAsRealsAndBack) {
    SInt32 value = -42;
    Owned<CFNumberRef> number(CFNumberCreate(nullptr, kCFNumberIntType, &value));
    Float64 real = 0;
    EXPECT_TRUE(CFNumberGetValue(number.get(), kCFNumberFloat64Type, &real));
    EXPECT_EQ(real, -42.0);
    // An unknown type code is refused with null.
    EXPECT_EQ(CFNumberCreate(nullptr, 999, &value), nullptr);

    // Too large for the asked type: reported, and never undefined behaviour.
    SInt64 huge = INT64_MAX;
    Owned<CFNumberRef> big(CFNumberCreate(nullptr, kCFNumberSInt64Type, &huge));
    EXPECT_FALSE(CFNumberGetValue(big.get(), kCFNumberFloat64Type, &real));
    Float64 enormous = 1e300;
    Owned<CFNumberRef> far(CFNumberCreate(nullptr, kCFNumberFloat64Type, &enormous));
    // The largest finite Float32 is about 3.4e38, so 1e300 arrives as infinity along with the
    // false result.
    Float32 narrow = 0;
    EXPECT_FALSE(CFNumberGetValue(far.get(), kCFNumberFloat32Type, &narrow));
    EXPECT_TRUE(std::isinf(narrow));
}

TEST_F(UUIDTest, StringsAndBytesRoundTrip) {
    Owned<CFUUIDRef> uuid(
        CFUUIDCreateFromString(nullptr, CFSTR("bdb091f4-e57f-11d3-b5cc-0050e4603277")));
    ASSERT_TRUE(uuid);
    // The input was in lower case; the text produced is in upper case.
    Owned<CFStringRef> text(CFUUIDCreateString(nullptr, uuid.get()));
    EXPECT_EQ(utf8Of(text.get()), "BDB091F4-E57F-11D3-B5CC-0050E4603277");

    CFUUIDBytes bytes = CFUUIDGetUUIDBytes(uuid.get());
    // The bytes follow the order of the text: the first pair of digits is byte0 and the last pair
    // is byte15.
    EXPECT_EQ(bytes.byte0, 0xBD);
    EXPECT_EQ(bytes.byte15, 0x77);
    Owned<CFUUIDRef> again(CFUUIDCreateFromUUIDBytes(nullptr, bytes));
    EXPECT_TRUE(CFEqual(uuid.get(), again.get()));
    // Equal objects must have equal hashes, or a dictionary keyed by UUID could miss its entry.
    EXPECT_EQ(CFHash(uuid.get()), CFHash(again.get()));

    CFUUIDRef constant =
        CFUUIDGetConstantUUIDWithBytes(nullptr, 0xBD, 0xB0, 0x91, 0xF4, 0xE5, 0x7F, 0x11, 0xD3,
                                       0xB5, 0xCC, 0x00, 0x50, 0xE4, 0x60, 0x32, 0x77);
    EXPECT_TRUE(CFEqual(constant, uuid.get()));
    // Compared by pointer this time: asking twice for the same bytes returns the same object.
    EXPECT_EQ(constant,
              CFUUIDGetConstantUUIDWithBytes(nullptr, 0xBD, 0xB0, 0x91, 0xF4, 0xE5, 0x7F, 0x11,
                                             0xD3, 0xB5, 0xCC, 0x00, 0x50, 0xE4, 0x60, 0x32, 0x77));
    CFRelease(constant); // harmless for a constant
    // The two counted are uuid and again; the constant is left out.
    EXPECT_EQ(PXLiveObjectCount(CFUUIDGetTypeID()), 2);
}

TEST_F(UUIDTest, MalformedStringsAreRefused) {
    // Past the empty string, the second text is one digit short at 35 characters. The other three
    // have the full 36, so length alone cannot reject them: one lacks a hyphen, one ends in a G,
    // and one spends two places on braces.
    for (const char* text :
         {"", "BDB091F4-E57F-11D3-B5CC-0050E460327", "BDB091F4E57F-11D3-B5CC-0050E46032777",
          "BDB091F4-E57F-11D3-B5CC-0050E460327G", "{BDB091F4-E57F-11D3-B5CC-0050E46032}"}) {
        Owned<CFStringRef> str(makeUTF8(text));
        EXPECT_EQ(CFUUIDCreateFromString(nullptr, str.get()), nullptr) << text;
    }
    EXPECT_EQ(CFUUIDCreateFromString(nullptr, nullptr), nullptr);
}

} // namespace
