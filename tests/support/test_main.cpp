// The main of every test program: its tests run with a PPD cache of their
// own, set before any of them opens a PPD.
#include "private_cache.h"

#include <cstdio>

int main(int argc, char** argv) {
    test_support::PrivateCache cache;
    if (!cache.ok()) {
        std::fprintf(stderr, "%s: cannot make a private PPD cache folder\n", argv[0]);
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new test_support::CacheRestorer(cache));
    return RUN_ALL_TESTS();
}
