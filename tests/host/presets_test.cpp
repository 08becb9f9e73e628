// Presets: the names that may be kept, where the folder is, and a preset
// saved, listed and removed through the dialog's settings.
#include "leak_check.h"
#include "support/host_test_support.h"
#include "temp_dir.h"

#include <pane_harness/presets.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using pane_harness::HarnessError;
using pane_harness::Outcome;

// Sets an environment variable for one test and puts it back afterwards.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Presets, NamesStayInTheFolderAndShowInAList) {
    const std::pair<std::string, bool> cases[] = {
        {"Recycled job", true},
        {"Stapled, 2 holes (A4)", true},
        {"Prüfdruck", true},
        {"a..b", true},
        {std::string(pane_harness::kMaxPresetNameLength, 'x'), true},
        {"", false},
        {".", false},
        {"..", false},
        {".hidden", false},
        {"../job", false},
        {"a/b", false},
        {"a\\b", false},
        {"line\nbreak", false},
        {"tab\there", false},
        {"del\x7Fhere", false},
        {std::string(pane_harness::kMaxPresetNameLength + 1, 'x'), false},
    };
    for (const auto& [name, sound] : cases)
        EXPECT_EQ(pane_harness::presetNameProblem(name).empty(), sound) << name;
}

TEST(Presets, TheFolderFollowsXdgConfigHomeElseHome) {
    {
        ScopedVariable config("XDG_CONFIG_HOME", "/tmp/config");
        EXPECT_EQ(pane_harness::presetsFolder(), "/tmp/config/r4400/presets");
    }
    ScopedVariable home("HOME", "/home/operator");
    for (const char* config : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        // A relative folder would differ with every working directory.
        ScopedVariable variable("XDG_CONFIG_HOME", config);
        EXPECT_EQ(pane_harness::presetsFolder(), "/home/operator/.config/r4400/presets");
    }
    ScopedVariable noConfig("XDG_CONFIG_HOME", nullptr);
    ScopedVariable noHome("HOME", nullptr);
    EXPECT_THROW(pane_harness::presetsFolder(), HarnessError);
}

TEST(Presets, SavedFromTheDialogListedLoadedAndRemoved) {
    test_support::TempDir dir;
    ScopedVariable config("XDG_CONFIG_HOME", dir.path().c_str());
    EXPECT_TRUE(pane_harness::listPresets().empty());
    {
        pane_harness::PrintDialog dialog(host_test::sampleSetup());
        dialog.switchTo("setup");
        dialog.choose("Media Type", "Recycled");
        dialog.storeSettings();
        pane_harness::stagePreset(dialog.printSettingsTicket(), "Recycled")->commit();
        // One staged and never committed is not saved.
        pane_harness::stagePreset(dialog.printSettingsTicket(), "Abandoned");
    }
    // What else the folder holds is no preset: a hidden file, a name no
    // preset may have.
    test_support::writeFile(pane_harness::presetsFolder() + "/.hidden.plist", "<plist/>");
    test_support::writeFile(pane_harness::presetsFolder() + "/bell\x07.plist", "<plist/>");
    EXPECT_EQ(pane_harness::listPresets(), std::vector<std::string>{"Recycled"});
    {
        pane_harness::DialogSetup setup = host_test::sampleSetup();
        setup.settingsFile = pane_harness::presetPath("Recycled");
        pane_harness::PrintDialog dialog(setup);
        dialog.switchTo("setup");
        EXPECT_EQ(host_test::control(dialog.show(), "Media Type").chosenText(), "Recycled");
        EXPECT_TRUE(dialog.changes().empty());
    }
    pane_harness::removePreset("Recycled");
    EXPECT_TRUE(pane_harness::listPresets().empty());
    try {
        pane_harness::removePreset("Recycled");
        ADD_FAILURE() << "removed a preset that is not there";
    } catch (const HarnessError& e) {
        EXPECT_EQ(e.outcome(), Outcome::Refused);
    }
    EXPECT_THROW(pane_harness::presetPath("../Recycled"), HarnessError);
    EXPECT_NOTHING_ALIVE();
}

} // namespace
