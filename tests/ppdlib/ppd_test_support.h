// Temporary folders, files and a private cache for the PPD library's tests.
#pragma once

#include <platform/ppd_library.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ppdtest {

std::string fixture(const std::string& name); // path under tests/fixtures/ppd
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
std::vector<std::string> listDir(const std::string& dir);
std::string pascalToString(const unsigned char* p);
// A length-prefixed copy of s, in a buffer that lives until the next call.
const unsigned char* pstr(const std::string& s);

// Every test gets a fresh folder and its own cache inside it.
class PpdTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string cacheDir() const { return dir_ + "/cache"; }
    std::string write(const std::string& name, const std::string& text) {
        writeFile(path(name), text);
        return path(name);
    }
    std::string dir_;
};

} // namespace ppdtest
