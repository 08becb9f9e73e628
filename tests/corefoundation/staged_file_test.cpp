// Writing a file in place of another: what the replaced file keeps (its
// links, its mode), what a new file gets, and what a failure leaves behind.
#include "cf_refs.h"
#include "leak_check.h"
#include "temp_dir.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using test_support::LeakCheckedTest;
using test_support::makeUTF8;
using test_support::Owned;
using test_support::readFile;
using test_support::TempDir;
using test_support::utf8Of;
using test_support::writeFile;

// The folder is new and empty for each test, so names() can be compared with a complete list: a
// temporary file left next to the target shows up as an extra name. All the tests call the library
// from outside and judge it by status, reason and what the folder holds afterwards.
class StagedFileTest : public LeakCheckedTest {
  protected:
    // Writes a property list of one string to path; the status and reason.
    OSStatus save(const std::string& path, const char* text, std::string* reason = nullptr) {
        Owned<CFStringRef> value(makeUTF8(text));
        // Starts as null so that a call that sets no error gives an empty reason.
        CFStringRef error = nullptr;
        OSStatus status = PXPropertyListWriteToFile(value.get(), path.c_str(), &error);
        // Holds the error until the function returns, so that the raw pointer can still be read
        // for the reason and is released on every path.
        Owned<CFStringRef> owned(error);
        if (reason) *reason = error ? utf8Of(error) : "";
        return status;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            found.push_back(entry.path().filename().string());
        // A directory iterator promises no order, so the names are sorted before they are compared
        // with fixed lists.
        std::sort(found.begin(), found.end());
        return found;
    }
    static mode_t modeOf(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        // Drops the file type bits and keeps the permissions with the setuid, setgid and sticky
        // bits. A failed stat leaves info zeroed, so the result is then 0 as well as a reported
        // failure.
        return info.st_mode & 07777;
    }

    TempDir dir;
};

// Sets the umask for one test and puts the old one back.
class Umask {
  public:
    // The umask belongs to the whole process and can only be read by setting it, so one call both
    // installs the new mask and yields the old one.
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

  private:
    mode_t old_;
};

TEST_F(StagedFileTest, ALinkIsWrittenThroughAndStaysALink) {
    writeFile(dir.file("real.plist"), "old");
    fs::create_directory(dir.path() / "links");
    // A relative link is read from its own folder, and a chain is followed to its end.
    fs::create_symlink("../real.plist", dir.path() / "links/first.plist");
    // The save goes from second.plist to first.plist beside it, then to ../real.plist, which from
    // links/ is the file at the top of the folder. Resolved against the working directory, neither
    // link would be found.
    fs::create_symlink("first.plist", dir.path() / "links/second.plist");
    // A link to a file that does not exist yet creates that file.
    fs::create_symlink(dir.file("later.plist"), dir.path() / "dangling.plist");

    ASSERT_EQ(save(dir.file("links/second.plist"), "through two links"), 0);
    ASSERT_EQ(save(dir.file("dangling.plist"), "made at the far end"), 0);

    // is_symlink looks at the link itself, not at its target, so a save that put a regular file in
    // the link's place would fail here.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "links/first.plist"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "links/second.plist"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.plist"));
    EXPECT_NE(readFile(dir.file("real.plist")).find("through two links"), std::string::npos);
    EXPECT_NE(readFile(dir.file("later.plist")).find("made at the far end"), std::string::npos);
    EXPECT_EQ(names(),
              (std::vector<std::string>{"dangling.plist", "later.plist", "links", "real.plist"}));
}

TEST_F(StagedFileTest, AReplacedFileKeepsItsMode) {
    // With this mask a newly created file could not have mode 0666, only 0644. That case therefore
    // shows that the old mode is carried over without the umask being applied.
    Umask mask(022);
    for (mode_t mode : {0600, 0640, 0444, 0666}) {
        std::string path = dir.file("settings.plist");
        // The round for 0444 leaves a file that an ordinary user cannot open for writing, so
        // writeFile needs it gone. In the first round there is nothing to remove, which is not an
        // error.
        fs::remove(path);
        writeFile(path, "old");
        // chmod sets the mode exactly, whereas the mode of a file being created is cut down by the
        // umask.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_EQ(save(path, "new"), 0);
        EXPECT_EQ(modeOf(path), mode) << std::oct << mode;
    }
}

TEST_F(StagedFileTest, ANewFileGetsWhatTheUmaskAllows) {
    // The expected mode is 0666 without the bits in the umask: 027 removes group write and all
    // access for others, which leaves 0640.
    struct Case {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0644}, {077, 0600}, {027, 0640}, {0, 0666}};
    for (const Case& c : cases) {
        Umask mask(c.umask);
        std::string path = dir.file("new.plist");
        // Without this the second round would replace the file of the first and keep its mode,
        // 0644, instead of creating one under the new umask.
        fs::remove(path);
        ASSERT_EQ(save(path, "new"), 0);
        EXPECT_EQ(modeOf(path), c.mode) << "umask " << std::oct << c.umask;
    }
}

TEST_F(StagedFileTest, AFailedWriteLeavesTheOldFileAndNothingElse) {
    std::string path = dir.file("settings.plist");
    writeFile(path, "old contents");
    // The file size limit turns the write of anything longer into EFBIG.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit also raises SIGXFSZ, whose default action ends the process. Only when
    // it is ignored does the write return EFBIG.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. An unprivileged process cannot raise a hard limit again, so
    // the old value could not be put back.
    struct rlimit small = {32, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The results are only stored while the limit is in force and checked once it is lifted, since
    // the limit holds for every regular file the process writes, including a log of the test
    // output.
    std::string reason;
    OSStatus status = save(path, "far more text than the thirty-two bytes allowed", &reason);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(status, EFBIG);
    EXPECT_NE(reason.find(path + ": cannot write: "), std::string::npos) << reason;
    EXPECT_EQ(readFile(path), "old contents");
    EXPECT_EQ(names(), std::vector<std::string>{"settings.plist"});
}

TEST_F(StagedFileTest, OnlyAFileIsReplaced) {
    fs::create_directory(dir.path() / "folder.plist");
    // Nothing reads from this FIFO, so a plain open for writing would block; the refusal has to
    // come without one.
    ASSERT_EQ(::mkfifo(dir.file("fifo.plist").c_str(), 0600), 0);
    for (const char* name : {"folder.plist", "fifo.plist"}) {
        std::string reason;
        EXPECT_NE(save(dir.file(name), "x", &reason), 0) << name;
        EXPECT_NE(reason.find(dir.file(name) + ": not a regular file"), std::string::npos)
            << reason;
    }
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder.plist"));
    EXPECT_TRUE(fs::is_fifo(dir.path() / "fifo.plist"));
    EXPECT_EQ(names(), (std::vector<std::string>{"fifo.plist", "folder.plist"}));
}

TEST_F(StagedFileTest, TheTargetChangesOnlyWhenCommitted) {
    std::string path = dir.file("settings.plist");
    // The same steps run first without and then with the commit, so the commit alone accounts for
    // the difference in the target.
    for (bool commit : {false, true}) {
        writeFile(path, "old");
        PXStagedFileRef staged = nullptr;
        CFStringRef error = nullptr;
        // The streamed message is evaluated only when the assertion fails, so utf8Of is not called
        // on the null error of a successful call.
        ASSERT_EQ(PXStagedFileCreate(path.c_str(), &staged, &error), 0) << utf8Of(error);
        ASSERT_EQ(PXPropertyListWriteToStagedFile(CFSTR("new"), staged, &error), 0)
            << utf8Of(error);
        EXPECT_EQ(readFile(path), "old") << "written before the commit";
        if (commit) {
            EXPECT_EQ(PXStagedFileCommit(staged, &error), 0) << utf8Of(error);
        }
        // Dispose is called in both rounds: it ends a staged file that was committed as well as
        // one that is being abandoned.
        PXStagedFileDispose(staged);
        EXPECT_EQ(readFile(path).find("<string>new</string>") != std::string::npos, commit);
        EXPECT_EQ(names(), std::vector<std::string>{"settings.plist"});
    }
}

TEST_F(StagedFileTest, AStagedFileThatFailedCannotBeCommitted) {
    std::string path = dir.file("settings.plist");
    writeFile(path, "old");
    // A URL is not a property list type, so it serves as the value that cannot be written.
    Owned<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>("/tmp"), 4, true));
    PXStagedFileRef staged = nullptr;
    CFStringRef error = nullptr;
    ASSERT_EQ(PXStagedFileCreate(path.c_str(), &staged, &error), 0) << utf8Of(error);
    ASSERT_EQ(PXStagedFileWrite(staged, "<plist>", 7, &error), 0) << utf8Of(error);
    // A value that cannot be written spoils what was staged before it.
    EXPECT_EQ(PXPropertyListWriteToStagedFile(url.get(), staged, &error), EINVAL);
    Owned<CFStringRef> refused(error);
    EXPECT_NE(utf8Of(error).find(path + ": cannot write"), std::string::npos) << utf8Of(error);
    // A separate variable, because refused still owns the first error and the commit reports one
    // of its own.
    CFStringRef commitError = nullptr;
    EXPECT_NE(PXStagedFileCommit(staged, &commitError), 0);
    Owned<CFStringRef> notCommitted(commitError);
    EXPECT_NE(utf8Of(commitError).find(path + ": "), std::string::npos) << utf8Of(commitError);
    PXStagedFileDispose(staged);
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"settings.plist"});
}

} // namespace
