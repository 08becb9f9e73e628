// Saving print settings to a file and reading them back.
#include "cf_refs.h"
#include "leak_check.h"
#include "temp_dir.h"

#include <platform/print_session.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

namespace {

using test_support::LeakCheckedTest;
using test_support::Owned;
using test_support::readFile;
using test_support::TempDir;
using test_support::utf8Of;
using test_support::writeFile;

// Saves tickets to property list files, reads them back, and checks that a refused load or save
// leaves both the ticket and the file on disk as they were. The fixture supplies a session, one
// empty print settings ticket and a temporary directory; its helpers fill a ticket, write a file
// by hand or confirm that a ticket is still empty. Ticket items and PPD choices are held apart in
// memory but share one file, so the tests compare both. Error strings come back through an out
// parameter and belong to the caller, who wraps them in Owned.
class TicketFileTest : public LeakCheckedTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(PMCreateSession(&session), kPMNoError);
        ticket = newSettings();
    }
    void TearDown() override {
        // Releasing the session ends every ticket the test made, so this has to come before the
        // base class's teardown.
        EXPECT_EQ(PMRelease(session), kPMNoError);
        LeakCheckedTest::TearDown();
    }
    PMTicketRef newSettings() {
        PMTicketRef created = kPMNoTicket;
        EXPECT_EQ(PXSessionCreateTicket(session, kPMPrintSettingsTicketType, &created), kPMNoError);
        return created;
    }
    CFMutableDictionaryRef ppdOf(PMTicketRef t) {
        CFMutableDictionaryRef ppd = nullptr;
        // EXPECT lets the helper carry on after a failure, in which case it returns null. The
        // dictionary is the ticket's own and is only borrowed, so callers write to it directly and
        // do not release it.
        EXPECT_EQ(PMTicketGetPPDDict(t, 0, 0, &ppd), kPMNoError);
        return ppd;
    }
    void fillSettings(PMTicketRef t) {
        const void* feed[] = {CFSTR("InputSlot"), CFSTR("Tray2")};
        Owned<CFArrayRef> array(CFArrayCreate(nullptr, feed, 2, &kCFTypeArrayCallBacks));
        // A failed ASSERT returns from this helper only; the calling test goes on with a partly
        // filled ticket.
        ASSERT_EQ(PMTicketSetBoolean(t, kPMCopyCollateKey, true), kPMNoError);
        ASSERT_EQ(PMTicketSetSInt32(t, kPMDuplexingKey, kPMDuplexNoTumble), kPMNoError);
        ASSERT_EQ(PMTicketSetCFArray(t, kPMPrimaryPaperFeedKey, array.get()), kPMNoError);
        CFDictionarySetValue(ppdOf(t), CFSTR("QZStaple"), CFSTR("TopLeft"));
        CFDictionarySetValue(ppdOf(t), CFSTR("QZPunch"), CFSTR("2Holes"));
    }
    // Writes a settings file by hand, with one item or PPD choice given as XML.
    void writeSettings(const std::string& path, const std::string& items, const std::string& ppd) {
        // The collate item is valid and comes first, so a file refused for a later entry has
        // already offered something that could be taken. Without it, expectUntouched could not
        // show that loading is all or nothing. The items and ppd strings are pasted in as raw XML
        // and have to be complete key and value pairs.
        writeFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>" +
                            std::string(PXStringGetUTF8(kPMCopyCollateKey)) + "</key><false/>" +
                            items + "<key>" + PXStringGetUTF8(kPXPPDDictKey) + "</key><dict>" +
                            ppd + "</dict></dict></plist>\n");
    }
    void expectUntouched(PMTicketRef t) {
        CFDictionaryRef items = nullptr;
        ASSERT_EQ(PXTicketCopyItems(t, &items), kPMNoError);
        // The copied dictionary belongs to the caller, and this wrapper releases it even if a
        // later check fails.
        Owned<CFDictionaryRef> owned(items);
        EXPECT_EQ(CFDictionaryGetCount(items), 0) << "the ticket took part of a refused file";
        EXPECT_EQ(CFDictionaryGetCount(ppdOf(t)), 0)
            << "the PPD dictionary took part of a refused file";
    }

    TempDir dir;
    PMPrintSession session = nullptr;
    PMTicketRef ticket = kPMNoTicket;
};

TEST_F(TicketFileTest, SavedSettingsComeBackIntoAFreshTicket) {
    fillSettings(ticket);
    std::string path = dir.file("settings.plist");
    CFStringRef error = nullptr;
    ASSERT_EQ(PXTicketWriteToFile(ticket, path.c_str(), &error), kPMNoError) << utf8Of(error);

    PMTicketRef fresh = newSettings();
    ASSERT_EQ(PXTicketReadFromFile(fresh, path.c_str(), &error), kPMNoError) << utf8Of(error);
    CFDictionaryRef a = nullptr, b = nullptr;
    ASSERT_EQ(PXTicketCopyItems(ticket, &a), kPMNoError);
    ASSERT_EQ(PXTicketCopyItems(fresh, &b), kPMNoError);
    Owned<CFDictionaryRef> ownedA(a), ownedB(b);
    EXPECT_TRUE(CFEqual(a, b));
    // The PPD choices are not among the copied items, so the comparison above does not cover them.
    EXPECT_TRUE(CFEqual(ppdOf(ticket), ppdOf(fresh)));
    SInt32 duplex = 0;
    EXPECT_EQ(PMTicketGetSInt32(fresh, 0, 0, kPMDuplexingKey, &duplex), kPMNoError);
    EXPECT_EQ(duplex, kPMDuplexNoTumble);
}

TEST_F(TicketFileTest, SavedFileIsReadByThePropertyListTool) {
    fillSettings(ticket);
    std::string path = dir.file("settings.plist");
    ASSERT_EQ(PXTicketWriteToFile(ticket, path.c_str(), nullptr), kPMNoError);
    std::string binary = dir.file("settings.bin");
    // Converts the saved XML to binary and then back to XML, so the file read at the end was
    // written by the tool and not by the code under test. A missing plistutil also gives a nonzero
    // status and fails the test.
    std::string command = "plistutil -i '" + path + "' -o '" + binary + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // These eight bytes open a binary property list, which proves that the tool converted the file
    // and did not just copy it.
    EXPECT_EQ(readFile(binary).substr(0, 8), "bplist00");
    std::string xml = dir.file("again.plist");
    command = "plistutil -i '" + binary + "' -o '" + xml + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    PMTicketRef fresh = newSettings();
    ASSERT_EQ(PXTicketReadFromFile(fresh, xml.c_str(), nullptr), kPMNoError);
    EXPECT_TRUE(CFEqual(ppdOf(ticket), ppdOf(fresh)));
}

TEST_F(TicketFileTest, RefusedFilesNameThemselvesAndChangeNothing) {
    struct Case {
        const char* what;
        std::string items;
        std::string ppd;
        const char* reason;
    } cases[] = {
        {"dictionary as an item", "<key>com.r4400.test.Bad</key><dict/>",
         "<key>QZStaple</key><string>None</string>", "com.r4400.test.Bad is a dictionary"},
        {"number as a PPD choice", "",
         "<key>QZStaple</key><string>None</string><key>QZPunch</key><integer>2</integer>",
         "PPD choice QZPunch is a number"},
        {"array holding a dictionary", "<key>com.r4400.test.List</key><array><dict/></array>", "",
         "com.r4400.test.List is an array"},
        {"date as an item", "<key>com.r4400.test.When</key><date>2024-01-01T00:00:00Z</date>", "",
         "type date"},
        {"integer that is no number", "<key>com.r4400.test.Count</key><integer>abc</integer>", "",
         "at /com.r4400.test.Count: \"abc\" is not an integer"},
    };
    // All cases share one ticket, which works only because each refusal leaves it empty. In the
    // second case QZStaple is a valid string and comes before the integer 2 for QZPunch; the load
    // must fail on QZPunch and must not keep QZStaple either.
    for (const Case& c : cases) {
        std::string path = dir.file("bad.plist");
        writeSettings(path, c.items, c.ppd);
        std::string before = readFile(path);
        CFStringRef error = nullptr;
        EXPECT_EQ(PXTicketReadFromFile(ticket, path.c_str(), &error), kPMInvalidValue) << c.what;
        Owned<CFStringRef> owned(error);
        EXPECT_NE(utf8Of(error).find(path + ": "), std::string::npos) << utf8Of(error);
        EXPECT_NE(utf8Of(error).find(c.reason), std::string::npos)
            << c.what << ": " << utf8Of(error);
        expectUntouched(ticket);
        EXPECT_EQ(readFile(path), before);
    }
}

// Items of other parts of the system ride along in the file; a load and a
// save must not change them.
TEST_F(TicketFileTest, ItemsTheDialogDoesNotOwnComeBackExactly) {
    // The values sit where a careless conversion loses something. The first is 2^64 - 1 and the
    // second 2^63, one more than a signed 64-bit integer can hold; the third is -2^63, the lowest
    // it can hold. The first real needs all 17 digits to be written as it was read, and the last
    // must stay a real and not turn into the integer 3.
    const char* const kept[] = {"<integer>18446744073709551615</integer>",
                                "<integer>9223372036854775808</integer>",
                                "<integer>-9223372036854775808</integer>",
                                "<real>0.10000000000000001</real>", "<real>3</real>"};
    std::string items;
    for (size_t i = 0; i < std::size(kept); ++i)
        items += "<key>com.other.Item" + std::to_string(i) + "</key>" + kept[i];
    const std::string path = dir.file("other.plist");
    writeSettings(path, items, "");
    CFStringRef error = nullptr;
    ASSERT_EQ(PXTicketReadFromFile(ticket, path.c_str(), &error), kPMNoError) << utf8Of(error);
    const std::string saved = dir.file("saved.plist");
    ASSERT_EQ(PXTicketWriteToFile(ticket, saved.c_str(), &error), kPMNoError) << utf8Of(error);
    const std::string text = readFile(saved);
    // The search text joins key and value with the line break and single tab the writer puts
    // between them, so a value saved under the wrong key does not pass. A change of indentation in
    // the writer breaks this check too.
    for (size_t i = 0; i < std::size(kept); ++i)
        EXPECT_NE(text.find("<key>com.other.Item" + std::to_string(i) + "</key>\n\t" + kept[i]),
                  std::string::npos)
            << kept[i] << " in\n"
            << text;
}

TEST_F(TicketFileTest, ADamagedFileNamedInLatin1KeepsItsReason) {
    // The hex escape ends at the g, which is no hex digit, so the name holds the single byte E9.
    // That is an accented e in Latin-1 but not valid UTF-8 before a g, so the path cannot go into
    // a UTF-8 message unchanged.
    const std::string path = dir.file("R\xE9glages.plist");
    writeFile(path, "<plist version=\"1.0\">\n<dict>\n<key>A</key><true/>\n");
    CFStringRef error = nullptr;
    EXPECT_EQ(PXTicketReadFromFile(ticket, path.c_str(), &error), kPMInvalidValue);
    Owned<CFStringRef> owned(error);
    EXPECT_EQ(utf8Of(error),
              dir.file("R\\xE9glages.plist") +
                  ": not a well-formed XML property list: line 4: <dict> is not closed");
    expectUntouched(ticket);
}

TEST_F(TicketFileTest, DamagedOrMissingFileIsRefused) {
    fillSettings(ticket);
    std::string good = dir.file("good.plist");
    ASSERT_EQ(PXTicketWriteToFile(ticket, good.c_str(), nullptr), kPMNoError);
    std::string damaged = dir.file("damaged.plist");
    std::string text = readFile(good);
    // Half of a valid file is cut off inside the list, so the closing tags are missing.
    writeFile(damaged, text.substr(0, text.size() / 2));

    PMTicketRef fresh = newSettings();
    CFStringRef error = nullptr;
    EXPECT_EQ(PXTicketReadFromFile(fresh, damaged.c_str(), &error), kPMInvalidValue);
    Owned<CFStringRef> owned(error);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The line number is left out because it depends on where the cut falls.
    EXPECT_EQ(utf8Of(error).rfind(damaged + ": not a well-formed XML property list: line ", 0), 0u)
        << utf8Of(error);
    EXPECT_EQ(readFile(damaged), text.substr(0, text.size() / 2));
    expectUntouched(fresh);

    CFStringRef missingError = nullptr;
    std::string missing = dir.file("missing.plist");
    // A file that does not exist has its own status, so callers can tell it from a damaged one.
    EXPECT_EQ(PXTicketReadFromFile(fresh, missing.c_str(), &missingError), fnfErr);
    Owned<CFStringRef> owned2(missingError);
    EXPECT_NE(utf8Of(missingError).find(missing), std::string::npos);
}

TEST_F(TicketFileTest, UnsaveableTicketLeavesTheOldFileAlone) {
    std::string path = dir.file("settings.plist");
    // A UUID is a valid Core Foundation object but not a property list type, so the ticket accepts
    // it and only saving fails.
    Owned<CFUUIDRef> uuid(
        CFUUIDCreateFromString(nullptr, CFSTR("BDB091F4-E57F-11D3-B5CC-0050E4603277")));
    struct Case {
        CFStringRef key;
        CFTypeRef value;
        OSStatus status;
        std::string says;
    } cases[] = {
        {CFSTR("com.r4400.test.Odd"), uuid.get(), kPMInvalidValue,
         ": cannot save: the value of com.r4400.test.Odd"},
        // The PPD choices are saved under this name: an item of its own
        // would be lost in the file.
        {kPXPPDDictKey, CFSTR("an item"), kPMInvalidKey,
         ": the ticket has an item named " + utf8Of(kPXPPDDictKey) + ", which is reserved"},
    };
    for (const Case& c : cases) {
        writeFile(path, "previous settings");
        // A ticket of its own for each case keeps the bad item of one from causing the refusal of
        // the next.
        PMTicketRef t = newSettings();
        ASSERT_EQ(PMTicketSetItem(t, c.key, c.value), kPMNoError);
        CFStringRef error = nullptr;
        EXPECT_EQ(PXTicketWriteToFile(t, path.c_str(), &error), c.status) << c.says;
        Owned<CFStringRef> owned(error);
        EXPECT_NE(utf8Of(error).find(path + c.says), std::string::npos) << utf8Of(error);
        EXPECT_EQ(readFile(path), "previous settings") << c.says;
        // The empty braces are the end iterator, so this counts directory entries. One entry means
        // that only settings.plist is there and the failed save left no temporary file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
}

// What pdehost does for --save: the settings are staged while the run goes
// on and take the file's place only when it ends well.
TEST_F(TicketFileTest, StagedSettingsTakeTheFilesPlaceOnlyWhenCommitted) {
    fillSettings(ticket);
    std::string path = dir.file("settings.plist");
    writeFile(path, "previous settings");
    PXStagedFileRef staged = nullptr;
    CFStringRef error = nullptr;
    ASSERT_EQ(PXStagedFileCreate(path.c_str(), &staged, &error), 0) << utf8Of(error);
    ASSERT_EQ(PXTicketWriteToStagedFile(ticket, staged, &error), kPMNoError) << utf8Of(error);
    // Writing to the staged file has succeeded by now, yet a reader of the path still sees the old
    // content.
    EXPECT_EQ(readFile(path), "previous settings");
    EXPECT_EQ(PXStagedFileCommit(staged, &error), 0) << utf8Of(error);
    // Committing does not free the handle; it has to be disposed of after success as well as after
    // failure.
    PXStagedFileDispose(staged);

    PMTicketRef fresh = newSettings();
    ASSERT_EQ(PXTicketReadFromFile(fresh, path.c_str(), &error), kPMNoError) << utf8Of(error);
    EXPECT_TRUE(CFEqual(ppdOf(ticket), ppdOf(fresh)));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(TicketFileTest, AnUnsaveableTicketSpoilsItsStagedFile) {
    std::string path = dir.file("settings.plist");
    writeFile(path, "previous settings");
    Owned<CFUUIDRef> uuid(
        CFUUIDCreateFromString(nullptr, CFSTR("BDB091F4-E57F-11D3-B5CC-0050E4603277")));
    ASSERT_EQ(PMTicketSetItem(ticket, CFSTR("com.r4400.test.Odd"), uuid.get()), kPMNoError);
    PXStagedFileRef staged = nullptr;
    CFStringRef error = nullptr;
    ASSERT_EQ(PXStagedFileCreate(path.c_str(), &staged, &error), 0) << utf8Of(error);
    EXPECT_EQ(PXTicketWriteToStagedFile(ticket, staged, &error), kPMInvalidValue);
    Owned<CFStringRef> refused(error);
    EXPECT_NE(utf8Of(error).find(path + ": cannot save: the value of com.r4400.test.Odd"),
              std::string::npos)
        << utf8Of(error);
    // Committing now would put an empty file in place of the settings.
    CFStringRef commitError = nullptr;
    EXPECT_NE(PXStagedFileCommit(staged, &commitError), 0);
    Owned<CFStringRef> notCommitted(commitError);
    // Disposing comes before the directory count, which expects the uncommitted data to have left
    // no file behind.
    PXStagedFileDispose(staged);
    EXPECT_EQ(readFile(path), "previous settings");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

} // namespace
