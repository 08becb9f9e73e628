// Every test of this component ends with nothing of the platform alive.
#ifndef TESTS_CONSTRAINTS_NO_LEAKS_H
#define TESTS_CONSTRAINTS_NO_LEAKS_H

#include <platform/toolbox.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

class NoLeaksTest : public ::testing::Test {
  protected:
    void TearDown() override {
        char report[2048];
        PXLiveObjectReport(report, sizeof report);
        EXPECT_EQ(PXLiveObjectCountAll(), 0) << report;
        EXPECT_EQ(PXLiveWindowCount(), 0);
        EXPECT_EQ(PXLiveControlCount(), 0);
    }
};

#endif
