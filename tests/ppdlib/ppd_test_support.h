// Fixtures, Pascal strings and a cache of its own for each of the PPD
// library's tests.
#pragma once

#include "temp_dir.h"

#include <platform/ppd_library.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ppdtest {

using test_support::readFile;
using test_support::writeFile;

std::string fixture(const std::string& name); // path under tests/fixtures/ppd
// The names in dir, but for hidden ones (the cache's tidy marker).
std::vector<std::string> listDir(const std::string& dir);
std::string pascalToString(const unsigned char* p);
// A length-prefixed copy of s, in a buffer that lives until the next call.
const unsigned char* pstr(const std::string& s);
// Returns once the clock has passed the file's change time. An image
// records whether it had (a file read sooner is hashed at each open), so a
// test that compares an image's bytes across compiles waits for it first.
// The wait is for the clock's next tick, not for the machine.
void waitForTheClockToPass(const std::string& file);

// Every test gets a fresh folder and its own cache inside it, so that what
// it finds in the cache is what it put there.
class PpdTest : public ::testing::Test {
  protected:
    void SetUp() override;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string cacheDir() const { return dir_ + "/cache"; }
    std::string write(const std::string& name, const std::string& text) {
        writeFile(path(name), text);
        return path(name);
    }
    test_support::TempDir folder_;
    const std::string dir_ = folder_.path().string();
};

} // namespace ppdtest
