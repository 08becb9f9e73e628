// A file written in place of another reaches the disk before it takes the
// old one's name: otherwise a crash can leave the name on an empty or torn
// file. This program stands in for fsync and rename, records each call and
// passes it on.
#include "cf_refs.h"
#include "leak_check.h"
#include "temp_dir.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::mutex gCallsLock;
std::set<std::string> gFlushed;      // the paths of the files fsync was given
std::vector<std::string> gRenamed;   // "from" paths renamed after they were flushed ...
std::vector<std::string> gUnflushed; // ... and before

std::string pathOfDescriptor(int fd) {
    char buffer[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

} // namespace

extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    {
        std::lock_guard<std::mutex> hold(gCallsLock);
        gFlushed.insert(pathOfDescriptor(fd));
    }
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    {
        std::lock_guard<std::mutex> hold(gCallsLock);
        char resolved[PATH_MAX];
        const std::string path = ::realpath(from, resolved) ? resolved : from;
        (gFlushed.count(path) ? gRenamed : gUnflushed).push_back(path);
    }
    return real(from, to);
}

namespace {

using test_support::LeakCheckedTest;
using test_support::makeUTF8;
using test_support::Owned;
using test_support::readFile;
using test_support::TempDir;
using test_support::utf8Of;

class StagedFileFlushTest : public LeakCheckedTest {
  protected:
    TempDir dir;
};

TEST_F(StagedFileFlushTest, ASavedFileIsFlushedBeforeItTakesTheName) {
    const std::string path = dir.file("settings.plist");
    for (const char* text : {"first", "second"}) { // a new file, then one replaced
        Owned<CFStringRef> value(makeUTF8(text));
        CFStringRef error = nullptr;
        ASSERT_EQ(PXPropertyListWriteToFile(value.get(), path.c_str(), &error), 0) << utf8Of(error);
        Owned<CFStringRef> owned(error);
    }
    EXPECT_NE(readFile(path).find("second"), std::string::npos);
    std::lock_guard<std::mutex> hold(gCallsLock);
    EXPECT_EQ(gRenamed.size(), 2u);
    EXPECT_TRUE(gUnflushed.empty()) << "renamed without a flush: " << gUnflushed.front();
}

} // namespace
