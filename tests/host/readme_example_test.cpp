// The README's examples, run as written: each "$ " command of a console
// block runs in a scratch folder of that block and prints what the README
// says.
#include "support/host_test_support.h"

#include <gtest/gtest.h>

namespace {

struct Step {
    std::string command;
    std::string expected;
};

struct Example {
    std::string heading; // the section it stands in
    std::vector<Step> steps;
};

std::vector<Example> examples() {
    std::vector<std::string> readme =
        host_test::lines(test_support::readFile(R4400_SOURCE_DIR "/README.md"));
    std::vector<Example> found;
    std::string heading;
    bool inBlock = false, continued = false;
    for (const std::string& line : readme) {
        if (!inBlock) {
            if (line.rfind("#", 0) == 0) heading = line;
            if (line == "```console") {
                inBlock = true;
                found.push_back({heading, {}});
            }
            continue;
        }
        std::vector<Step>& steps = found.back().steps;
        if (line == "```") {
            inBlock = false;
        } else if (continued) {
            steps.back().command += "\n" + line;
            continued = !line.empty() && line.back() == '\\';
        } else if (line.rfind("$ ", 0) == 0) {
            steps.push_back({line.substr(2), ""});
            continued = line.back() == '\\';
        } else if (!steps.empty()) {
            steps.back().expected += line + "\n";
        }
    }
    return found;
}

TEST(ReadmeExampleTest, RunsAsWritten) {
    std::vector<Example> all = examples();
    ASSERT_GE(all.size(), 2u) << "README.md lacks its worked examples";
    for (const Example& example : all) {
        SCOPED_TRACE(example.heading);
        EXPECT_GE(example.steps.size(), 3u);
        test_support::TempDir dir;
        // One shell per command; "$?" still tells how the previous one ended.
        int previous = 0;
        for (const Step& step : example.steps) {
            host_test::RunResult result = host_test::runShell(
                "(exit " + std::to_string(previous) + ")\n" + step.command, dir.path().string());
            EXPECT_EQ(result.out + result.err, step.expected) << "$ " << step.command;
            previous = result.status;
        }
    }
}

} // namespace
