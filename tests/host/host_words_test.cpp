// pdehost's own sentences in the user's language: every table says what the
// English one says, and why, the refusals and the JSON's texts follow the
// language chosen while keywords, options and rules stay as the PPD writes
// them.
#include "support/host_test_support.h"
#include "temp_dir.h"

#include <pane_harness/host_words.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace pane_harness;

namespace {

// What a table lacks or has too many against English, one line each.
std::vector<std::string> faultsAgainstEnglish(const WordTable& english, const WordTable& table) {
    std::vector<std::string> faults = table.problems;
    for (const auto& [key, text] : english.sentence) {
        auto found = table.sentence.find(key);
        if (found == table.sentence.end())
            faults.push_back(table.language + " lacks " + key);
        else if (placeholdersOf(found->second) != placeholdersOf(text))
            faults.push_back(table.language + " " + key + " has other placeholders than English");
    }
    for (const auto& [key, text] : table.sentence)
        if (english.sentence.count(key) == 0)
            faults.push_back(table.language + " has " + key + ", which English lacks");
    return faults;
}

TEST(HostWords, EveryTableHasEachEnglishSentenceWithItsPlaceholders) {
    const std::vector<WordTable>& tables = hostWordTables();
    ASSERT_EQ(tables.front().language, "en");
    EXPECT_TRUE(tables.front().problems.empty()) << tables.front().problems.front();
    std::vector<std::string> languages;
    for (const WordTable& table : tables) {
        languages.push_back(table.language);
        for (const std::string& fault : faultsAgainstEnglish(tables.front(), table))
            ADD_FAILURE() << fault;
    }
    EXPECT_EQ(languages, (std::vector<std::string>{"en", "de", "fr", "ja"}));

    // The check itself finds a sentence left out, a placeholder the English
    // lacks, and a key of no English sentence.
    const WordTable english{"en", {{"a", "{keyword} is {option}"}, {"b", "none"}}, {}};
    const WordTable faulty{"xx", {{"a", "{keyword} est {label}"}, {"c", "rien"}}, {}};
    EXPECT_EQ(faultsAgainstEnglish(english, faulty),
              (std::vector<std::string>{"xx a has other placeholders than English", "xx lacks b",
                                        "xx has c, which English lacks"}));
}

// One run of pdehost in a language environment of its own, with the
// Setup pane's Prepunched ticked: Finishing then punches nothing.
struct LanguageRun {
    const char* name;
    const char* environment;      // LANGUAGE, LC_ALL, LC_MESSAGES and LANG as set
    const char* options;          // before the actions
    const char* tick;             // Prepunched on, in the language's words
    const char* punch;            // the Punch control's label
    std::vector<std::string> why; // `why Punch=2Hole`, its first lines
    const char* refusal;          // `set Punch=2Hole`, the error line
};

const char* const kNoLanguage = "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG";

const LanguageRun kRuns[] = {
    {"French",
     "",
     "--lang fr",
     "'Préperforé=activé'",
     "Perforation",
     {"Perforation=2 trous: désactivé", "  Prepunched=True l'exclut (R4400.ppd:2530)",
      "    règle :    *UIConstraints: *Prepunched True *Punch",
      "    origine :  Préperforé est activé dans le panneau Configuration",
      "    solution : choisissez Préperforé désactivé dans Configuration",
      "  pour choisir 2 trous : -o Prepunched=False"},
     "pdehost: set \"Perforation\" dans le panneau Finition : le contrôle est désactivé: il reste "
     "moins de deux choix; \"2 trous\": Prepunched=True l'exclut (R4400.ppd:2530); choisissez "
     "Préperforé désactivé dans Configuration"},
    {"GermanOfSwitzerland",
     "",
     "--lang de_CH",
     "Vorgelocht=ein",
     "Lochen",
     {"Lochen=2 Löcher: deaktiviert", "  Prepunched=True schließt es aus (R4400.ppd:2530)",
      "    Regel:   *UIConstraints: *Prepunched True *Punch",
      "    Ursache: im Bereich Einrichtung steht Vorgelocht auf ein",
      "    Abhilfe: stellen Sie Vorgelocht in Einrichtung auf aus",
      "  um 2 Löcher zu wählen: -o Prepunched=False"},
     "pdehost: set \"Lochen\" im Bereich Endverarbeitung: das Steuerelement ist deaktiviert: es "
     "bleiben weniger als zwei Auswahlmöglichkeiten; \"2 Löcher\": Prepunched=True schließt es "
     "aus (R4400.ppd:2530); stellen Sie Vorgelocht in Einrichtung auf aus"},
    {"JapaneseFromTheLocale",
     "LANG=ja_JP.UTF-8",
     "",
     "'穴あき用紙=オン'",
     "パンチ",
     {"パンチ=2穴: 選択不可", "  Prepunched=True により選択できません (R4400.ppd:2530)",
      "    ルール: *UIConstraints: *Prepunched True *Punch",
      "    原因:  セットアップ パネルで 穴あき用紙 が オン です",
      "    対処:  セットアップ で 穴あき用紙 を オフ にしてください",
      "  2穴 を選ぶには: -o Prepunched=False"},
     "pdehost: フィニッシング パネル の set \"パンチ\": コントロールは選択できません: 選べる項目が "
     "2 つ未満です; \"2穴\": Prepunched=True により選択できません (R4400.ppd:2530); "
     "セットアップ で 穴あき用紙 を オフ にしてください"},
    // As gettext reads them: the C locale is English, whatever LANGUAGE asks.
    {"TheCLocaleIsEnglish",
     "LANGUAGE=fr LANG=C",
     "",
     "Prepunched=on",
     "Punch",
     {"Punch=2 Holes: disabled", "  Prepunched=True rules it out (R4400.ppd:2530)",
      "    rule: *UIConstraints: *Prepunched True *Punch",
      "    from: Prepunched is on in the Setup pane", "    fix:  choose Prepunched off in Setup",
      "  to choose 2 Holes: -o Prepunched=False"},
     "pdehost: set \"Punch\" in the Finishing pane: the control is disabled: fewer than two "
     "choices are left; \"2 Holes\": Prepunched=True rules it out (R4400.ppd:2530); choose "
     "Prepunched off in Setup"},
};

class HostWordsRunTest : public ::testing::TestWithParam<LanguageRun> {};

TEST_P(HostWordsRunTest, WhyAndARefusalAreInTheLanguageKeywordsAsThePPDWritesThem) {
    const LanguageRun& run = GetParam();
    const std::string start = std::string(kNoLanguage) + " " + run.environment +
                              " pdehost --check-leaks " + run.options + " pane setup set " +
                              run.tick + " pane finishing ";
    const host_test::RunResult why = host_test::runShell(start + "why Punch=2Hole", "");
    ASSERT_EQ(why.status, 0) << why.err;
    std::vector<std::string> said = host_test::lines(why.out);
    said.resize(std::min(said.size(), run.why.size()));
    EXPECT_EQ(said, run.why);
    EXPECT_NE(why.err.find("leak check: no objects"), std::string::npos) << why.err;

    const host_test::RunResult refused = host_test::runShell(start + "set Punch=2Hole", "");
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(host_test::errorLines(refused), std::vector<std::string>{run.refusal});
}

INSTANTIATE_TEST_SUITE_P(Languages, HostWordsRunTest, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<LanguageRun>& info) {
                             return std::string(info.param.name);
                         });

// A saved choice the equipment rules out is warned of in the language, the
// keyword and both options as the settings hold them.
TEST(HostWordsWarning, ASavedChoiceNotKeptIsToldInTheLanguage) {
    test_support::TempDir dir;
    const std::string settings = dir.file("job.plist");
    ASSERT_EQ(host_test::runPdehost({"--installed", "HolePunchUnit=2_3Hole", "--settings", settings,
                                     "--save", "-o", "Punch=3Hole", "print"})
                  .status,
              0);
    const host_test::RunResult loaded =
        host_test::runPdehostCheckingLeaks({"--lang", "de", "--settings", settings, "show"});
    EXPECT_EQ(loaded.status, 0);
    EXPECT_EQ(host_test::errorLines(loaded),
              std::vector<std::string>{"pdehost: Endverarbeitung: Punch 3Hole -> None: "
                                       "HolePunchUnit=2_4Hole schließt es aus (R4400.ppd:1799)"});
}

// The JSON's labels and texts in French, its keywords, options, rules and
// sources as a script reads them in every language.
TEST(HostWordsJson, LabelsAndReasonsFollowTheLanguageKeywordsDoNot) {
    const host_test::RunResult shown =
        host_test::runPdehostCheckingLeaks({"--lang", "fr", "--json", "pane", "setup", "set",
                                            "Prepunched=on", "pane", "finishing", "show"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const nlohmann::json pane = nlohmann::json::parse(shown.out);
    EXPECT_EQ(pane["pane"], "Finition");
    nlohmann::json punch;
    for (const nlohmann::json& control : pane["controls"])
        if (control["keyword"] == "Punch") punch = control;
    ASSERT_FALSE(punch.is_null()) << shown.out;
    EXPECT_EQ(punch["label"], "Perforation");
    EXPECT_EQ(punch["items"][1]["option"], "2Hole");
    const nlohmann::json& reason = punch["items"][1]["reasons"][0];
    EXPECT_EQ(reason["keyword"], "Prepunched");
    EXPECT_EQ(reason["option"], "True");
    EXPECT_EQ(reason["source"], "other-pane");
    EXPECT_EQ(reason["rule"], "*UIConstraints: *Prepunched True *Punch");
    EXPECT_EQ(reason["line"], 2530);
    EXPECT_EQ(reason["pane"], "Configuration");
    EXPECT_EQ(reason["label"], "Préperforé");
    EXPECT_EQ(reason["from"], "Préperforé est activé dans le panneau Configuration");
    EXPECT_EQ(reason["fix"], "choisissez Préperforé désactivé dans Configuration");

    // A refusal of -o: its words in French, its reasons' keywords as written.
    const host_test::RunResult refused = host_test::runPdehostCheckingLeaks(
        {"--lang", "fr", "--json", "pane", "setup", "set", "Prepunched=on", "-o", "Punch=2Hole"});
    EXPECT_EQ(refused.status, 3);
    const nlohmann::json refusal = nlohmann::json::parse(host_test::lines(refused.out).at(0));
    EXPECT_EQ(refusal["error"].get<std::string>().rfind(
                  "set \"Perforation\" dans le panneau Finition : le contrôle est désactivé", 0),
              0u)
        << refusal["error"];
    ASSERT_EQ(refusal["reasons"].size(), 2u);
    EXPECT_EQ(refusal["reasons"][0]["keyword"], "Punch");
    EXPECT_EQ(refusal["reasons"][0]["from"], "ses autres éléments sont désactivés");
    EXPECT_EQ(refusal["reasons"][1]["keyword"], "Prepunched");
    EXPECT_EQ(refusal["reasons"][1]["fix"], "choisissez Préperforé désactivé dans Configuration");
}

} // namespace
