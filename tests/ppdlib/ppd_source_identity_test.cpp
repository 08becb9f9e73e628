// Whether an image still stands for the files it was built from: a copy or
// a rewrite that keeps the size and the modification time is seen by its
// bytes, the same bytes touched or copied again cost one hash and no
// compile, and a cached open of untouched files hashes nothing.
#include "ppd_cache.h"
#include "ppd_source_identity.h"
#include "ppd_test_support.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ppdtest;

namespace {

const std::string kPpd =
    "*PPD-Adobe: \"4.3\"\n*Include: \"part.ppd\"\n"
    "*OpenUI *A: PickOne\n*DefaultA: X\n*A X: \"\"\n*A Y: \"\"\n*CloseUI: *A\n";
const std::string kPart =
    "*OpenUI *B: Boolean\n*DefaultB: Off\n*B On: \"\"\n*B Off: \"\"\n*CloseUI: *B\n";

struct stat statOf(const std::string& file) {
    struct stat st {};
    EXPECT_EQ(stat(file.c_str(), &st), 0) << file;
    return st;
}

class SourceIdentity : public PpdTest {
  protected:
    void SetUp() override {
        PpdTest::SetUp();
        ppd_ = write("p.ppd", kPpd);
        write("part.ppd", kPart);
    }
    // The default option of `keyword` in the image an open gives, "" when
    // it does not open.
    std::string defaultOf(const char* keyword) {
        auto out = ppdlib::openCompiledPpd(ppd_);
        if (!out.ppd) return "";
        const auto& view = out.ppd->view();
        return std::string(view.optionKeyword(view.main(view.findMain(keyword)).defaultOption));
    }
    // Puts `bytes` in the file and gives it back its modification time, as
    // `cp -p` (the same file rewritten) or `rsync -a` and `tar x` (a new
    // file renamed into place) leave it.
    void replaceKeepingTheTime(const std::string& file, const std::string& bytes, bool renamed) {
        const struct stat before = statOf(file);
        if (renamed) {
            writeFile(file + ".new", bytes);
            ASSERT_EQ(std::rename((file + ".new").c_str(), file.c_str()), 0);
        } else {
            writeFile(file, bytes);
        }
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        ASSERT_EQ(statOf(file).st_size, before.st_size);
    }
    std::string ppd_;
};

TEST_F(SourceIdentity, AReplacementOfTheSameSizeAndTimeIsCompiledAgain) {
    const struct {
        const char* what;
        const char* file;
        std::string edited;
        const char* keyword;
        const char* option;
    } cases[] = {
        {"the PPD", "p.ppd", "*DefaultA: Y", "A", "Y"},
        {"an included file", "part.ppd", "*DefaultB:  On", "B", "On"},
    };
    for (const auto& c : cases) {
        for (bool renamed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (renamed ? ", renamed into place" : ", rewritten"));
            write("p.ppd", kPpd);
            write("part.ppd", kPart);
            ASSERT_NE(defaultOf(c.keyword), c.option);
            ASSERT_NE(defaultOf(c.keyword), c.option) << "and again from the cache";
            std::string text = std::string(c.file) == "p.ppd" ? kPpd : kPart;
            const std::string line = c.edited.substr(0, c.edited.find(':') + 1);
            const size_t at = text.find(line);
            text.replace(at, c.edited.size(), c.edited);
            replaceKeepingTheTime(path(c.file), text, renamed);
            const uint64_t compiled = ppdlib::compiledSoFar();
            EXPECT_EQ(defaultOf(c.keyword), c.option);
            EXPECT_EQ(ppdlib::compiledSoFar(), compiled + 1);
        }
    }
}

TEST_F(SourceIdentity, TheSameBytesTouchedOrCopiedAreHashedOnceAndNotCompiled) {
    waitForTheClockToPass(ppd_);
    waitForTheClockToPass(path("part.ppd"));
    ASSERT_EQ(defaultOf("A"), "X");
    const uint64_t compiled = ppdlib::compiledSoFar();
    uint64_t hashed = ppdlib::hashedSoFar();
    ASSERT_EQ(defaultOf("A"), "X");
    EXPECT_EQ(ppdlib::hashedSoFar(), hashed) << "a cached open of untouched files";

    // The PPD touched, its include copied over itself under a new inode.
    const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    ASSERT_EQ(utimensat(AT_FDCWD, ppd_.c_str(), now, 0), 0);
    replaceKeepingTheTime(path("part.ppd"), kPart, /*renamed=*/true);
    waitForTheClockToPass(ppd_);
    waitForTheClockToPass(path("part.ppd"));
    hashed = ppdlib::hashedSoFar();
    EXPECT_EQ(defaultOf("A"), "X");
    EXPECT_EQ(ppdlib::hashedSoFar(), hashed + 2) << "each file that moved, once";
    hashed = ppdlib::hashedSoFar();
    EXPECT_EQ(defaultOf("A"), "X");
    EXPECT_EQ(ppdlib::hashedSoFar(), hashed) << "the cache file's records were brought up to date";
    EXPECT_EQ(ppdlib::compiledSoFar(), compiled);
}

// The record against the file, case by case: when the identity can be
// believed, when the bytes decide, and what the fresh record says.
TEST_F(SourceIdentity, ARecordIsBelievedOnlyWhenItsIdentityIsSettled) {
    const std::string text = "*PPD-Adobe: \"4.3\"\n" + kPart;
    const std::string file = write("f.ppd", text);
    waitForTheClockToPass(file);
    const struct stat st = statOf(file);
    auto compiled = ppdlib::compilePpd(file);
    ASSERT_TRUE(compiled.ppd) << compiled.error;
    const ppdlib::SourceRecord read = compiled.ppd->view().sources()[0];
    ASSERT_EQ(read.flags, ppdlib::kSourceSettled);
    ASSERT_EQ(read.ctimeNs, st.st_ctim.tv_sec * 1000000000 + st.st_ctim.tv_nsec);
    const uint64_t rightHash = read.contentHash;
    const auto recordOf = [&](uint64_t hash, bool settled, int64_t ctimeShift, uint64_t size) {
        ppdlib::SourceRecord r = read;
        r.contentHash = hash;
        r.flags = settled ? ppdlib::kSourceSettled : 0u;
        r.ctimeNs += ctimeShift;
        r.size = size;
        return r;
    };
    const struct {
        const char* what;
        ppdlib::SourceRecord recorded;
        ppdlib::SourceState expected;
        bool hashes;
    } cases[] = {
        {"settled and the same: not even read", recordOf(rightHash + 1, true, 0, text.size()),
         ppdlib::SourceState::Same, false},
        {"not settled: the bytes decide", recordOf(rightHash + 1, false, 0, text.size()),
         ppdlib::SourceState::Changed, true},
        {"not settled, the same bytes", recordOf(rightHash, false, 0, text.size()),
         ppdlib::SourceState::SameBytes, true},
        {"another change time, the same bytes", recordOf(rightHash, true, -1, text.size()),
         ppdlib::SourceState::SameBytes, true},
        {"another change time, other bytes", recordOf(rightHash + 1, true, -1, text.size()),
         ppdlib::SourceState::Changed, true},
        {"another size: not read", recordOf(rightHash, true, -1, text.size() + 1),
         ppdlib::SourceState::Changed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ppdlib::SourceRecord fresh{};
        const uint64_t hashed = ppdlib::hashedSoFar();
        EXPECT_EQ(ppdlib::compareSource(c.recorded, file, st, fresh), c.expected);
        EXPECT_EQ(ppdlib::hashedSoFar() - hashed, c.hashes ? 1u : 0u);
        if (c.expected == ppdlib::SourceState::SameBytes) {
            EXPECT_EQ(fresh.ctimeNs, read.ctimeNs) << "the file's identity as it was hashed";
            EXPECT_EQ(fresh.flags, ppdlib::kSourceSettled);
            EXPECT_EQ(fresh.contentHash, rightHash);
        }
    }
}

} // namespace
