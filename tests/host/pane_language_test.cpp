// The panes in the user's language: titles, labels and summary titles come
// from the localization of each bundle that the dialog's language or the
// environment chooses, and English stands in for a language no bundle has.
#include "leak_check.h"
#include "support/host_test_support.h"

#include <platform/core_objects.h>

#include <cstdlib>
#include <map>
#include <optional>

using namespace pane_harness;

namespace {

// The strings of one localization of a staged bundle, by key.
std::map<std::string, std::string> stringsOf(const std::string& bundlePath,
                                             const std::string& localization) {
    // A localization is named by its folder without the suffix, so "fr" reads
    // Contents/Resources/fr.lproj/Localizable.strings inside the bundle.
    const std::string path =
        bundlePath + "/Contents/Resources/" + localization + ".lproj/Localizable.strings";
    std::map<std::string, std::string> strings;
    CFStringRef why = nullptr;
    CFPropertyListRef plist = PXPropertyListCreateFromFile(path.c_str(), &why);
    // An error string handed back through `why` belongs to this function, which releases it before
    // looking at the result.
    if (why) CFRelease(why);
    // A file that cannot be read marks the test as failed but does not stop it here. The caller
    // gets an empty map, and its first strings.at() then throws.
    if (!plist) {
        ADD_FAILURE() << path << " cannot be read";
        return strings;
    }
    auto table = static_cast<CFDictionaryRef>(plist);
    const CFIndex count = CFDictionaryGetCount(table);
    // The arrays receive pointers that the dictionary still owns. The loop below copies every key
    // and value into a std::string, and only then may the property list be released.
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(table, keys.data(), values.data());
    for (size_t i = 0; i < keys.size(); ++i)
        strings[PXStringGetUTF8(static_cast<CFStringRef>(keys[i]))] =
            PXStringGetUTF8(static_cast<CFStringRef>(values[i]));
    CFRelease(plist);
    return strings;
}

// Sets LANGUAGE, LC_ALL, LC_MESSAGES and LANG for one case and puts back
// what the process had, with the environment's preferred languages.
class LanguageVariables {
  public:
    LanguageVariables() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // The text is copied because the pointer from getenv may not survive a later setenv. A
            // variable that was not set is kept as nullopt, which is different from one set to an
            // empty text.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~LanguageVariables() {
        // saved_ was filled in the order of kNames, so one index serves both. A variable that did
        // not exist before is removed again, not left behind empty.
        for (size_t i = 0; i < saved_.size(); ++i)
            saved_[i] ? setenv(kNames[i], saved_[i]->c_str(), 1) : unsetenv(kNames[i]);
        // This comes after the loop, when the variables already hold the process's own values
        // again.
        PXSetPreferredLanguages(nullptr);
    }
    void set(const char* language, const char* lang) {
        // All four are cleared first, so a null argument means "not set". LC_ALL and LC_MESSAGES
        // stay cleared in every case, since either would take precedence over the LANG given here.
        for (const char* name : kNames)
            unsetenv(name);
        if (language) setenv("LANGUAGE", language, 1);
        if (lang) setenv("LANG", lang, 1);
    }

  private:
    // The order ties each name to its entry in saved_.
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

// The sample PPD's translations into `language`, by "keyword option", read
// from its statements (*fr.Staple DualLeft/Text: "") as they are written.
std::map<std::string, std::string> ppdTexts(const std::string& language) {
    std::map<std::string, std::string> texts;
    const std::string prefix = "*" + language + ".";
    for (const std::string& line :
         host_test::lines(test_support::readFile(host_test::sampleSetup().ppdPath))) {
        // rfind with position 0 can match only at the start of the line, so this is a "starts
        // with" test.
        if (line.rfind(prefix, 0) != 0) continue;
        // In the line *fr.Staple DualLeft/Text: "" the prefix is 4 characters long, the space is
        // at 10, the slash at 19 and the colon at 24. That gives the keyword "Staple", the option
        // "DualLeft" and the text "Text".
        const size_t space = line.find(' '), slash = line.find('/'), colon = line.find(':');
        // A colon before the slash means that the slash is part of the value and the statement has
        // no translation text.
        if (space == std::string::npos || slash == std::string::npos || colon < slash) continue;
        const std::string keyword = line.substr(prefix.size(), space - prefix.size());
        std::string text = line.substr(slash + 1, colon - slash - 1);
        // A colon would end the text in a PPD, so one inside it is written as the hexadecimal
        // <3A>. Each replacement shortens the text and cannot form a new <3A>, so the loop ends.
        for (size_t at; (at = text.find("<3A>")) != std::string::npos;)
            text.replace(at, 4, ":");
        texts[keyword + " " + line.substr(space + 1, slash - space - 1)] = text;
    }
    return texts;
}

// A null variable is left unset for the case. In dialogLanguage, nullopt means that no language is
// given to the dialog, while an empty string is a language given and empty.
struct LanguageCase {
    const char* name;
    std::optional<std::string> dialogLanguage; // what --lang gives
    const char* languageVariable;              // LANGUAGE
    const char* langVariable;                  // LANG
    const char* localization;                  // the folder every pane must show
};

// The rows also fix who wins. "fr" given to the dialog beats a German LANG, the list "it:ja" moves
// on to Japanese when Italian is not there, and LANG=C gives English even with LANGUAGE=fr. The
// names become part of the test names, so they must be unique and made of letters and digits.
const LanguageCase kCases[] = {
    {"French", "fr", nullptr, "de_DE.UTF-8", "fr"},
    {"GermanOfAustria", "de_AT", nullptr, nullptr, "de"},
    {"Japanese", "ja_JP", nullptr, nullptr, "ja"},
    {"FrenchFromTheLocale", std::nullopt, nullptr, "fr_FR.UTF-8", "fr"},
    {"FrenchOfCanadaFromTheLanguageList", std::nullopt, "fr_CA", "de_DE.UTF-8", "fr"},
    {"JapaneseFromTheLanguageList", std::nullopt, "it:ja", "de_DE.UTF-8", "ja"},
    {"ItalianFallsBackToEnglish", "it", nullptr, nullptr, "English"},
    {"TheCLocaleIsEnglish", std::nullopt, "fr", "C", "English"},
    {"CGivenToTheDialogIsEnglish", "", nullptr, "fr_FR.UTF-8", "English"},
};

class PaneLanguageTest : public test_support::LeakCheckedTest,
                         public ::testing::WithParamInterface<LanguageCase> {
  protected:
    // As a member of the fixture it outlives the test body, so the variables are restored even
    // when an ASSERT ends the body early.
    LanguageVariables variables;
};

TEST_P(PaneLanguageTest, EveryTitleLabelAndSummaryTitleIsOfTheChosenLocalization) {
    const LanguageCase& c = GetParam();
    // The environment has to be in place before the dialog is constructed below.
    variables.set(c.languageVariable, c.langVariable);
    DialogSetup setup = host_test::sampleSetup();
    setup.language = c.dialogLanguage;
    const std::map<std::string, std::string> texts = ppdTexts(c.localization);
    {
        PrintDialog dialog(setup);
        ASSERT_EQ(dialog.panes().size(), 3u);
        for (const PaneInfo& pane : dialog.panes()) {
            ASSERT_TRUE(pane.initialized) << pane.name;
            const std::map<std::string, std::string> strings =
                stringsOf(pane.bundlePath, c.localization);
            dialog.switchTo(pane.name);
            const PaneView view = dialog.show();
            // A key missing from the strings file makes at() throw, which also fails the test.
            EXPECT_EQ(view.title, strings.at("PDETitle"));
            const std::vector<ControlView> controls = view.controls();
            EXPECT_FALSE(controls.empty()) << pane.name;
            for (const ControlView& control : controls) {
                // The strings file holds each control's label under the control's PPD keyword.
                EXPECT_EQ(control.label, strings.at(control.keyword))
                    << pane.name << ": " << control.keyword;
                // Each item in the PPD's words for the language; the few
                // whose text carries dash marks are shown without them.
                if (std::string(c.localization) == "English") continue;
                // items and options run in parallel: options[k] is the PPD option behind the text
                // of items[k].
                for (size_t k = 0; k < control.items.size(); ++k) {
                    const std::string& text = texts.at(control.keyword + " " + control.options[k]);
                    if (text.rfind("-", 0) == 0) continue;
                    EXPECT_EQ(control.items[k].text, text)
                        << control.keyword << " " << control.options[k];
                }
            }
        }
        for (const PaneSummary& pane : dialog.summary()) {
            bool found = false;
            for (const PaneInfo& info : dialog.panes()) {
                const std::map<std::string, std::string> strings =
                    stringsOf(info.bundlePath, c.localization);
                // A summary carries only the pane's title, so its bundle is found by comparing
                // that title with each bundle's own in the chosen localization. A title left in
                // another language matches no bundle and leaves `found` false.
                if (strings.at("PDETitle") != pane.title) continue;
                found = true;
                EXPECT_FALSE(pane.items.empty()) << pane.title;
                for (const SummaryItem& item : pane.items) {
                    bool labelled = false;
                    // The item's title may be any text of the matching bundle except the pane
                    // title, which would not prove that the item has a label of its own.
                    for (const auto& [key, text] : strings)
                        labelled = labelled || (key != "PDETitle" && text == item.title);
                    EXPECT_TRUE(labelled) << pane.title << ": " << item.title;
                }
            }
            EXPECT_TRUE(found) << pane.title << " is no pane title of " << c.localization;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, PaneLanguageTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) {
                             // The name from the table replaces the index that the test name would
                             // otherwise end with.
                             return std::string(info.param.name);
                         });

} // namespace
