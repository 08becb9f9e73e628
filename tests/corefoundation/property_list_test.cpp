// XML property lists read and written through libplist.
#include "cf_refs.h"
#include "leak_check.h"
#include "temp_dir.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>

namespace {

using test_support::LeakCheckedTest;
using test_support::Owned;
using test_support::readFile;
using test_support::TempDir;
using test_support::utf8Of;
using test_support::writeFile;

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

class PropertyListTest : public LeakCheckedTest {
  protected:
    TempDir dir;
};

const char kSample[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>Name</key><string>Gr&#246;&#223;e &amp; Lage</string>
  <key>Count</key><integer>-7</integer>
  <key>Ratio</key><real>0.5</real>
  <key>On</key><true/>
  <key>List</key><array><string>a</string><integer>2</integer></array>
  <key>Nested</key><dict><key>Inner</key><false/></dict>
</dict>
</plist>
)";

TEST_F(PropertyListTest, XMLBecomesObjectsAndComesBackEqual) {
    CFStringRef error = nullptr;
    Owned<CFDictionaryRef> plist(static_cast<CFDictionaryRef>(
        PXPropertyListCreateFromXML(kSample, sizeof kSample - 1, &error)));
    ASSERT_TRUE(plist) << utf8Of(error);
    EXPECT_EQ(utf8Of(static_cast<CFStringRef>(CFDictionaryGetValue(plist.get(), CFSTR("Name")))),
              "Gr\xC3\xB6\xC3\x9F"
              "e & Lage");
    SInt32 count = 0;
    EXPECT_TRUE(CFNumberGetValue(
        static_cast<CFNumberRef>(CFDictionaryGetValue(plist.get(), CFSTR("Count"))),
        kCFNumberSInt32Type, &count));
    EXPECT_EQ(count, -7);
    EXPECT_EQ(CFDictionaryGetValue(plist.get(), CFSTR("On")), kCFBooleanTrue);

    std::string path = dir.file("round.plist");
    ASSERT_EQ(PXPropertyListWriteToFile(plist.get(), path.c_str(), &error), 0) << utf8Of(error);
    Owned<CFPropertyListRef> back(PXPropertyListCreateFromFile(path.c_str(), &error));
    ASSERT_TRUE(back) << utf8Of(error);
    EXPECT_TRUE(CFEqual(plist.get(), back.get()));
    // Only the file itself is left: the temporary one was renamed over it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(PropertyListTest, ReadingErrorsNameTheFileAndTheReason) {
    writeFile(dir.file("cut.plist"), std::string(kSample).substr(0, 200));
    writeFile(
        dir.file("date.plist"),
        "<plist "
        "version=\"1.0\"><dict><key>When</key><date>2024-01-01T00:00:00Z</date></dict></plist>");
    // Deep enough to exhaust the stack of a recursive reader if it were let through.
    writeFile(dir.file("deep.plist"), "<plist version=\"1.0\">" + repeat("<array>", 100000) +
                                          repeat("</array>", 100000) + "</plist>");
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir.file("deep.plist"), "nested too deeply"},
        {dir.file("missing.plist"), "cannot open"},
        {dir.file("cut.plist"), "not a well-formed XML property list"},
        {dir.file("date.plist"), "at /When: a value of type date"},
        {dir.path().string(), "not a regular file"},
    };
    for (const Case& c : cases) {
        CFStringRef error = nullptr;
        EXPECT_EQ(PXPropertyListCreateFromFile(c.path.c_str(), &error), nullptr) << c.path;
        Owned<CFStringRef> owned(error);
        EXPECT_NE(utf8Of(error).find(c.path + ": "), std::string::npos) << utf8Of(error);
        EXPECT_NE(utf8Of(error).find(c.reason), std::string::npos) << utf8Of(error);
    }
}

TEST_F(PropertyListTest, FailedWriteLeavesTheOldFileAlone) {
    std::string path = dir.file("settings.plist");
    writeFile(path, "old contents");
    Owned<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>("/tmp"), 4, true));
    const void* keys[] = {CFSTR("Where")};
    const void* values[] = {url.get()};
    Owned<CFDictionaryRef> plist(CFDictionaryCreate(nullptr, keys, values, 1,
                                                    &kCFTypeDictionaryKeyCallBacks,
                                                    &kCFTypeDictionaryValueCallBacks));
    CFStringRef error = nullptr;
    EXPECT_NE(PXPropertyListWriteToFile(plist.get(), path.c_str(), &error), 0);
    Owned<CFStringRef> owned(error);
    EXPECT_NE(utf8Of(error).find(path + ": cannot write /Where: a CFURL"), std::string::npos)
        << utf8Of(error);
    EXPECT_EQ(readFile(path), "old contents");

    std::string unwritable = dir.file("no/such/folder/settings.plist");
    CFStringRef error2 = nullptr;
    EXPECT_EQ(PXPropertyListWriteToFile(CFSTR("x"), unwritable.c_str(), &error2), ENOENT);
    Owned<CFStringRef> owned2(error2);
    EXPECT_NE(utf8Of(error2).find(unwritable), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A full disk for this process: files cannot grow, and a write that would
// grow one fails with EFBIG instead of ending the process.
class NoRoomToWrite {
  public:
    NoRoomToWrite() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit none = saved_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~NoRoomToWrite() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    NoRoomToWrite(const NoRoomToWrite&) = delete;
    NoRoomToWrite& operator=(const NoRoomToWrite&) = delete;

  private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

TEST_F(PropertyListTest, AWriteThatRunsOutOfRoomLeavesTheOldFileAlone) {
    std::string path = dir.file("settings.plist");
    writeFile(path, "old contents");
    CFStringRef error = nullptr;
    OSStatus status = 0;
    {
        NoRoomToWrite full;
        status = PXPropertyListWriteToFile(CFSTR("new contents"), path.c_str(), &error);
    }
    Owned<CFStringRef> owned(error);
    EXPECT_EQ(status, EFBIG);
    EXPECT_NE(utf8Of(error).find(path + ": cannot write"), std::string::npos) << utf8Of(error);
    EXPECT_EQ(readFile(path), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A level is an array or dictionary between its opening and closing tags;
// one written empty as <array/> opens none, so side by side they never add
// up to a level.
TEST_F(PropertyListTest, NestingIsReadUpToTheLimitAndNoFurther) {
    const struct {
        const char* what;
        std::string body;
        bool read;
    } cases[] = {
        {"256 levels", repeat("<array>", 256) + repeat("</array>", 256), true},
        {"257 levels", repeat("<array>", 257) + repeat("</array>", 257), false},
        {"300 of each empty one side by side",
         "<array>" + repeat("<array></array><array/><dict />", 300) + "</array>", true},
    };
    for (const auto& c : cases) {
        const std::string xml = "<plist version=\"1.0\">" + c.body + "</plist>";
        CFStringRef error = nullptr;
        Owned<CFPropertyListRef> plist(PXPropertyListCreateFromXML(xml.data(), xml.size(), &error));
        Owned<CFStringRef> owned(error);
        EXPECT_EQ(bool(plist), c.read) << c.what << ": " << utf8Of(error);
        if (!c.read) {
            EXPECT_NE(utf8Of(error).find("nested too deeply"), std::string::npos) << utf8Of(error);
        }
    }
}

TEST_F(PropertyListTest, ArrayHoldingItselfIsRefusedNotRecursedForever) {
    Owned<CFMutableArrayRef> array(CFArrayCreateMutable(nullptr, 0, nullptr));
    CFArrayAppendValue(array.get(), array.get());
    CFStringRef error = nullptr;
    EXPECT_EQ(PXPropertyListCopyXML(array.get(), &error), nullptr);
    Owned<CFStringRef> owned(error);
    EXPECT_NE(utf8Of(error).find("nested too deeply"), std::string::npos) << utf8Of(error);
}

TEST_F(PropertyListTest, CopyXMLGivesMallocedText) {
    char* xml = PXPropertyListCopyXML(CFSTR("only a string"), nullptr);
    ASSERT_NE(xml, nullptr);
    EXPECT_NE(std::string(xml).find("<string>only a string</string>"), std::string::npos);
    std::free(xml);
}

} // namespace
