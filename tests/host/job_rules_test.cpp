// The rules the dialog holds against a whole job: only those a kept keyword
// takes part in are kept, and a choice is held against the rules on its own
// keyword alone, however many rules the PPD has.
#include "job_rules.h"

#include <ppdlib/ppd_view.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using pane_harness::JobChoices;
using pane_harness::JobRule;
using pane_harness::JobRules;

ppdlib::PpdKeyword keyword(const std::string& name, std::initializer_list<const char*> options) {
    ppdlib::PpdKeyword made;
    made.keyword = name;
    for (const char* option : options)
        made.options.push_back({option, option});
    return made;
}

// Hold (no pane shows it) and two keywords of the panes, Staple and Punch,
// with a thousand rules between the panes' keywords and three on Hold, one
// of them naming an option the PPD does not offer.
ppdlib::PpdView manyPaneRules() {
    ppdlib::PpdView view;
    view.keywords = {keyword("Hold", {"Off", "On", "Proof"}),
                     keyword("Staple", {"None", "Left", "Right"}),
                     keyword("Punch", {"None", "Two", "Four"})};
    for (int i = 0; i < 1000; ++i)
        view.constraints.push_back({"Staple", i % 2 ? "Left" : "Right", "Punch",
                                    i % 3 ? "Two" : "Four", "many.ppd", 100 + i, false});
    view.constraints.push_back({"Hold", "Proof", "Staple", "Left", "many.ppd", 20, false});
    view.constraints.push_back({"Hold", "On", "Punch", "", "many.ppd", 21, false});
    view.constraints.push_back({"Hold", "Never", "Punch", "Two", "many.ppd", 22, false});
    view.multiConstraints.push_back(
        {"held", {{"Hold", "On"}, {"Staple", "Right"}, {"Punch", "Four"}}, "many.ppd", 30});
    return view;
}

TEST(JobRules, OnlyTheRulesOfKeptKeywordsAreKeptAndAChoiceLooksAtItsOwn) {
    const JobRules rules(manyPaneRules(), [](const std::string& name) { return name == "Hold"; });
    ASSERT_EQ(rules.rules().size(), 3u); // the rule on an option Hold lacks can never hold
    EXPECT_FALSE(rules.mentions("Watermark"));

    auto always = [](const JobRule&) { return true; };
    auto none = [](const std::string&) { return false; };
    struct Case {
        const char* what;
        JobChoices job;
        const char* keyword;
        const char* option;
        int line; // of the rule that holds, 0 for none
    } cases[] = {
        {"a pane's choice ruled out by the feature", {{"Hold", "Proof"}}, "Staple", "Left", 20},
        {"the feature ruled out by a pane's choice", {{"Staple", "left"}}, "Hold", "Proof", 20},
        {"a term without option holds for any but None", {{"Punch", "Four"}}, "Hold", "On", 21},
        {"and not for None", {{"Punch", "None"}}, "Hold", "On", 0},
        {"three terms, the last chosen",
         {{"Hold", "On"}, {"Punch", "Four"}},
         "Staple",
         "Right",
         30},
        {"the pairwise rule before the rule of three terms",
         {{"Hold", "On"}, {"Staple", "Right"}},
         "Punch",
         "Four",
         21},
        {"another option of the keyword", {{"Hold", "Proof"}}, "Staple", "Right", 0},
    };
    for (const Case& c : cases) {
        const uint64_t before = rules.rulesLookedAt();
        const auto hit = rules.against(c.job, c.keyword, c.option, always, none);
        EXPECT_EQ(hit ? hit->rule->line : 0, c.line) << c.what;
        // Never the thousand rules between the panes' keywords.
        EXPECT_LE(rules.rulesLookedAt() - before, 3u) << c.what;
    }

    // Each rule as the PPD writes it, and where.
    EXPECT_EQ(JobRules::text(rules.rules()[0]), "*UIConstraints: *Hold Proof *Staple Left");
    EXPECT_EQ(JobRules::text(rules.rules()[1]), "*UIConstraints: *Hold On *Punch");
    EXPECT_EQ(JobRules::text(rules.rules()[2]),
              "*cupsUIConstraints held: \"*Hold On *Staple Right *Punch Four\"");
    EXPECT_EQ(rules.file(rules.rules()[2]), "many.ppd");
}

} // namespace
