/*
 * Makes a uniquely named folder, exports its path through the environment, and removes it again in
 * the process that made it.
 */
#include "private_cache.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace test_support {

PrivateCache::PrivateCache() : owner_(getpid()) {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "r4400-ppd-XXXXXX").string();
    // mkdtemp replaces the X's in place; path_ is set only on success, which is what ok() tests.
    if (!ec && mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    if (ok()) use();
}

PrivateCache::~PrivateCache() {
    if (!ok() || getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void PrivateCache::use() const {
    if (ok()) setenv("PPDLIB_CACHE_DIR", path_.c_str(), 1);
}

} // namespace test_support
