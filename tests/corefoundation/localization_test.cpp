// Preferred languages and the localization a bundle's resources come from.
#include "cf_refs.h"
#include "leak_check.h"
#include "pane_bundles.h"
#include "temp_dir.h"

#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using test_support::folderURL;
using test_support::LeakCheckedTest;
using test_support::makeUTF8;
using test_support::Owned;
using test_support::plistDocument;
using test_support::TempDir;
using test_support::utf8Of;
using test_support::writeBundleFolder;
using test_support::writeFile;

// Value i handed to set() and column i of the test's table belong to kVariables[i], so all three
// keep this order.
const char* const kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Sets the four variables for one test and puts back what the process had.
class LanguageEnvironment {
  public:
    LanguageEnvironment() {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            // The text is copied, because a later setenv or unsetenv may change or free what
            // getenv pointed to.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~LanguageEnvironment() {
        for (size_t i = 0; i < saved_.size(); ++i)
            saved_[i] ? setenv(kVariables[i], saved_[i]->c_str(), 1) : unsetenv(kVariables[i]);
        // A list set by a test stands over the environment for the whole process, so restoring the
        // variables alone would leave the next test with this one's languages.
        PXSetPreferredLanguages(nullptr);
    }
    // LANGUAGE, LC_ALL, LC_MESSAGES, LANG; nullptr unsets.
    void set(const char* const (&values)[4]) {
        for (size_t i = 0; i < 4; ++i)
            values[i] ? setenv(kVariables[i], values[i], 1) : unsetenv(kVariables[i]);
    }

  private:
    // In the order of kVariables; nullopt marks a variable that was not set, as opposed to one set
    // to an empty string.
    std::vector<std::optional<std::string>> saved_;
};

// A null array gives an empty vector, the same as an array without entries, so a comparison with
// {} accepts either.
std::vector<std::string> textsOf(CFArrayRef array) {
    std::vector<std::string> texts;
    for (CFIndex i = 0; array && i < CFArrayGetCount(array); ++i)
        texts.push_back(utf8Of(CFArrayGetValueAtIndex(array, i)));
    return texts;
}

CFArrayRef makeArray(const std::vector<std::string>& texts) {
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (const std::string& text : texts) {
        // The array retains what is appended through kCFTypeArrayCallBacks, so this reference can
        // go at the end of each turn.
        Owned<CFStringRef> string(makeUTF8(text));
        CFArrayAppendValue(array, string.get());
    }
    return array;
}

// ASSERT_TRUE returns from this helper only: a refused list is recorded as a fatal failure, but
// the calling test goes on to its next line.
void prefer(const std::vector<std::string>& languages) {
    Owned<CFArrayRef> array(makeArray(languages));
    ASSERT_TRUE(PXSetPreferredLanguages(array.get()));
}

class LocalizationTest : public LeakCheckedTest {
  protected:
    TempDir dir;
    LanguageEnvironment environment;
};

TEST_F(LocalizationTest, PreferredLanguagesAreReadAsGettextReadsTheEnvironment) {
    // In the third row LANGUAGE is split at its colons, the empty entry is dropped, and LANG
    // follows without its codeset: fr_CA, ja, de, de_DE. In the fourth LC_ALL hides both
    // LC_MESSAGES and LANG. In the fifth LC_ALL is empty, which counts as unset, so LC_MESSAGES
    // answers with de_CH, its @euro removed.
    struct Case {
        const char* variables[4]; // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
        std::vector<std::string> expected;
    } cases[] = {
        {{nullptr, nullptr, nullptr, nullptr}, {}},
        {{nullptr, nullptr, nullptr, "fr_FR.UTF-8"}, {"fr_FR"}},
        {{"fr_CA:ja::de", nullptr, nullptr, "de_DE.UTF-8"}, {"fr_CA", "ja", "de", "de_DE"}},
        {{nullptr, "ja_JP.UTF-8", "de_DE", "fr_FR"}, {"ja_JP"}},
        {{nullptr, "", "de_CH@euro", "fr_FR"}, {"de_CH"}},
        // The C locale speaks the program's own language, whatever LANGUAGE says.
        {{"fr", nullptr, nullptr, "C"}, {}},
        {{"fr", "POSIX", nullptr, "de_DE"}, {}},
        {{"fr", nullptr, nullptr, "C.UTF-8"}, {}},
        {{"fr", nullptr, nullptr, nullptr}, {}},
        // What names no language is passed over.
        {{"x:fr_FRANCE:it", nullptr, nullptr, "es_419"}, {"it", "es_419"}},
    };
    for (const Case& c : cases) {
        environment.set(c.variables);
        Owned<CFArrayRef> preferred(CFLocaleCopyPreferredLanguages());
        EXPECT_EQ(textsOf(preferred.get()), c.expected)
            << (c.variables[0] ? c.variables[0] : "-") << " / "
            << (c.variables[3] ? c.variables[3] : "-");
    }

    // The host's choice stands over the environment until it is taken back.
    environment.set({nullptr, nullptr, nullptr, "de_DE.UTF-8"});
    prefer({"ja"});
    Owned<CFArrayRef> chosen(CFLocaleCopyPreferredLanguages());
    EXPECT_EQ(textsOf(chosen.get()), std::vector<std::string>{"ja"});
    // One bad entry refuses the whole list: fr is not taken on either, and the earlier ja has to
    // stay.
    Owned<CFArrayRef> refused(makeArray({"fr", "not a language"}));
    EXPECT_FALSE(PXSetPreferredLanguages(refused.get()));
    Owned<CFArrayRef> unchanged(CFLocaleCopyPreferredLanguages());
    EXPECT_EQ(textsOf(unchanged.get()), std::vector<std::string>{"ja"});
    EXPECT_TRUE(PXSetPreferredLanguages(nullptr));
    Owned<CFArrayRef> back(CFLocaleCopyPreferredLanguages());
    EXPECT_EQ(textsOf(back.get()), std::vector<std::string>{"de_DE"});
}

TEST_F(LocalizationTest, LanguageNamesAreMadeCanonical) {
    // The language goes to lower case, the region to upper case, a script gets an initial capital,
    // and hyphens become underscores: zh-hans-cn gives zh_Hans_CN. Old English names map to codes,
    // as French to fr. Two or three letters pass as a language (fr, ast), but fren, neither a code
    // nor an old name, is refused. A region of three digits passes (419), one of three letters
    // does not (FRA).
    struct Case {
        const char* given;
        const char* expected; // nullptr: not a language name
    } cases[] = {
        {"fr", "fr"},
        {"FR-ca", "fr_CA"},
        {"fr_CA.UTF-8", "fr_CA"},
        {"French", "fr"},
        {"japanese", "ja"},
        {"zh-hans-cn", "zh_Hans_CN"},
        {"es_419", "es_419"},
        {"de_CH@euro", "de_CH"},
        {"", nullptr},
        {"f", nullptr},
        {"fr_FRA", nullptr},
        {"fr__CA", nullptr},
        {"fr_CA_x", nullptr},
        {"1a", nullptr},
        {"fr_1", nullptr},
        {"ast", "ast"},
        {"Fr", "fr"},
        {"fren", nullptr},
    };
    for (const Case& c : cases) {
        Owned<CFStringRef> given(makeUTF8(c.given));
        Owned<CFStringRef> name(PXCopyCanonicalLanguageName(given.get()));
        if (c.expected)
            EXPECT_EQ(utf8Of(name.get()), c.expected) << c.given;
        else
            EXPECT_FALSE(name) << c.given << " gave " << utf8Of(name.get());
    }
}

// A bundle with the given .lproj folders, each a Localizable.strings whose
// PDETitle names the folder.
std::string localizedBundle(const TempDir& dir, const std::string& name,
                            const std::vector<std::string>& folders,
                            const std::string& developmentRegion = "English") {
    std::string folder =
        writeBundleFolder(dir, name,
                          "<key>CFBundleIdentifier</key><string>com.r4400.test." + name +
                              "</string><key>CFBundleDevelopmentRegion</key><string>" +
                              developmentRegion + "</string>");
    // Because each title is the folder's own name, looking up PDETitle tells which folder the
    // strings were taken from.
    for (const std::string& lproj : folders)
        writeFile(folder + "/Contents/Resources/" + lproj + ".lproj/Localizable.strings",
                  plistDocument("<dict><key>PDETitle</key><string>" + lproj + "</string></dict>"));
    return folder;
}

// One bundle object serves all the cases while the preferred languages change, so the localization
// must follow the current list rather than the one in force when the bundle was created.
TEST_F(LocalizationTest, TheBestFittingFolderWinsElseTheDevelopmentRegion) {
    // Sorted as the bundle lists them.
    const std::vector<std::string> folders = {"English", "French", "German", "fr", "fr_CA", "ja"};
    Owned<CFURLRef> url(folderURL(localizedBundle(dir, "Many", folders)));
    Owned<CFBundleRef> bundle(CFBundleCreate(nullptr, url.get()));
    ASSERT_TRUE(bundle) << PXBundleGetLastError();
    Owned<CFArrayRef> found(CFBundleCopyBundleLocalizations(bundle.get()));
    EXPECT_EQ(textsOf(found.get()), folders);

    // en_GB has no folder of that name, but its language matches English, and that fit for the
    // first choice beats the exact fr for the second. fr_BE could take fr, French or fr_CA and
    // gets fr. de_AT arrives at German by the old name, as there is no de folder.
    struct Case {
        std::vector<std::string> preferred;
        const char* expected;
    } cases[] = {
        {{}, "English"},         {{"fr_CA"}, "fr_CA"},
        {{"fr_BE"}, "fr"}, // the language alone, in its own name before the old one
        {{"fr"}, "fr"},          {{"de_AT"}, "German"},
        {{"it", "ja_JP"}, "ja"}, // the first language that fits at all
        {{"it"}, "English"},     {{"en_GB", "fr"}, "English"},
    };
    for (const Case& c : cases) {
        prefer(c.preferred);
        Owned<CFStringRef> chosen(PXBundleCopyLocalization(bundle.get()));
        EXPECT_EQ(utf8Of(chosen.get()), c.expected) << testing::PrintToString(c.preferred);
        Owned<CFStringRef> title(
            CFBundleCopyLocalizedString(bundle.get(), CFSTR("PDETitle"), nullptr, nullptr));
        EXPECT_EQ(utf8Of(title.get()), c.expected) << testing::PrintToString(c.preferred);
    }

    // Only a region of the language: that region, before the development region.
    Owned<CFURLRef> regional(folderURL(localizedBundle(dir, "Regional", {"English", "fr_CA"})));
    Owned<CFBundleRef> canadian(CFBundleCreate(nullptr, regional.get()));
    prefer({"fr"});
    Owned<CFStringRef> chosen(PXBundleCopyLocalization(canadian.get()));
    EXPECT_EQ(utf8Of(chosen.get()), "fr_CA");
    // Here no bundle is involved, only a list of names, and the preference is still fr. French
    // stands for the language itself, so it wins over the region fr_CA although it comes later in
    // the list.
    Owned<CFArrayRef> offered(makeArray({"de", "fr_CA", "French"}));
    Owned<CFArrayRef> best(CFBundleCopyPreferredLocalizationsFromArray(offered.get()));
    EXPECT_EQ(textsOf(best.get()), std::vector<std::string>{"French"});

    // No preferred language fits: the development region the bundle names.
    Owned<CFURLRef> german(folderURL(localizedBundle(dir, "German", {"en", "de"}, "German")));
    Owned<CFBundleRef> developedInGerman(CFBundleCreate(nullptr, german.get()));
    prefer({"it"});
    Owned<CFStringRef> fallback(PXBundleCopyLocalization(developedInGerman.get()));
    // The region is given as German while the folder is called de, so the two spellings have to be
    // matched; en must not be picked instead.
    EXPECT_EQ(utf8Of(fallback.get()), "de");
}

TEST_F(LocalizationTest, WhatALocalizationLacksComesFromTheDevelopmentRegion) {
    std::string folder = localizedBundle(dir, "Partial", {"English"});
    const std::string resources = folder + "/Contents/Resources/";
    // Replaces the table localizedBundle wrote, as this test needs a second key that only English
    // has.
    writeFile(resources + "English.lproj/Localizable.strings",
              plistDocument("<dict><key>PDETitle</key><string>Finishing</string>"
                            "<key>Staple</key><string>Staple</string></dict>"));
    writeFile(resources + "fr.lproj/Localizable.strings",
              plistDocument("<dict><key>PDETitle</key><string>Finition</string></dict>"));
    writeFile(resources + "fr.lproj/PanePDE.nib", plistDocument("<dict/>"));
    writeFile(resources + "English.lproj/PanePDE.nib", plistDocument("<dict/>"));
    writeFile(resources + "English.lproj/OtherPDE.nib", plistDocument("<dict/>"));
    // German has a nib of its own but no strings table.
    writeFile(resources + "de.lproj/PanePDE.nib", plistDocument("<dict/>"));
    writeFile(resources + "ja.lproj/Localizable.strings", "not a property list");
    Owned<CFURLRef> url(folderURL(folder));
    Owned<CFBundleRef> bundle(CFBundleCreate(nullptr, url.get()));
    ASSERT_TRUE(bundle) << PXBundleGetLastError();

    auto text = [&](CFStringRef key) {
        Owned<CFStringRef> found(CFBundleCopyLocalizedString(bundle.get(), key, nullptr, nullptr));
        return utf8Of(found.get());
    };
    // Gives the path below the Resources folder, such as fr.lproj/PanePDE.nib, or (none) when
    // nothing is found or the path does not fit the buffer. Cutting by length relies on the found
    // path starting with resources.
    auto nib = [&](CFStringRef name) {
        Owned<CFURLRef> found(CFBundleCopyResourceURL(bundle.get(), name, CFSTR("nib"), nullptr));
        UInt8 path[4096];
        if (!found || !CFURLGetFileSystemRepresentation(found.get(), true, path, sizeof path))
            return std::string("(none)");
        return std::string(reinterpret_cast<char*>(path)).substr(resources.size());
    };
    // French has a table without Staple and no OtherPDE.nib, so the fallback has to work for each
    // key and each file, not for the localization as a whole.
    prefer({"fr"});
    EXPECT_EQ(text(CFSTR("PDETitle")), "Finition");
    EXPECT_EQ(text(CFSTR("Staple")), "Staple");
    EXPECT_EQ(nib(CFSTR("PanePDE")), "fr.lproj/PanePDE.nib");
    EXPECT_EQ(nib(CFSTR("OtherPDE")), "English.lproj/OtherPDE.nib");
    prefer({"de"});
    EXPECT_EQ(text(CFSTR("PDETitle")), "Finishing");
    EXPECT_EQ(nib(CFSTR("PanePDE")), "de.lproj/PanePDE.nib");
    prefer({"ja"});
    EXPECT_EQ(text(CFSTR("PDETitle")), "Finishing");

    // A table a localization leaves out is no fault; a damaged one is.
    Owned<CFArrayRef> problems(PXBundleCopyProblems(bundle.get()));
    std::vector<std::string> said = textsOf(problems.get());
    // The lookups under de found no table and must have left no entry; the ja table accounts for
    // the single one.
    ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
    // rfind from position 0 can match only at the start, so the message has to begin with the
    // damaged file's path.
    EXPECT_EQ(said[0].rfind(resources + "ja.lproj/Localizable.strings: not a well-formed", 0), 0u)
        << said[0];
}

} // namespace
