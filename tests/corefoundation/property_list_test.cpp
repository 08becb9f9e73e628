// XML property lists read and written: values exactly, faults with their place.
#include "cf_refs.h"
#include "leak_check.h"
#include "temp_dir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Each test gets a folder of its own, so counting the entries shows whether a write left a
// temporary file behind.
class PropertyListTest : public LeakCheckedTest {
  protected:
    TempDir dir;
};

// Read whole by one test and cut after 200 bytes by another, which expects the fault on the sixth
// line, so a change near the top moves that place.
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
    // The literal is an array with a closing NUL that is not part of the document, hence the
    // length of one less.
    Owned<CFDictionaryRef> plist(static_cast<CFDictionaryRef>(
        PXPropertyListCreateFromXML(kSample, sizeof kSample - 1, &error)));
    ASSERT_TRUE(plist) << utf8Of(error);
    // The literal is split after \x9F because a hex escape takes every hex digit that follows, and
    // the e would be read as part of it.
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
    // The first five lines take 169 bytes, so the cut falls 31 bytes into the sixth, inside the
    // closing tag of Ratio.
    writeFile(dir.file("cut.plist"), std::string(kSample).substr(0, 200));
    // Well-formed, but a date is a type the reader does not take; the message has to name the key
    // that holds it.
    writeFile(
        dir.file("date.plist"),
        "<plist "
        "version=\"1.0\"><dict><key>When</key><date>2024-01-01T00:00:00Z</date></dict></plist>");
    // Deep enough to exhaust the stack of a recursive reader if it were let through.
    writeFile(dir.file("deep.plist"), "<plist version=\"1.0\">" + repeat("<array>", 100000) +
                                          repeat("</array>", 100000) + "</plist>");
    // The same with a line break after each name, as an editor may write it.
    writeFile(dir.file("deep-lines.plist"), "<plist version=\"1.0\">" + repeat("<array\n>", 30000) +
                                                repeat("</array>", 30000) + "</plist>");
    writeFile(dir.file("bad-integer.plist"),
              "<plist version=\"1.0\">\n<dict>\n<key>Count</key><integer>abc</integer>\n</dict>\n"
              "</plist>");
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir.file("deep.plist"), "nested too deeply"},
        {dir.file("deep-lines.plist"), "nested too deeply"},
        {dir.file("bad-integer.plist"), "line 3, at /Count: \"abc\" is not an integer"},
        {dir.file("missing.plist"), "cannot open"},
        {dir.file("cut.plist"), "not a well-formed XML property list: line 6"},
        {dir.file("date.plist"), "at /When: a value of type date"},
        {dir.path().string(), "not a regular file"},
    };
    for (const Case& c : cases) {
        CFStringRef error = nullptr;
        EXPECT_EQ(PXPropertyListCreateFromFile(c.path.c_str(), &error), nullptr) << c.path;
        // Takes over the error as soon as it is returned; error itself still points to it for the
        // checks below.
        Owned<CFStringRef> owned(error);
        EXPECT_NE(utf8Of(error).find(c.path + ": "), std::string::npos) << utf8Of(error);
        EXPECT_NE(utf8Of(error).find(c.reason), std::string::npos) << utf8Of(error);
    }
}

TEST_F(PropertyListTest, FailedWriteLeavesTheOldFileAlone) {
    std::string path = dir.file("settings.plist");
    writeFile(path, "old contents");
    // A URL is a Core Foundation object but has no form in a property list, so the writer has to
    // refuse it and name its key.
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
    // The status is the errno value: the folders leading to the file do not exist, and the writer
    // does not make them.
    EXPECT_EQ(PXPropertyListWriteToFile(CFSTR("x"), unwritable.c_str(), &error2), ENOENT);
    Owned<CFStringRef> owned2(error2);
    EXPECT_NE(utf8Of(error2).find(unwritable), std::string::npos);
    // Still settings.plist alone: neither failed write left a temporary file or a new folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A full disk for this process: files cannot grow, and a write that would
// grow one fails with EFBIG instead of ending the process.
class NoRoomToWrite {
  public:
    // Only the soft limit is lowered. The hard one stays, because a process without privileges
    // could not raise it again, while the soft limit may go back up to it.
    NoRoomToWrite() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit none = saved_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~NoRoomToWrite() {
        // The limit goes back first; restoring the handler before it would leave a moment in which
        // a write could end the process.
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
        // The block keeps the limit to this one call. It holds for the whole process, so test
        // output going to a file would fail under it too.
        NoRoomToWrite full;
        status = PXPropertyListWriteToFile(CFSTR("new contents"), path.c_str(), &error);
    }
    Owned<CFStringRef> owned(error);
    EXPECT_EQ(status, EFBIG);
    EXPECT_NE(utf8Of(error).find(path + ": cannot write"), std::string::npos) << utf8Of(error);
    EXPECT_EQ(readFile(path), "old contents");
    // An empty file can still be created under the limit, so the count would show a temporary one
    // left behind after the failed write.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A level is an array or dictionary between its opening and closing tags;
// one written empty as <array/> opens none, so side by side they never add
// up to a level.
TEST_F(PropertyListTest, NestingIsReadUpToTheLimitAndNoFurther) {
    // 256 open levels are taken and the 257th is refused. The third case is 255 arrays and one
    // dictionary, 256 in all; the fourth is 128 arrays and 129 dictionaries, 257. Its innermost
    // dictionary also ends in a key without a value, yet the reason given must be the depth. The
    // last has 900 empty containers but never goes deeper than two.
    const struct {
        const char* what;
        std::string body;
        bool read;
    } cases[] = {
        {"256 levels", repeat("<array>", 256) + repeat("</array>", 256), true},
        {"257 levels", repeat("<array>", 257) + repeat("</array>", 257), false},
        {"256 levels, a line break after each name",
         repeat("<array\r\n>", 255) + "<dict\t></dict>" + repeat("</array>", 255), true},
        {"257 levels, a tab or line break after each name",
         repeat("<array\n>", 128) + repeat("<dict\t><key>k</key>", 129) + repeat("</dict>", 129) +
             repeat("</array>", 128),
         false},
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

// The deepest list the reader takes is one the writer writes back.
TEST_F(PropertyListTest, TheDeepestListReadIsWrittenBackAndReadAgain) {
    // The string sits inside the 256th array and adds no level itself, so the limit is met and not
    // passed.
    const std::string xml = "<plist version=\"1.0\">" + repeat("<array>", 256) +
                            "<string>leaf</string>" + repeat("</array>", 256) + "</plist>";
    CFStringRef error = nullptr;
    Owned<CFPropertyListRef> plist(PXPropertyListCreateFromXML(xml.data(), xml.size(), &error));
    ASSERT_TRUE(plist) << utf8Of(error);
    const std::string path = dir.file("deep.plist");
    ASSERT_EQ(PXPropertyListWriteToFile(plist.get(), path.c_str(), &error), 0) << utf8Of(error);
    Owned<CFPropertyListRef> back(PXPropertyListCreateFromFile(path.c_str(), &error));
    ASSERT_TRUE(back) << utf8Of(error);
    EXPECT_TRUE(CFEqual(plist.get(), back.get()));
}

// A damaged or cut file must not load as something else: each of these is
// refused, saying what is wrong, rather than read with a value lost.
TEST_F(PropertyListTest, StructuralFaultsAreRefusedNotReadAsSomethingElse) {
    // For two keys in a row the message names the first, a, as the one lacking a value. The byte
    // order mark is the three bytes EF BB BF ahead of the XML declaration and must be skipped, not
    // taken for text.
    const struct {
        const char* what;
        std::string xml;
        const char* reason; // nullptr: the text reads
    } cases[] = {
        {"a dictionary ending in a key",
         "<plist version=\"1.0\"><dict><key>k</key><true/><key>Dangling</key></dict></plist>",
         "the key Dangling has no value"},
        {"a key after a key",
         "<plist version=\"1.0\"><dict><key>a</key><key>b</key><true/></dict></plist>",
         "the key a has no value"},
        {"two values at the top", "<plist version=\"1.0\"><true/><false/></plist>",
         "a second value at the top"},
        {"a UTF-8 byte order mark first",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<plist version=\"1.0\"><dict><key>k</key><true/></dict></plist>",
         nullptr},
    };
    for (const auto& c : cases) {
        CFStringRef error = nullptr;
        Owned<CFPropertyListRef> plist(
            PXPropertyListCreateFromXML(c.xml.data(), c.xml.size(), &error));
        Owned<CFStringRef> owned(error);
        // It is not enough that the text reads: the value under k shows that the content after the
        // byte order mark arrived.
        if (!c.reason) {
            ASSERT_TRUE(plist) << c.what << ": " << utf8Of(error);
            EXPECT_EQ(CFDictionaryGetValue(static_cast<CFDictionaryRef>(plist.get()), CFSTR("k")),
                      kCFBooleanTrue)
                << c.what;
            continue;
        }
        EXPECT_FALSE(plist) << c.what;
        EXPECT_NE(utf8Of(error).find(c.reason), std::string::npos)
            << c.what << ": " << utf8Of(error);
    }
}

TEST_F(PropertyListTest, ArrayHoldingItselfIsRefusedNotRecursedForever) {
    // Null callbacks mean the array does not retain its elements. With the usual ones it would
    // hold a reference to itself and never be freed.
    Owned<CFMutableArrayRef> array(CFArrayCreateMutable(nullptr, 0, nullptr));
    CFArrayAppendValue(array.get(), array.get());
    CFStringRef error = nullptr;
    // To the writer this array is nesting without a bottom, so it is the depth limit that ends the
    // walk.
    EXPECT_EQ(PXPropertyListCopyXML(array.get(), &error), nullptr);
    Owned<CFStringRef> owned(error);
    EXPECT_NE(utf8Of(error).find("nested too deeply"), std::string::npos) << utf8Of(error);
}

TEST_F(PropertyListTest, CopyXMLGivesMallocedText) {
    char* xml = PXPropertyListCopyXML(CFSTR("only a string"), nullptr);
    ASSERT_NE(xml, nullptr);
    EXPECT_NE(std::string(xml).find("<string>only a string</string>"), std::string::npos);
    // The text comes from malloc, so it is given back with free, not CFRelease.
    std::free(xml);
}

// Reads xml, asserting success, and gives the text it is written back as.
std::string rewritten(const std::string& xml) {
    CFStringRef error = nullptr;
    Owned<CFPropertyListRef> plist(PXPropertyListCreateFromXML(xml.data(), xml.size(), &error));
    Owned<CFStringRef> owned(error);
    // A failure is returned as text with a prefix that says which step failed, so a caller
    // comparing results sees the reason, and refusals can be tested the same way.
    if (!plist) return "refused: " + utf8Of(error);
    char* text = PXPropertyListCopyXML(plist.get(), &error);
    if (!text) return "not written: " + utf8Of(error);
    std::string result = text;
    std::free(text);
    return result;
}

std::string inDict(const std::string& value) {
    return "<plist version=\"1.0\"><dict><key>Kept</key>" + value + "</dict></plist>";
}

TEST_F(PropertyListTest, NumbersComeBackExactlyOrTheFileIsRefusedNamingTheKey) {
    // The integers run from -9223372036854775808, the least signed 64-bit value, to
    // 18446744073709551615, the greatest unsigned one; a step beyond either end is refused, not
    // wrapped. The blanks, sign and hex digits of +0x1F are read, and the value is written in
    // decimal: 16 + 15 = 31. A real is written with as many as 17 significant digits, enough to
    // give back the same double, so 0.1 becomes 0.10000000000000001, while 1e999 is refused
    // because it overflows.
    const struct {
        const char* read;
        const char* written; // null: the file is refused
        const char* reason;
    } cases[] = {
        {"<integer>18446744073709551615</integer>", "<integer>18446744073709551615</integer>", ""},
        {"<integer>9223372036854775808</integer>", "<integer>9223372036854775808</integer>", ""},
        {"<integer>-9223372036854775808</integer>", "<integer>-9223372036854775808</integer>", ""},
        {"<integer> +0x1F </integer>", "<integer>31</integer>", ""},
        {"<real>0.1</real>", "<real>0.10000000000000001</real>", ""},
        {"<real>4.9406564584124654e-324</real>", "<real>4.9406564584124654e-324</real>", ""},
        {"<real>-0.0</real>", "<real>-0.0</real>", ""},
        {"<real>+infinity</real>", "<real>+infinity</real>", ""},
        {"<real>2</real>", "<real>2</real>", ""},
        {"<integer>18446744073709551616</integer>", nullptr, "beyond the integers"},
        {"<integer>-9223372036854775809</integer>", nullptr, "beyond the integers"},
        {"<integer>abc</integer>", nullptr, "\"abc\" is not an integer"},
        {"<integer></integer>", nullptr, "\"\" is not an integer"},
        {"<integer>12abc</integer>", nullptr, "is not an integer"},
        {"<real>1e999</real>", nullptr, "is not a real number"},
        {"<real>one</real>", nullptr, "is not a real number"},
    };
    for (const auto& c : cases) {
        const std::string text = rewritten(inDict(c.read));
        if (c.written) {
            // With the key's line before it and the line break after it, the value has to match
            // whole, including its type.
            EXPECT_NE(text.find(std::string("\t<key>Kept</key>\n\t") + c.written + "\n"),
                      std::string::npos)
                << c.read << " came back as " << text;
        } else {
            // Text read from memory has no path, so the message puts (memory) in its place.
            EXPECT_NE(text.find("refused: (memory): line 1, at /Kept: "), std::string::npos)
                << c.read << ": " << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << c.read << ": " << text;
        }
    }
}

TEST_F(PropertyListTest, IntegersAboveTheSignedRangeStayApartFromNegativeOnes) {
    // All 64 bits are set in this value, the same pattern as -1 in a signed integer, so comparing
    // only the bits would make the two lists equal.
    const std::string large = inDict("<integer>18446744073709551615</integer>");
    const std::string minusOne = inDict("<integer>-1</integer>");
    Owned<CFDictionaryRef> a(static_cast<CFDictionaryRef>(
        PXPropertyListCreateFromXML(large.data(), large.size(), nullptr)));
    Owned<CFDictionaryRef> b(static_cast<CFDictionaryRef>(
        PXPropertyListCreateFromXML(minusOne.data(), minusOne.size(), nullptr)));
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(CFEqual(a.get(), b.get()));
    SInt64 value = 0;
    // The value is too large for SInt64. The false return tells that, where the converted number
    // alone could be taken for a real one.
    EXPECT_FALSE(
        CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(a.get(), CFSTR("Kept"))),
                         kCFNumberSInt64Type, &value))
        << "a value that does not fit must say so";
}

// Settings files, Info.plist files and nibs written before must stay the
// same, byte for byte, when read and written again.
TEST_F(PropertyListTest, WrittenTextKeepsItsLayout) {
    // What lies inside a container is indented one tab further, with the top dictionary at none.
    // An empty string keeps both tags, while an empty array or dictionary becomes a single one.
    // Ampersands and angle brackets are escaped; quotes, the apostrophe and the tab stand as they
    // are.
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                 "<plist version=\"1.0\">\n"
                                 "<dict>\n"
                                 "\t<key>a &amp; &lt;b&gt;</key>\n"
                                 "\t<string>\"x\" 'y'\tz</string>\n"
                                 "\t<key>Empty</key>\n"
                                 "\t<string></string>\n"
                                 "\t<key>List</key>\n"
                                 "\t<array>\n"
                                 "\t\t<array/>\n"
                                 "\t\t<dict/>\n"
                                 "\t\t<true/>\n"
                                 "\t\t<integer>-7</integer>\n"
                                 "\t\t<real>0.5</real>\n"
                                 "\t</array>\n"
                                 "</dict>\n"
                                 "</plist>\n";
    EXPECT_EQ(rewritten(expected), expected);
    // The same content in other spellings: a bare closing angle bracket, quotes and a tab as
    // references, the empty string and dictionary in their other form, .5 for 0.5. The writer has
    // one form for each, so the result is the same text.
    EXPECT_EQ(
        rewritten("<plist version=\"1.0\"><dict><key>a &amp; &lt;b></key><string>&quot;x&quot;"
                  " &apos;y&apos;&#9;z</string><key>Empty</key><string/><key>List</key>"
                  "<array><array/><dict></dict><true/><integer>-7</integer><real>.5</real>"
                  "</array></dict></plist>"),
        expected);
}

TEST_F(PropertyListTest, BytesThatAreNotUTF8AreShownEscapedWithTheReason) {
    // A file name in Latin-1, and a damaged file: the reason must survive.
    const std::string latin = dir.file("R\xE9glages.plist");
    writeFile(latin, "<plist version=\"1.0\"><dict><key>A</key>");
    const std::string badKey = dir.file("key.plist");
    // The text before the value does not depend on it, so the place of Kept in inDict("") holds
    // here too. The replacement is also four bytes long, the last of them not valid UTF-8.
    writeFile(badKey, inDict("<true/>").replace(inDict("").find("Kept"), 4, "Caf\xE9"));
    const std::string badText = dir.file("text.plist");
    writeFile(badText, inDict("<string>Caf\xE9</string>"));
    // The message is compared whole, not searched. The byte E9 has to appear as the four
    // characters backslash, x, E and 9, in the file's path in the first case and in the key in the
    // second.
    const struct {
        std::string path;
        std::string says;
    } cases[] = {
        {latin, dir.file("R\\xE9glages.plist") +
                    ": not a well-formed XML property list: line 1, at /A: <dict> is not closed"},
        {badKey, badKey + ": line 1, at /Caf\\xE9: a key that is not UTF-8"},
        {badText, badText + ": line 1, at /Kept: text that is not UTF-8"},
    };
    for (const auto& c : cases) {
        CFStringRef error = nullptr;
        EXPECT_EQ(PXPropertyListCreateFromFile(c.path.c_str(), &error), nullptr);
        Owned<CFStringRef> owned(error);
        EXPECT_EQ(utf8Of(error), c.says);
    }
}

// XML cannot hold U+0000: a string holding one would come back cut short.
TEST_F(PropertyListTest, ANulCharacterIsRefusedBothWays) {
    // The count of 17 is 8 for the opening tag and 9 for com.r4400; the NUL is added by itself, as
    // a plain literal would end there.
    const std::string xml = inDict(std::string("<string>com.r4400", 17) + '\0' + "Setup</string>");
    CFStringRef error = nullptr;
    EXPECT_EQ(PXPropertyListCreateFromXML(xml.data(), xml.size(), &error), nullptr);
    Owned<CFStringRef> owned(error);
    EXPECT_NE(utf8Of(error).find("a NUL character"), std::string::npos) << utf8Of(error);

    const char bytes[] = "com.r4400\0Setup";
    // Built from bytes and a length of 15, since a C string would end at the NUL after nine
    // characters.
    Owned<CFStringRef> string(
        CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes), sizeof bytes - 1,
                                kCFStringEncodingUTF8, false));
    ASSERT_TRUE(string);
    CFStringRef writeError = nullptr;
    EXPECT_EQ(PXPropertyListCopyXML(string.get(), &writeError), nullptr);
    Owned<CFStringRef> ownedWrite(writeError);
    EXPECT_NE(utf8Of(writeError).find("a NUL character"), std::string::npos) << utf8Of(writeError);
}

TEST_F(PropertyListTest, AFifoIsRefusedWithoutWaitingForAWriter) {
    const std::string fifo = dir.file("settings.plist");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits until someone opens it for writing, so the read
    // runs on a thread of its own and this one can give up waiting. The lambda releases its
    // objects there and hands back only a string.
    auto reading = std::async(std::launch::async, [&] {
        CFStringRef error = nullptr;
        CFPropertyListRef plist = PXPropertyListCreateFromFile(fifo.c_str(), &error);
        std::string said = utf8Of(error);
        if (error) CFRelease(error);
        if (plist) CFRelease(plist);
        return said;
    });
    if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Let the blocked reader go, so that the test fails instead of hanging.
        int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK the open fails instead of waiting when no reader is there, and then
        // there is no descriptor to close. Otherwise opening is enough to wake the reader, and
        // closing gives it an end of file.
        if (writer >= 0) ::close(writer);
        ADD_FAILURE() << "the reader waited for a writer";
    }
    EXPECT_EQ(reading.get(), fifo + ": not a regular file");
}

} // namespace
