// The README's worked example, run as written: each "$ " command of its
// console block runs in one scratch folder and prints what the README says.
#include "support/host_test_support.h"

#include <gtest/gtest.h>

namespace {

struct Step {
    std::string command;
    std::string expected;
};

std::vector<Step> workedExample() {
    std::vector<std::string> readme =
        host_test::lines(test_support::readFile(R4400_SOURCE_DIR "/README.md"));
    std::vector<Step> steps;
    bool inSection = false, inBlock = false, continued = false;
    for (const std::string& line : readme) {
        if (!inSection) {
            inSection = line == "### Worked example";
            continue;
        }
        if (!inBlock) {
            inBlock = line == "```console";
            continue;
        }
        if (line == "```") break;
        if (continued) {
            steps.back().command += "\n" + line;
            continued = !line.empty() && line.back() == '\\';
        } else if (line.rfind("$ ", 0) == 0) {
            steps.push_back({line.substr(2), ""});
            continued = line.back() == '\\';
        } else if (!steps.empty()) {
            steps.back().expected += line + "\n";
        }
    }
    return steps;
}

TEST(ReadmeExampleTest, RunsAsWritten) {
    std::vector<Step> steps = workedExample();
    ASSERT_GE(steps.size(), 3u) << "README.md has no worked example";
    test_support::TempDir dir;
    // One shell per command; "$?" still tells how the previous one ended.
    int previous = 0;
    for (const Step& step : steps) {
        host_test::RunResult result = host_test::runShell(
            "(exit " + std::to_string(previous) + ")\n" + step.command, dir.path().string());
        EXPECT_EQ(result.out + result.err, step.expected) << "$ " << step.command;
        previous = result.status;
    }
}

} // namespace
