/*
 * Shared helpers for the PPD tests: fixture paths, directory listings, Pascal strings in both
 * directions and a wait for the clock. SetUp points the cache variable at the test's own folder,
 * so a derived SetUp has to call it. pstr keeps one buffer per thread.
 */
#include "ppd_test_support.h"

#include "ppd_source_identity.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace ppdtest {

std::string fixture(const std::string& name) {
    return std::string(R4400_FIXTURES_DIR) + "/ppd/" + name;
}

std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().filename().string().front() != '.')
            names.push_back(e.path().filename().string());
    return names;
}

std::string pascalToString(const unsigned char* p) {
    return std::string(reinterpret_cast<const char*>(p) + 1, p[0]);
}

void waitForTheClockToPass(const std::string& file) {
    struct stat st {};
    // A stat that fails ends the loop too, so a missing file cannot hang a test.
    while (stat(file.c_str(), &st) == 0 && !ppdlib::changeTimeSettled(st))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

const unsigned char* pstr(const std::string& s) {
    static thread_local unsigned char buf[256];
    // A 300-byte string is cut to 255, the most its length byte can hold.
    buf[0] = static_cast<unsigned char>(std::min<size_t>(s.size(), 255));
    std::copy_n(s.data(), buf[0], buf + 1);
    return buf;
}

void PpdTest::SetUp() {
    setenv("PPDLIB_CACHE_DIR", cacheDir().c_str(), 1);
}

} // namespace ppdtest
