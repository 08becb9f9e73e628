// The Printer Features as the user reads them: each keyword labelled with
// its text in the PPD, chosen by that label or by its keyword, and their
// refusals and the reasons they give a pane's items in the user's language.
#include "support/host_test_support.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

using host_test::RunResult;
using nlohmann::json;

namespace {

const std::string kFeatureRules = std::string(R4400_FIXTURES_DIR) + "/host/feature_rules.ppd";

// A feature refused for a pane's choice, and the pane's item the feature
// greys, in each language the press's PPD translates both into. The PPD
// is the press's with the proof copy and two staples ruled out together,
// both ways.
TEST(FeaturesLanguage, ARefusalAndTheItemAFeatureGreysAreInTheUsersLanguage) {
    test_support::TempDir dir;
    const std::string sample = test_support::readFile(R4400_SAMPLE_PPD);
    const std::string ppd =
        dir.write("proof.ppd", sample + "*UIConstraints: *JCLJobHold Proof *Staple "
                                        "DualLeft\n"
                                        "*UIConstraints: *Staple DualLeft "
                                        "*JCLJobHold Proof\n");
    const int line = 1 + static_cast<int>(std::count(sample.begin(), sample.end(), '\n'));
    // Of the two, the first names both choices, and is the one either way.
    const std::string rule = "(proof.ppd:" + std::to_string(line) + ")";
    const struct {
        const char* language;
        std::string refusal; // of the proof copy, the staples chosen
        std::string from;    // the greyed staples' source and fix, the proof chosen
        std::string fix;
    } cases[] = {
        {"fr",
         "set JCLJobHold=Proof dans Fonctions de l'imprimante : Staple=DualLeft l'exclut " + rule +
             "; choisissez pour Agrafage autre chose que 2 agrafes (à gauche) dans Finition",
         "origine :  Mise en attente du travail est Imprimer un exemplaire d'épreuve dans le "
         "panneau Fonctions de l'imprimante",
         "solution : choisissez pour Mise en attente du travail autre chose que Imprimer un "
         "exemplaire d'épreuve dans Fonctions de l'imprimante"},
        {"de",
         "set JCLJobHold=Proof in Druckerfunktionen: Staple=DualLeft schließt es aus " + rule +
             "; stellen Sie Heften in Endverarbeitung auf etwas anderes als 2 Heftklammern (links)",
         "Ursache: im Bereich Druckerfunktionen steht Auftrag zurückhalten auf Ein Probeexemplar "
         "drucken",
         "Abhilfe: stellen Sie Auftrag zurückhalten in Druckerfunktionen auf etwas anderes als Ein "
         "Probeexemplar drucken"},
        {"ja",
         "プリンター機能 の set JCLJobHold=Proof: Staple=DualLeft により選択できません " + rule +
             "; フィニッシング で ステープル を 2か所（左） 以外にしてください",
         "原因:  プリンター機能 パネルで ジョブの保留 が 試し刷りを1部印刷 です",
         "対処:  プリンター機能 で ジョブの保留 を 試し刷りを1部印刷 以外にしてください"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const std::vector<std::string> start{"--lang", c.language, "--ppd", ppd, "--collate", "on"};
        auto run = [&](std::vector<std::string> actions) {
            actions.insert(actions.begin(), start.begin(), start.end());
            return host_test::runPdehostCheckingLeaks(actions);
        };
        RunResult refused = run({"pane", "finishing", "set", "Staple=DualLeft", "pane",
                                 "Printer Features", "set", "JCLJobHold=Proof"});
        EXPECT_EQ(refused.status, 3);
        EXPECT_EQ(host_test::errorLines(refused),
                  std::vector<std::string>{"pdehost: " + c.refusal});

        RunResult greyed = run({"pane", "Printer Features", "set", "JCLJobHold=Proof", "pane",
                                "finishing", "why", "Staple=DualLeft"});
        ASSERT_EQ(greyed.status, 0) << greyed.err;
        EXPECT_NE(greyed.out.find("JCLJobHold=Proof"), std::string::npos) << greyed.out;
        EXPECT_NE(greyed.out.find(rule), std::string::npos) << greyed.out;
        for (const std::string& words : {c.from, c.fix})
            EXPECT_NE(greyed.out.find("    " + words + "\n"), std::string::npos) << words << "\n"
                                                                                 << greyed.out;
    }
}

// A feature shows the keyword's text as its label (the JSON's keyword, id
// and options stay the PPD's), and set and why take it, its keyword, or
// either in another case.
TEST(FeaturesLanguage, AFeatureIsLabelledWithItsTextAndNamedByItOrItsKeyword) {
    RunResult shown = host_test::runPdehostCheckingLeaks(
        {"--ppd", kFeatureRules, "--json", "pane", "Printer Features", "show"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const json view = json::parse(shown.out);
    json hold;
    for (const json& control : view["controls"])
        if (control["keyword"] == "JCLJobHold") hold = control;
    ASSERT_FALSE(hold.is_null()) << shown.out;
    EXPECT_EQ(hold["label"], "Job Hold");
    EXPECT_EQ(hold["id"], "JCLJobHold");
    EXPECT_EQ(hold["items"][1], json::parse(R"({"enabled": true, "option": "Hold",
                                                 "text": "Hold in Queue"})"));

    for (const char* named : {"Job Hold=Hold in Queue", "JCLJobHold=Hold", "job hold=hold"}) {
        SCOPED_TRACE(named);
        RunResult run =
            host_test::runPdehostCheckingLeaks({"--ppd", kFeatureRules, "pane", "Printer Features",
                                                "set", named, "show", "print", "--lp"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("    Job Hold: Hold in Queue\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("-o JCLJobHold=Hold "), std::string::npos) << run.out;
    }
    RunResult why = host_test::runPdehostCheckingLeaks(
        {"--ppd", kFeatureRules, "pane", "Printer Features", "set", "Watermark=Draft", "why",
         "Job Hold=Hold in Queue"});
    ASSERT_EQ(why.status, 0) << why.err;
    EXPECT_EQ(why.out.substr(0, why.out.find('\n')), "Job Hold=Hold in Queue: disabled");
    // A name that is no feature is answered with each feature and its label.
    RunResult unknown = host_test::runPdehostCheckingLeaks(
        {"--ppd", kFeatureRules, "pane", "Printer Features", "set", "Hold=On"});
    EXPECT_EQ(unknown.status, 3);
    EXPECT_EQ(host_test::errorLines(unknown),
              std::vector<std::string>{
                  "pdehost: set Hold=On in Printer Features: no Printer Features keyword Hold "
                  "(Watermark, JCLJobHold (Job Hold), EcoMode (Toner Saving))"});

    // In French, the PPD's French label, group and texts, in the view, the
    // summary and the view's own title, which names it too.
    RunResult french = host_test::runPdehostCheckingLeaks(
        {"--lang", "fr", "pane", "Fonctions de l'imprimante", "set",
         "Mise en attente du travail=Garder en file d'attente", "show", "summary"});
    ASSERT_EQ(french.status, 0) << french.err;
    for (const char* line :
         {"Fonctions de l'imprimante\n  Informations sur le travail\n    Mise en attente du "
          "travail: Garder en file d'attente\n",
          "  Fonctions de l'imprimante\n    Mise en attente du travail: Garder en file "
          "d'attente\n"})
        EXPECT_NE(french.out.find(line), std::string::npos) << line << "\n" << french.out;
}

} // namespace
