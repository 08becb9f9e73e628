// Which cache folders and images are believed: a sound image that someone
// else wrote and sealed is read only from where no one but the user could
// have put it; anywhere else the PPD is compiled in memory, and the user is
// told once which folder was passed over.
#include "ppd_cache.h"
#include "ppd_image.h"
#include "ppd_image_format.h"
#include "ppd_test_support.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace ppdtest;

namespace {

const char* kPpd = "*PPD-Adobe: \"4.3\"\n*OpenUI *A: PickOne\n*DefaultA: X\n*A X: \"\"\n"
                   "*A Y: \"\"\n*CloseUI: *A\n*OpenUI *B: Boolean\n*DefaultB: Off\n*B On: \"\"\n"
                   "*B Off: \"\"\n*CloseUI: *B\n*UIConstraints: *A X *B On\n";

// The user nobody logs in as, to own what the user must not trust.
constexpr uid_t kSomeoneElse = 65534;

class CacheTrust : public PpdTest {
  protected:
    void SetUp() override {
        PpdTest::SetUp();
        ppd_ = write("p.ppd", kPpd);
        waitForTheClockToPass(ppd_);
    }
    // The option of *A that the first rule names, as an open reads it;
    // "Y" only from the forged image.
    std::string ruledOption(const ppdlib::OpenOutcome& out) {
        if (!out.ppd) return "(not open)";
        const auto& view = out.ppd->view();
        int16_t rule[5];
        std::memcpy(rule, view.constraintList(), sizeof rule);
        return std::string(view.optionKeyword(rule[2]));
    }
    // Rewrites the cached image of the PPD so that its rule names *A Y,
    // sealed again: an image as sound as the compiler's own.
    void forgeTheImage() {
        const std::string file = ppdlib::cacheFileFor(ppd_);
        std::string bytes = readFile(file);
        ppdlib::ImageHeader h;
        std::memcpy(&h, bytes.data(), sizeof h);
        auto* rule = reinterpret_cast<int16_t*>(bytes.data() + h.constraints.offset);
        auto out = ppdlib::compilePpd(ppd_);
        ASSERT_TRUE(out.ppd);
        rule[2] = out.ppd->view().findOption("Y");
        h.checksum = ppdlib::imageChecksum(
            std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        std::memcpy(bytes.data(), &h, sizeof h);
        writeFile(file, bytes);
        ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    }
    std::string ppd_;
};

TEST_F(CacheTrust, AForgedImageIsReadOnlyFromTheUsersOwnFolderAndFile) {
    const bool root = geteuid() == 0;
    const struct {
        const char* what;
        const char* folder; // under the test's folder
        mode_t folderMode;
        bool folderOfSomeoneElse;
        mode_t imageMode;
        bool imageOfSomeoneElse;
        bool believed;
        bool warned;
    } cases[] = {
        {"the user's own 0700 folder", "c700", 0700, false, 0600, false, true, false},
        {"the user's own 0755 folder", "c755", 0755, false, 0600, false, true, false},
        {"a folder others may write", "c777", 0777, false, 0600, false, false, true},
        {"a folder the group may write", "c770", 0770, false, 0600, false, false, true},
        {"another user's folder", "cother", 0755, true, 0600, false, false, true},
        {"an image of another user", "cimage", 0700, false, 0600, true, false, false},
        {"an image others may read", "c644", 0700, false, 0644, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if ((c.folderOfSomeoneElse || c.imageOfSomeoneElse) && !root) continue;
        const std::string dir = path(c.folder);
        setenv("PPDLIB_CACHE_DIR", dir.c_str(), 1);
        ASSERT_EQ(ruledOption(ppdlib::openCompiledPpd(ppd_)), "X");
        forgeTheImage();
        const std::string image = ppdlib::cacheFileFor(ppd_);
        const std::string forged = readFile(image);
        ASSERT_EQ(chmod(image.c_str(), c.imageMode), 0);
        if (c.imageOfSomeoneElse) {
            ASSERT_EQ(chown(image.c_str(), kSomeoneElse, -1), 0);
        }
        ASSERT_EQ(chmod(dir.c_str(), c.folderMode), 0);
        if (c.folderOfSomeoneElse) {
            ASSERT_EQ(chown(dir.c_str(), kSomeoneElse, -1), 0);
        }

        testing::internal::CaptureStderr();
        const auto first = ppdlib::openCompiledPpd(ppd_);
        const std::string firstRule = ruledOption(first);
        const bool fromFile = first.ppd && first.ppd->mappedFromCache();
        const auto second = ppdlib::openCompiledPpd(ppd_);
        const std::string said = testing::internal::GetCapturedStderr();

        EXPECT_EQ(firstRule, c.believed ? "Y" : "X");
        EXPECT_EQ(fromFile, c.believed);
        EXPECT_EQ(ruledOption(second), firstRule);
        if (c.warned) {
            EXPECT_EQ(said, std::string(program_invocation_short_name) + ": PPD cache folder " +
                                dir +
                                (c.folderOfSomeoneElse ? " is not the user's own"
                                                       : " may be written by group or others") +
                                ": PPDs are compiled in memory\n")
                << "once, however many opens";
            EXPECT_EQ(readFile(image), forged) << "nothing is written there";
        } else {
            EXPECT_EQ(said, "");
        }
        if (!c.believed && !c.warned) {
            // The user's own folder: the image is rebuilt as the user's own.
            struct stat st {};
            ASSERT_EQ(stat(image.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, geteuid());
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        }
        ASSERT_EQ(chown(dir.c_str(), geteuid(), -1), 0);
    }
}

TEST_F(CacheTrust, TheRootFolderIsNoCacheFolder) {
    setenv("PPDLIB_CACHE_DIR", "/", 1);
    testing::internal::CaptureStderr();
    const auto out = ppdlib::openCompiledPpd(ppd_);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(out.ppd) << out.error;
    EXPECT_FALSE(out.cacheWritten);
    EXPECT_EQ(said, std::string(program_invocation_short_name) +
                        ": PPD cache folder / is the root folder: PPDs are compiled in memory\n");
}

} // namespace
