// A fresh folder for one test, removed with everything in it afterwards, and
// whole-file reads and writes for the files tests put there.
#ifndef TESTS_SUPPORT_TEMP_DIR_H
#define TESTS_SUPPORT_TEMP_DIR_H

#include <filesystem>
#include <string>

namespace test_support {

class TempDir {
  public:
    // Throws when the system cannot make the folder, which fails the test.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of name inside the folder; nothing is created.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Writes text to name inside the folder, making the folders on the way;
    // returns the file's path.
    std::string write(const std::string& name, const std::string& text) const;

  private:
    std::filesystem::path path_;
};

// The whole file, "" when it cannot be read.
std::string readFile(const std::string& path);
// Replaces the file with bytes, making the folders on the way.
void writeFile(const std::string& path, const std::string& bytes);

} // namespace test_support

#endif
