// Pane bundles with a damaged file, in a plug-in folder beside a sound
// pane: the dialog says what is wrong, naming the file, and fails the run;
// nothing crashes, and the sound pane goes on.
#include "pane_bundles.h"
#include "support/host_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using host_test::RunResult;
using test_support::TempDir;

namespace {

namespace fs = std::filesystem;

// A file of the copied bundle with one text replaced by another.
void replaceIn(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = test_support::readFile(file.string());
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << file;
    text.replace(at, from.size(), to);
    test_support::writeFile(file.string(), text);
}

struct Damage {
    const char* name;
    std::function<void(const fs::path& bundle)> apply;
    std::string says; // in the one error line
};

void PrintTo(const Damage& d, std::ostream* out) {
    *out << d.name;
}

class DamagedBundleTest : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedBundleTest, IsReportedNamingTheFileAndTheOtherPaneGoesOn) {
    TempDir dir;
    const fs::path plugins = dir.path() / "PlugIns";
    fs::create_directories(plugins);
    fs::copy(test_support::builtPaneFolder("Finishing"), plugins / "Finishing.plugin",
             fs::copy_options::recursive);
    fs::create_directory_symlink(test_support::builtPaneFolder("Setup"), plugins / "Setup.plugin");
    GetParam().apply(plugins / "Finishing.plugin/Contents");

    RunResult result = host_test::runPdehostCheckingLeaks(
        {"--plugins", plugins.string(), "pane", "setup", "show"});
    EXPECT_EQ(result.status, 1) << result.err;
    const std::vector<std::string> errors = host_test::errorLines(result);
    ASSERT_EQ(errors.size(), 1u) << result.err;
    EXPECT_NE(errors[0].find(GetParam().says), std::string::npos) << errors[0];
    EXPECT_EQ(result.out.rfind("Setup (com.torvand.print.pde.R4400.Setup)\n", 0), 0u) << result.out;
}

// The factory of Info.plist is called with an allocator and a type: a
// table, or a function that takes other arguments, must never be.
void nameTheFactory(const fs::path& contents, const std::string& function) {
    replaceIn(contents / "Info.plist", "<string>PDEPluginFactory</string>",
              "<string>" + function + "</string>");
}

INSTANTIATE_TEST_SUITE_P(
    Bundles, DamagedBundleTest,
    ::testing::Values(
        Damage{"AFactoryThatIsATable",
               [](const fs::path& c) { nameTheFactory(c, "kCommonPPDKeyTable"); },
               "bundle Finishing.plugin: the factory kCommonPPDKeyTable that its Info.plist names "
               "cannot be called: "},
        Damage{"AFactoryThatIsAnEntryPoint",
               [](const fs::path& c) { nameTheFactory(c, "Initialize"); },
               "bundle Finishing.plugin: its Info.plist names Initialize as the factory: that is "
               "the pane's function Initialize, not a factory"},
        Damage{"AFactoryThatIsTheSharedFunction",
               [](const fs::path& c) { nameTheFactory(c, "_MyGetOtherPDEDialogSetting"); },
               "that is the pane's function _MyGetOtherPDEDialogSetting, not a factory"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

} // namespace
