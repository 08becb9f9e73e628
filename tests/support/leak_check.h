// The leak check every test ends with: no platform object, window, control,
// event, nib or alert may outlive the test that made it.
#ifndef TESTS_SUPPORT_LEAK_CHECK_H
#define TESTS_SUPPORT_LEAK_CHECK_H

#include <gtest/gtest.h>

#include <string>

namespace test_support {

// What is alive now, in one line: the platform objects by type, then the
// windows, controls and other toolbox objects, as in
// "objects: 2 (CFString: 2); windows: 1"; "" when nothing is.
std::string leftAlive();

} // namespace test_support

// Fails the running test, naming what is still alive. For tests and
// fixtures that must release their own objects first.
#define EXPECT_NOTHING_ALIVE()                                                                     \
    do {                                                                                           \
        const std::string alive = test_support::leftAlive();                                       \
        EXPECT_TRUE(alive.empty()) << "left alive: " << alive;                                     \
    } while (0)

namespace test_support {

// A fixture whose tests fail when they leave anything alive. A fixture with
// a TearDown of its own releases what it holds and then calls this one.
class LeakCheckedTest : public ::testing::Test {
  protected:
    void TearDown() override { EXPECT_NOTHING_ALIVE(); }
};

} // namespace test_support

#endif
