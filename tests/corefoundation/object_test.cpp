// Reference counting, type identity, equality and live-object accounting.
#include "cf_refs.h"
#include "leak_check.h"

#include <cstring>
#include <functional>

namespace {

using test_support::LeakCheckedTest;
using test_support::makeUTF8;
using test_support::Owned;
using test_support::utf8Of;

// Adds no members. The absolute figures expected below, such as a total of 0, need a test to start
// with no counted object alive.
class ObjectTest : public LeakCheckedTest {};

TEST_F(ObjectTest, EveryTypeHasItsOwnIDAndName) {
    struct Case {
        CFTypeID type;
        const char* name;
    } cases[] = {{CFStringGetTypeID(), "CFString"},
                 {CFArrayGetTypeID(), "CFArray"},
                 {CFDictionaryGetTypeID(), "CFDictionary"},
                 {CFNumberGetTypeID(), "CFNumber"},
                 {CFBooleanGetTypeID(), "CFBoolean"},
                 {CFUUIDGetTypeID(), "CFUUID"},
                 {CFURLGetTypeID(), "CFURL"},
                 {CFBundleGetTypeID(), "CFBundle"}};
    for (const Case& a : cases) {
        Owned<CFStringRef> name(CFCopyTypeIDDescription(a.type));
        EXPECT_EQ(utf8Of(name.get()), a.name);
        for (const Case& b : cases) {
            // Rows are told apart by address, so a row is excused only from comparison with itself
            // and two rows sharing an ID would still fail.
            if (&a != &b) {
                EXPECT_NE(a.type, b.type) << a.name << " / " << b.name;
            }
        }
    }
    // Zero is the ID of no type, so there is no description and nothing to release.
    EXPECT_EQ(CFCopyTypeIDDescription(0), nullptr);
}

TEST_F(ObjectTest, RetainAndReleaseDriveTheLiveCount) {
    CFIndex before = PXLiveObjectCount(CFStringGetTypeID());
    // Held as a plain pointer because the test drives the count by hand: created at 1, retained to
    // 2, released to 1, then to 0.
    CFStringRef str = makeUTF8("counted");
    EXPECT_EQ(PXLiveObjectCount(CFStringGetTypeID()), before + 1);
    EXPECT_EQ(CFRetain(str), str);
    EXPECT_EQ(CFGetRetainCount(str), 2);
    CFRelease(str);
    // Live counts follow objects, not references: dropping from two references to one changes
    // nothing here.
    EXPECT_EQ(PXLiveObjectCount(CFStringGetTypeID()), before + 1);
    char report[64];
    PXLiveObjectReport(report, sizeof report);
    // Unlike the counts above, this is not relative to before, so it holds only when no other
    // object is alive.
    EXPECT_STREQ(report, "CFString: 1\n");
    CFRelease(str);
    EXPECT_EQ(PXLiveObjectCount(CFStringGetTypeID()), before);
}

TEST_F(ObjectTest, ReportIsCutToTheBufferButTellsTheFullLength) {
    Owned<CFStringRef> a(makeUTF8("a"));
    Owned<CFArrayRef> b(CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks));
    // Eight bytes hold seven characters and the terminator, hence "CFStrin". The return value is
    // the uncut length without the terminator: 12 + 11 = 23.
    char report[8];
    size_t needed = PXLiveObjectReport(report, sizeof report);
    EXPECT_EQ(needed, std::strlen("CFString: 1\nCFArray: 1\n"));
    EXPECT_STREQ(report, "CFStrin");
}

TEST_F(ObjectTest, ConstantsAreNeitherCountedNorFreed) {
    CFStringRef constant = CFSTR("immortal");
    // This compares pointers: the same literal gives the same object each time.
    EXPECT_EQ(constant, CFSTR("immortal"));
    EXPECT_EQ(PXLiveObjectCountAll(), 0);
    // Neither constant was retained here, so these releases are unbalanced. The reads that follow
    // show that they had no effect.
    CFRelease(constant);
    CFRelease(kCFBooleanTrue);
    EXPECT_EQ(utf8Of(CFSTR("immortal")), "immortal");
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
}

TEST_F(ObjectTest, EqualObjectsHashAlike) {
    Owned<CFStringRef> made(makeUTF8("Tray 1"));
    EXPECT_TRUE(CFEqual(made.get(), CFSTR("Tray 1")));
    EXPECT_EQ(CFHash(made.get()), CFHash(CFSTR("Tray 1")));
    EXPECT_FALSE(CFEqual(made.get(), CFSTR("tray 1")));

    SInt32 three = 3;
    Float64 threeReal = 3.0;
    Owned<CFNumberRef> integer(CFNumberCreate(nullptr, kCFNumberSInt32Type, &three));
    Owned<CFNumberRef> real(CFNumberCreate(nullptr, kCFNumberFloat64Type, &threeReal));
    // An SInt32 3 and a Float64 3.0 are equal by value, so their hashes must agree too, or a
    // dictionary keyed by one would miss the other.
    EXPECT_TRUE(CFEqual(integer.get(), real.get()));
    EXPECT_EQ(CFHash(integer.get()), CFHash(real.get()));

    // Objects of different types are never equal.
    EXPECT_FALSE(CFEqual(made.get(), integer.get()));
    EXPECT_FALSE(CFEqual(made.get(), nullptr));
}

using ObjectDeathTest = ObjectTest;

TEST_F(ObjectDeathTest, ReleasingAFreedObjectStopsNamingItsType) {
    struct Case {
        const char* type;
        // A maker rather than a finished object: it is called inside EXPECT_DEATH, so the object
        // lives in the process that dies and the parent's live count stays untouched.
        std::function<CFTypeRef()> make;
    } cases[] = {
        {"CFString", [] { return CFTypeRef(makeUTF8("twice")); }},
        {"CFArray",
         [] { return CFTypeRef(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks)); }},
        {"CFDictionary",
         [] { return CFTypeRef(CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr)); }},
    };
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                CFTypeRef object = c.make();
                CFRelease(object);
                CFRelease(object);
            },
            std::string(c.type) + " object .* released after it was freed");
    }
}

TEST_F(ObjectDeathTest, RetainingAFreedObjectStops) {
    EXPECT_DEATH(
        {
            CFStringRef str = makeUTF8("gone");
            CFRelease(str);
            CFRetain(str);
        },
        "CFRetain: CFString object .* used after it was freed");
}

} // namespace
