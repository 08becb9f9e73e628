// The cache folder's record of images checked in full: a new process opens
// an image the record vouches for without checking its records again, and
// checks in full any image changed since, any the record cannot vouch for,
// and verifies the checksum of every one.
#include "ppd_cache.h"
#include "ppd_cache_checked.h"
#include "ppd_image.h"
#include "ppd_image_format.h"
#include "ppd_test_support.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ppdtest;

namespace {

const char* kPpd = "*PPD-Adobe: \"4.3\"\n*OpenUI *A/Alpha: PickOne\n*DefaultA: X\n"
                   "*A X/Ex: \"\"\n*A Y/Why: \"\"\n*CloseUI: *A\n*OpenUI *B: Boolean\n"
                   "*DefaultB: Off\n*B On: \"\"\n*B Off: \"\"\n*CloseUI: *B\n"
                   "*UIConstraints: *A X *B On\n";

// What the first open of a new process met.
struct FirstOpen {
    bool opened = false;
    bool rebuilt = false;
    bool fromCache = false;
    uint64_t recordChecks = 0; // images whose records it checked
};

class CheckedRecord : public PpdTest {
  protected:
    void SetUp() override {
        PpdTest::SetUp();
        ppd_ = write("p.ppd", kPpd);
        waitForTheClockToPass(ppd_);
        ASSERT_TRUE(ppdlib::openCompiledPpd(ppd_).cacheWritten);
        image_ = ppdlib::cacheFileFor(ppd_);
        record_ = cacheDir() + "/" + ppdlib::kCheckedRecordName;
        good_ = readFile(image_);
        // A rewrite in the tick of the write would keep the stamp the
        // writer saw: the first process to read the image records it.
        ASSERT_NE(access(record_.c_str(), F_OK), 0) << "the writer records nothing";
        waitForTheClockToPass(image_);
    }
    // Opens the PPD in a new process, which knows only what the folder
    // holds.
    FirstOpen openInNewProcess() {
        int pipe_[2];
        EXPECT_EQ(pipe(pipe_), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipe_[0]);
            FirstOpen seen;
            const uint64_t before = ppdlib::recordChecksSoFar();
            const auto out = ppdlib::openCompiledPpd(ppd_);
            seen.opened = out.ppd && out.ppd->view().constraintCount() == 1;
            seen.rebuilt = out.rebuilt;
            seen.fromCache = out.ppd && out.ppd->mappedFromCache();
            seen.recordChecks = ppdlib::recordChecksSoFar() - before;
            const bool told = ::write(pipe_[1], &seen, sizeof seen) == sizeof seen;
            _exit(told ? 0 : 1);
        }
        close(pipe_[1]);
        FirstOpen seen;
        EXPECT_EQ(::read(pipe_[0], &seen, sizeof seen), static_cast<ssize_t>(sizeof seen));
        close(pipe_[0]);
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return seen;
    }
    // The image with its keyword names out of order, sealed again: sound
    // but for its records, which the compiler never writes so.
    std::string resealedOutOfOrder() const {
        std::string bytes = good_;
        ppdlib::ImageHeader h;
        std::memcpy(&h, bytes.data(), sizeof h);
        auto* byName = reinterpret_cast<uint16_t*>(bytes.data() + h.mainsByName.offset);
        std::swap(byName[0], byName[1]);
        h.checksum = ppdlib::imageChecksum(
            std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        std::memcpy(bytes.data(), &h, sizeof h);
        return bytes;
    }
    static ppdlib::FileStamp stampOf(const std::string& file) {
        struct stat st {};
        EXPECT_EQ(stat(file.c_str(), &st), 0) << file;
        auto ns = [](const timespec& t) {
            return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
        };
        return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                static_cast<int64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
    }
    std::string imageName() const { return image_.substr(cacheDir().size() + 1); }

    std::string ppd_, image_, record_, good_;
};

TEST_F(CheckedRecord, ANewProcessOpensARecordedImageWithoutCheckingItsRecords) {
    const FirstOpen first = openInNewProcess();
    EXPECT_TRUE(first.opened && first.fromCache && !first.rebuilt);
    EXPECT_EQ(first.recordChecks, 1u) << "nothing recorded yet: checked in full";
    struct stat st {};
    ASSERT_EQ(stat(record_.c_str(), &st), 0) << "the process that checked it records it";
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    const FirstOpen second = openInNewProcess();
    EXPECT_TRUE(second.opened && second.fromCache && !second.rebuilt);
    EXPECT_EQ(second.recordChecks, 0u) << "recorded: only its seal and layout are checked";
}

// Whatever changed the image after it was recorded gives it another
// identity, and a resealed image that the compiler could not have written
// is refused as if nothing had been recorded.
TEST_F(CheckedRecord, AnImageChangedAfterItsCheckIsCheckedInFullAgain) {
    const struct {
        const char* what;
        std::function<void(const std::string& forged)> change;
    } cases[] = {
        {"rewritten in place, its modification time put back",
         [&](const std::string& forged) {
             struct stat st {};
             ASSERT_EQ(stat(image_.c_str(), &st), 0);
             writeFile(image_, forged);
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, image_.c_str(), times, 0), 0);
         }},
        {"replaced by a rename",
         [&](const std::string& forged) {
             const std::string staged = image_ + ".forged";
             writeFile(staged, forged);
             ASSERT_EQ(chmod(staged.c_str(), 0600), 0);
             ASSERT_EQ(rename(staged.c_str(), image_.c_str()), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(readFile(image_), good_);
        waitForTheClockToPass(image_);
        ASSERT_EQ(openInNewProcess().recordChecks, 1u);
        ASSERT_EQ(openInNewProcess().recordChecks, 0u) << "recorded";
        const std::string forged = resealedOutOfOrder();
        c.change(forged);
        ASSERT_EQ(readFile(image_), forged);
        const FirstOpen after = openInNewProcess();
        EXPECT_TRUE(after.rebuilt) << "the forged image is refused";
        EXPECT_TRUE(after.opened);
        EXPECT_EQ(readFile(image_), good_) << "and replaced by the compiler's";
    }
}

// A record is believed only as an image is: a file of the user's own with
// mode 0600, whole; anything else vouches for nothing, and the process
// that checks the image in full then records it anew.
TEST_F(CheckedRecord, ARecordIsBelievedOnlyWhenTheUsersOwnAndWhole) {
    const struct {
        const char* what;
        std::function<void()> spoil;
    } cases[] = {
        {"a record others may write", [&] { ASSERT_EQ(chmod(record_.c_str(), 0666), 0); }},
        {"a link to a sound record",
         [&] {
             const std::string elsewhere = path("elsewhere");
             ASSERT_EQ(rename(record_.c_str(), elsewhere.c_str()), 0);
             ASSERT_EQ(symlink(elsewhere.c_str(), record_.c_str()), 0);
         }},
        {"every slot's bytes turned",
         [&] {
             std::string bytes = readFile(record_);
             for (char& b : bytes)
                 b = static_cast<char>(b ^ 0x01);
             writeFile(record_, bytes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(record_.c_str());
        ASSERT_EQ(openInNewProcess().recordChecks, 1u);
        ASSERT_EQ(openInNewProcess().recordChecks, 0u) << "recorded";
        c.spoil();
        const FirstOpen spoiled = openInNewProcess();
        EXPECT_TRUE(spoiled.opened && spoiled.fromCache && !spoiled.rebuilt);
        EXPECT_EQ(spoiled.recordChecks, 1u) << "checked in full";
        struct stat st {};
        ASSERT_EQ(lstat(record_.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & 07777) == 0600)
            << "the record is the user's own again";
        EXPECT_EQ(openInNewProcess().recordChecks, 0u);
    }
}

// The record spares the records' check, never the checksum's: damage that
// the file's identity does not show (the disk's, not a write's) is still
// refused. The record is made to vouch for the damaged file here, as
// nothing else could.
TEST_F(CheckedRecord, ARecordedImageIsStillRefusedWhenItsChecksumFails) {
    std::string damaged = good_;
    damaged[damaged.size() / 2] ^= 0x10;
    writeFile(image_, damaged);
    waitForTheClockToPass(image_);
    ASSERT_TRUE(ppdlib::recordChecked(cacheDir(), imageName(), stampOf(image_)));
    ASSERT_TRUE(ppdlib::recordedAsChecked(cacheDir(), imageName(), stampOf(image_)));
    const FirstOpen out = openInNewProcess();
    EXPECT_TRUE(out.rebuilt);
    EXPECT_TRUE(out.opened);
    EXPECT_EQ(readFile(image_), good_);
}

// A file whose change time is not yet in the past could be rewritten
// within the same clock tick and keep its identity: it is not recorded.
TEST_F(CheckedRecord, AFileChangedWithinTheClockTickIsNotRecorded) {
    ppdlib::FileStamp stamp = stampOf(image_);
    timespec now{};
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &now), 0);
    stamp.ctime = static_cast<int64_t>(now.tv_sec + 5) * 1000000000 + 1;
    EXPECT_FALSE(ppdlib::recordChecked(cacheDir(), imageName(), stamp));
    EXPECT_FALSE(ppdlib::recordedAsChecked(cacheDir(), imageName(), stamp));
    EXPECT_EQ(access(record_.c_str(), F_OK), -1) << "nothing written";
}

} // namespace
