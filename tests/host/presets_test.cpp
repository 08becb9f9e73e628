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
    // A null value removes the variable for the test, which is not the same as setting it to an
    // empty string.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // The old value is copied before anything is changed, because the pointer from getenv may
        // no longer hold once setenv or unsetenv has run.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Objects for the same variable may be nested: they are destroyed in reverse order, so each
    // puts back what it found and the outermost restores the first value.
    ~ScopedVariable() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    // Empty when the variable was not set at all, so that the destructor unsets it rather than
    // leaving an empty string.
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

// Names that cannot be told apart from another one on screen, or that a
// page cannot send back as they were saved, are refused saying what is
// wrong; the letters of any script are fine.
TEST(Presets, NamesAreTextThatReadsAsItIsKept) {
    const struct {
        std::string name;
        const char* problem; // "" for a sound name
    } cases[] = {
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", ""},     // three CJK letters
        {"\xd9\x85\xd8\xb3\xd9\x88\xd8\xaf\xd9\x87", ""}, // Arabic letters, right to left
        {"Night \xf0\x9f\x8c\x99 run", ""},               // a four-byte character
        {"a\xff"
         "b",
         "UTF-8"},
        {"a\xc3"
         "b",
         "UTF-8"},                         // a sequence cut short
        {"a\xc3", "UTF-8"},                // cut short at the end
        {"\xc0\xaf", "UTF-8"},             // an overlong "/"
        {"\xed\xa0\x80", "UTF-8"},         // a surrogate
        {"\xf4\x90\x80\x80", "UTF-8"},     // past U+10FFFF
        {"job\xe2\x80\xaegpj", "U+202E"},  // right-to-left override
        {"\xe2\x80\xaaLTR", "U+202A"},     // left-to-right embedding
        {"x\xe2\x81\xa6y", "U+2066"},      // left-to-right isolate
        {"x\xe2\x81\xa9", "U+2069"},       // pop directional isolate
        {"x\xe2\x80\x8fy", "U+200F"},      // right-to-left mark
        {"x\xe2\x80\x8by", "U+200B"},      // zero width space
        {"\xef\xbb\xbfjob", "U+FEFF"},     // byte order mark
        {"x\xc2\x85y", "U+0085"},          // a C1 control
        {"Recycled\xc2\xa0job", "U+00A0"}, // no-break space
        {"a\xe2\x80\xaf"
         "b",
         "U+202F"}, // narrow no-break space
        {"a\xe3\x80\x80"
         "b",
         "U+3000"}, // ideographic space
        {" job", "space"},
        {"job ", "space"},
    };
    for (const auto& [name, problem] : cases) {
        const std::string found = pane_harness::presetNameProblem(name);
        if (*problem == '\0')
            EXPECT_EQ(found, "") << name;
        else
            EXPECT_NE(found.find(problem), std::string::npos) << name << ": " << found;
    }
}

TEST(Presets, TheFolderFollowsXdgConfigHomeElseHome) {
    {
        ScopedVariable config("XDG_CONFIG_HOME", "/tmp/config");
        EXPECT_EQ(pane_harness::presetsFolder(), "/tmp/config/r4400/presets");
    }
    // HOME stays set for the rest of the test, outside the block above, so that the fallback below
    // has a known folder to start from.
    ScopedVariable home("HOME", "/home/operator");
    // Unset, empty and relative all count as no setting and lead to HOME. The cast is needed
    // because a bare nullptr and the strings would give the list no common type.
    for (const char* config : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        // A relative folder would differ with every working directory.
        ScopedVariable variable("XDG_CONFIG_HOME", config);
        EXPECT_EQ(pane_harness::presetsFolder(), "/home/operator/.config/r4400/presets");
    }
    ScopedVariable noConfig("XDG_CONFIG_HOME", nullptr);
    // With neither variable there is nothing to build the folder from, and the answer is an
    // exception rather than a path.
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
