// Pane bundles with a damaged file, in a plug-in folder beside a sound
// pane: the dialog says what is wrong, naming the file, and fails the run;
// nothing crashes, and the sound pane goes on. A bundle that is no pane at
// all is passed over, and says so.
#include "pane_bundles.h"
#include "support/host_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    // The damage is said once, whatever else it costs.
    size_t said = 0;
    for (const std::string& line : host_test::errorLines(result))
        said += line.find(GetParam().says) != std::string::npos ? 1 : 0;
    EXPECT_EQ(said, 1u) << result.err;
    EXPECT_EQ(result.out.rfind("Setup (com.torvand.print.pde.R4400.Setup)\n", 0), 0u) << result.out;
}

// The factory of Info.plist is called with an allocator and a type: a
// table, or a function that takes other arguments, must never be.
void nameTheFactory(const fs::path& contents, const std::string& function) {
    replaceIn(contents / "Info.plist", "<string>PDEPluginFactory</string>",
              "<string>" + function + "</string>");
}

const char kPDEType[] = "BDB091F4-E57F-11D3-B5CC-0050E4603277";
const char kFactory[] = "8B37A021-3E1C-449C-85A9-93170D5C93D1";

INSTANTIATE_TEST_SUITE_P(
    Bundles, DamagedBundleTest,
    ::testing::Values(
        // Each of these used to pass in silence: raw keys and the title
        // "PDETitle", a row missing, or no pane at all.
        Damage{"AStringsTableThatIsNoPropertyList",
               [](const fs::path& c) {
                   test_support::writeFile(
                       (c / "Resources/English.lproj/Localizable.strings").string(), "Finishing");
               },
               "English.lproj/Localizable.strings: not a well-formed XML property list"},
        Damage{"AStringsTableEntryThatIsNoString",
               [](const fs::path& c) {
                   replaceIn(c / "Resources/English.lproj/Localizable.strings",
                             "<string>Finishing</string>", "<integer>1</integer>");
               },
               "English.lproj/Localizable.strings: the entry \"PDETitle\" is not a string"},
        Damage{"ANibWithoutARowsControl",
               [](const fs::path& c) {
                   replaceIn(c / "Resources/English.lproj/FinishingPDE.nib",
                             "<integer>305</integer>", "<integer>9305</integer>");
               },
               "English.lproj/FinishingPDE.nib: window \"Window\": no control qzfn:305, so the "
               "pane leaves out the row that shows it"},
        Damage{"APlugInTypeThatIsNoUUID",
               [](const fs::path& c) { replaceIn(c / "Info.plist", kPDEType, "BDB091F4-E57F"); },
               "Contents/Info.plist: CFPlugInTypes: \"BDB091F4-E57F\" is not a type UUID"},
        Damage{"AFactoryNoEntryDeclares",
               [](const fs::path& c) {
                   replaceIn(c / "Info.plist", std::string("<key>") + kFactory,
                             "<key>8B37A021-3E1C-449C-85A9-93170D5C93D2");
               },
               std::string("Contents/Info.plist: CFPlugInTypes: the factory \"") + kFactory +
                   "\" of \"" + kPDEType + "\" is not in CFPlugInFactories"},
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

// A bundle of the folder that declares no print dialog extension is
// skipped (a folder may hold other plug-ins), but never in silence: the
// job would go out without that pane. --strict makes a press pane that is
// not there an error, and nothing is saved.
TEST(SkippedBundleTest, IsNamedAndAStrictRunWithoutItFails) {
    struct Case {
        const char* name;
        std::string from, to, says;
    } cases[] = {
        {"NoPlugInTypes", "<key>CFPlugInTypes</key>", "<key>CFPlugInKinds</key>",
         "its Info.plist has no CFPlugInTypes"},
        {"AnotherType", kPDEType, "0B9F2D1C-6A3E-4F5B-8C7D-1E2F3A4B5C6D",
         std::string("its Info.plist declares the plug-in type "
                     "0B9F2D1C-6A3E-4F5B-8C7D-1E2F3A4B5C6D, not ") +
             kPDEType},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path plugins = dir.path() / "PlugIns";
        fs::create_directories(plugins);
        fs::copy(test_support::builtPaneFolder("Finishing"), plugins / "Finishing.plugin",
                 fs::copy_options::recursive);
        for (const char* pane : {"Setup", "ImageLayout"})
            fs::create_directory_symlink(test_support::builtPaneFolder(pane),
                                         plugins / (std::string(pane) + ".plugin"));
        replaceIn(plugins / "Finishing.plugin/Contents/Info.plist", c.from, c.to);

        RunResult shown =
            host_test::runPdehostCheckingLeaks({"--plugins", plugins.string(), "show"});
        EXPECT_EQ(shown.status, 0) << c.name << "\n" << shown.err;
        EXPECT_EQ(host_test::errorLines(shown),
                  std::vector<std::string>{"pdehost: bundle Finishing.plugin is not a print dialog "
                                           "extension, so it is skipped: " +
                                           c.says})
            << c.name;
        EXPECT_EQ(shown.out.rfind("Image Layout (", 0), 0u) << shown.out;

        const std::string saved =
            test_support::readFile(R4400_SOURCE_DIR "/samples/settings/booklet-a5.plist");
        const std::string settings = dir.write("job.plist", saved);
        RunResult strict = host_test::runPdehostCheckingLeaks(
            {"--plugins", plugins.string(), "--strict", "--settings", settings, "--save", "print"});
        EXPECT_EQ(strict.status, 1) << c.name << "\n" << strict.err;
        const std::vector<std::string> lines = host_test::errorLines(strict);
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "pdehost: --strict: the Finishing pane is missing: no bundle of " +
                                plugins.string() + " is it"),
                  lines.end())
            << strict.err;
        EXPECT_EQ(lines.back(), "pdehost: nothing saved") << strict.err;
        EXPECT_EQ(test_support::readFile(settings), saved);
    }
}

} // namespace
