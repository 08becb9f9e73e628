// Bundles: Info.plist, identity, resources and localized strings.
#include "cf_refs.h"
#include "leak_check.h"
#include "pane_bundles.h"
#include "temp_dir.h"

namespace {

using test_support::folderURL;
using test_support::LeakCheckedTest;
using test_support::makeUTF8;
using test_support::Owned;
using test_support::plistDocument;
using test_support::TempDir;
using test_support::utf8Of;
using test_support::writeBundleFolder;
using test_support::writeFile;

// Runs the CFBundle calls against real folders. Each test writes its Info.plist and resources
// under its own temporary directory, makes a CFURL of the folder, opens the bundle and checks what
// the calls return. A refused bundle is explained by PXBundleGetLastError, while trouble met later
// in strings tables gathers in the bundle and is read with PXBundleCopyProblems. References sit in
// Owned so that they are released before the test ends, except where the test counts and releases
// them by hand.
class BundleTest : public LeakCheckedTest {
  protected:
    TempDir dir;
};

// Bundles made from this text share one identifier, so a bundle left alive would still be found by
// the lookup that expects null.
const char kInfo[] = "<key>CFBundleIdentifier</key><string>com.r4400.test.finishing</string>"
                     "<key>CFBundleName</key><string>Finishing</string>";

TEST_F(BundleTest, SameFolderGivesTheSameBundleWhileItLives) {
    std::string folder = writeBundleFolder(dir, "Finishing", kInfo);
    Owned<CFURLRef> url(folderURL(folder));
    // The same folder spelled with a final slash must lead to the same bundle object.
    Owned<CFURLRef> trailing(folderURL(folder + "/"));
    CFBundleRef bundle = CFBundleCreate(nullptr, url.get());
    ASSERT_NE(bundle, nullptr) << PXBundleGetLastError();
    // Success leaves an empty string here, not null.
    EXPECT_STREQ(PXBundleGetLastError(), "");
    CFBundleRef again = CFBundleCreate(nullptr, trailing.get());
    EXPECT_EQ(again, bundle);
    // One object came back from two creates, and each create gave the caller a reference to
    // release: 1 + 1 = 2.
    EXPECT_EQ(CFGetRetainCount(bundle), 2);

    EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.r4400.test.finishing")), bundle);
    EXPECT_TRUE(CFEqual(CFBundleGetIdentifier(bundle), CFSTR("com.r4400.test.finishing")));
    EXPECT_TRUE(CFEqual(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleName")),
                        CFSTR("Finishing")));
    EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("Absent")), nullptr);
    Owned<CFURLRef> copied(CFBundleCopyBundleURL(bundle));
    UInt8 path[4096];
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(copied.get(), true, path, sizeof path));
    EXPECT_EQ(reinterpret_cast<char*>(path), folder);

    // Both references must go before the lookup below. The first release only lowers the count
    // from 2 to 1, and the bundle would still be found by its identifier.
    CFRelease(again);
    CFRelease(bundle);
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("com.r4400.test.finishing")), nullptr);
}

// Each case gets one step further than the one before: no folder, no Info.plist, a file that does
// not parse, and one that parses but has an array at its root.
TEST_F(BundleTest, UnusableFoldersAreRefusedWithTheReason) {
    std::string noInfo = dir.file("Empty.plugin");
    std::filesystem::create_directories(noInfo + "/Contents");
    std::string damaged = dir.file("Damaged.plugin");
    writeFile(damaged + "/Contents/Info.plist", "<plist><dict><key>x</key>");
    std::string notDict = dir.file("Array.plugin");
    writeFile(notDict + "/Contents/Info.plist", plistDocument("<array/>"));
    struct Case {
        std::string folder;
        std::string reason;
    } cases[] = {
        {dir.file("Missing.plugin"), dir.file("Missing.plugin") + ": no such bundle folder"},
        {noInfo, "Empty.plugin/Contents/Info.plist: cannot open"},
        {damaged, "Damaged.plugin/Contents/Info.plist: not a well-formed XML property list"},
        {notDict, "Array.plugin/Contents/Info.plist: not a dictionary"},
    };
    for (const Case& c : cases) {
        Owned<CFURLRef> url(folderURL(c.folder));
        EXPECT_EQ(CFBundleCreate(nullptr, url.get()), nullptr) << c.folder;
        // Matched as a substring, because most cases give only the tail of the path. The text is
        // read before the next create can replace it.
        EXPECT_NE(std::string(PXBundleGetLastError()).find(c.reason), std::string::npos)
            << PXBundleGetLastError();
    }
}

TEST_F(BundleTest, LocalizedStringsFallBackToValueThenKey) {
    std::string folder = writeBundleFolder(dir, "Strings", kInfo);
    std::string lproj = folder + "/Contents/Resources/English.lproj/";
    writeFile(lproj + "Localizable.strings",
              plistDocument("<dict><key>PDETitle</key><string>Finishing</string>"
                            "<key>NotText</key><integer>3</integer></dict>"));
    writeFile(lproj + "Other.strings",
              plistDocument("<dict><key>PDETitle</key><string>Other</string></dict>"));
    writeFile(lproj + "Broken.strings", "not a property list");
    Owned<CFURLRef> url(folderURL(folder));
    Owned<CFBundleRef> bundle(CFBundleCreate(nullptr, url.get()));
    ASSERT_TRUE(bundle) << PXBundleGetLastError();

    // All rows use one bundle, and their order matters: NotText, Missing and Broken come in the
    // order in which the problems are checked below. An empty value counts as none, so QZStaple
    // with "" gives the key itself.
    struct Case {
        const char* key;
        const char* value; // nullptr: no value given
        const char* table; // nullptr: Localizable
        const char* expected;
    } cases[] = {
        {"PDETitle", "ignored", nullptr, "Finishing"},
        {"PDETitle", nullptr, "Other", "Other"},
        {"QZStaple", "Staple", nullptr, "Staple"},
        {"QZStaple", "", nullptr, "QZStaple"},
        {"QZStaple", nullptr, nullptr, "QZStaple"},
        {"NotText", "Fallback", nullptr, "Fallback"},
        {"PDETitle", "", "Missing", "PDETitle"},
        {"PDETitle", "Broken table", "Broken", "Broken table"},
    };
    for (const Case& c : cases) {
        Owned<CFStringRef> key(makeUTF8(c.key));
        // A missing value stays a null reference, which keeps it a different input from the empty
        // string.
        Owned<CFStringRef> value(c.value ? makeUTF8(c.value) : nullptr);
        Owned<CFStringRef> table(c.table ? makeUTF8(c.table) : nullptr);
        Owned<CFStringRef> result(
            CFBundleCopyLocalizedString(bundle.get(), key.get(), value.get(), table.get()));
        EXPECT_EQ(utf8Of(result.get()), c.expected)
            << c.key << " / " << (c.value ? c.value : "(none)");
    }
    EXPECT_EQ(CFBundleCopyLocalizedString(bundle.get(), nullptr, CFSTR("v"), nullptr), nullptr);

    // What the fallbacks stood in for, once each, naming the file.
    Owned<CFArrayRef> problems(PXBundleCopyProblems(bundle.get()));
    ASSERT_TRUE(problems);
    std::vector<std::string> said;
    for (CFIndex i = 0; i < CFArrayGetCount(problems.get()); ++i)
        said.push_back(utf8Of(static_cast<CFStringRef>(CFArrayGetValueAtIndex(problems.get(), i))));
    // Eight lookups leave three problems. The three for QZStaple add none, since a key absent from
    // a readable table is an ordinary fallback.
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[0], lproj + "Localizable.strings: the entry \"NotText\" is not a string");
    EXPECT_EQ(said[1], lproj + "Missing.strings: no such strings table");
    // rfind from position 0 compares only the start, so the message may go on with details of the
    // parse failure.
    EXPECT_EQ(said[2].rfind(lproj + "Broken.strings: not a well-formed XML property list", 0), 0u)
        << said[2];
    EXPECT_EQ(PXBundleCopyProblems(nullptr), nullptr);
}

TEST_F(BundleTest, ProblemsOfAFolderNamedInOtherBytesThanUTF8AreTold) {
    // A lone byte E9 is not valid UTF-8. Keep the escape last in the literal, since hex digits
    // typed after it would become part of it.
    std::string folder = writeBundleFolder(dir, "Caf\xE9", kInfo);
    Owned<CFURLRef> url(folderURL(folder));
    Owned<CFBundleRef> bundle(CFBundleCreate(nullptr, url.get()));
    ASSERT_TRUE(bundle) << PXBundleGetLastError();
    // The title itself is not checked. The lookup is made for the problem it records, and Owned
    // releases the result.
    Owned<CFStringRef> title(
        CFBundleCopyLocalizedString(bundle.get(), CFSTR("PDETitle"), nullptr, CFSTR("Missing")));
    Owned<CFArrayRef> problems(PXBundleCopyProblems(bundle.get()));
    ASSERT_TRUE(problems);
    ASSERT_EQ(CFArrayGetCount(problems.get()), 1);
    const std::string said =
        utf8Of(static_cast<CFStringRef>(CFArrayGetValueAtIndex(problems.get(), 0)));
    // The doubled backslash searches for the four characters \xE9, the readable form in which the
    // message shows the raw byte.
    EXPECT_NE(said.find("Caf\\xE9.plugin/"), std::string::npos) << said;
    EXPECT_NE(said.find("Missing.strings: no such strings table"), std::string::npos) << said;
}

TEST_F(BundleTest, ResourcesAreFoundInsideTheBundleOnly) {
    std::string folder = writeBundleFolder(dir, "Nibs", kInfo);
    writeFile(folder + "/Contents/Resources/English.lproj/FinishingPDE.nib",
              plistDocument("<dict/>"));
    // A real file beside the bundle, there for the last lookup to leave unfound.
    writeFile(dir.file("Secret.nib"), "outside");
    Owned<CFURLRef> url(folderURL(folder));
    Owned<CFBundleRef> bundle(CFBundleCreate(nullptr, url.get()));
    ASSERT_TRUE(bundle);
    // No subdirectory is given, yet the nib is found in English.lproj.
    Owned<CFURLRef> nib(
        CFBundleCopyResourceURL(bundle.get(), CFSTR("FinishingPDE"), CFSTR("nib"), nullptr));
    ASSERT_TRUE(nib);
    UInt8 path[4096];
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(nib.get(), true, path, sizeof path));
    EXPECT_EQ(reinterpret_cast<char*>(path),
              folder + "/Contents/Resources/English.lproj/FinishingPDE.nib");
    EXPECT_EQ(CFBundleCopyResourceURL(bundle.get(), CFSTR("SetupPDE"), CFSTR("nib"), nullptr),
              nullptr);
    // From English.lproj, four steps up pass Resources, Contents and the bundle folder and end in
    // the directory holding the bundle.
    EXPECT_EQ(
        CFBundleCopyResourceURL(bundle.get(), CFSTR("../../../../Secret"), CFSTR("nib"), nullptr),
        nullptr);
}

} // namespace
