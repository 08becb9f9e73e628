#include "ppd_test_support.h"

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ppdtest {

std::string fixture(const std::string& name) {
    return std::string(R4400_FIXTURES_DIR) + "/ppd/" + name;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    return names;
}

std::string pascalToString(const unsigned char* p) {
    return std::string(reinterpret_cast<const char*>(p) + 1, p[0]);
}

const unsigned char* pstr(const std::string& s) {
    static thread_local unsigned char buf[256];
    buf[0] = static_cast<unsigned char>(std::min<size_t>(s.size(), 255));
    std::copy_n(s.data(), buf[0], buf + 1);
    return buf;
}

void PpdTest::SetUp() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ppdlib-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    setenv("PPDLIB_CACHE_DIR", cacheDir().c_str(), 1);
}

void PpdTest::TearDown() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

} // namespace ppdtest
