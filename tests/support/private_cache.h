// Each test program compiles its PPDs into a cache folder of its own, made
// empty when it starts and removed when it ends: no test reads an image an
// earlier build compiled, and none reads or writes the user's cache.
#ifndef TESTS_SUPPORT_PRIVATE_CACHE_H
#define TESTS_SUPPORT_PRIVATE_CACHE_H

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>

namespace test_support {

class PrivateCache {
  public:
    // Makes the folder and points PPDLIB_CACHE_DIR at it; ok() says whether
    // that worked.
    PrivateCache();
    // Removes the folder, in the process that made it only: a forked child
    // that ends here leaves it to its parent.
    ~PrivateCache();
    PrivateCache(const PrivateCache&) = delete;
    PrivateCache& operator=(const PrivateCache&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // Points PPDLIB_CACHE_DIR at the folder again.
    void use() const;

  private:
    std::string path_;
    pid_t owner_;
};

// A test may give itself a cache folder of its own; the tests after it go
// back to the program's.
class CacheRestorer : public ::testing::EmptyTestEventListener {
  public:
    explicit CacheRestorer(const PrivateCache& cache) : cache_(cache) {}
    void OnTestEnd(const ::testing::TestInfo&) override { cache_.use(); }

  private:
    const PrivateCache& cache_;
};

} // namespace test_support

#endif
