// The resolver on a small PPD: jobs whose smallest answer is known, and
// every job of the PPD checked against a search of every assignment.
#include <job_resolve/resolver.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using job_resolve::Job;
using job_resolve::Problem;
using job_resolve::Request;
using job_resolve::Resolution;

// Checks the resolver in two ways: against a table of jobs whose answer is written out, and
// against a plain search of all assignments. Jobs and answers hold options as indexes into a
// Problem, and describe() and names() turn them back into text for comparison. An answer is judged
// by its cost, stated changes before all changes, and a fixed rule settles ties so that exactly
// one answer is right. The tests on the folding PPD share a single Problem, which they can read
// but not change.
const Problem& folding() {
    // The PPD is read at the first call and kept, so the many parameterized tests do not parse it
    // again.
    static const Problem problem =
        job_resolve::problemFromPPD(R4400_FIXTURES_DIR "/resolve/folding.ppd");
    return problem;
}

// stated marks a choice the user made, which costs more to change than a value that merely stands
// in the job.
struct Choice {
    const char* keyword;
    const char* option;
    bool stated;
};

// A row starts from the PPD's defaults and sets the choices of job on top. When possible is false
// the remaining fields are not looked at. conflictRules holds the places of rules in the problem,
// counted from 0.
struct KnownCase {
    const char* name;
    std::vector<Choice> job;
    bool allowEquipment;
    const char* require; // "Keyword=Option" or nullptr
    bool possible;
    std::string changes;  // "Keyword:from>to ..." in keyword order
    std::string conflict; // the stated choices that cannot all hold
    std::vector<int> conflictRules;
};

// Writes the changes in the order the resolver lists them, for example "PageSize:A4>A3
// Staple:Dual>None", and gives an empty string when there are none.
std::string describe(const Problem& p, const Resolution& r) {
    std::string out;
    for (const auto& c : r.changes) {
        const auto& k = p.keywords[static_cast<size_t>(c.keyword)];
        out += (out.empty() ? "" : " ") + k.name + ":" + k.options[static_cast<size_t>(c.from)] +
               ">" + k.options[static_cast<size_t>(c.to)];
    }
    return out;
}

// Names the keywords without their options, as in "PageSize Fold".
std::string names(const Problem& p, const std::vector<int>& keywords) {
    std::string out;
    for (int k : keywords)
        out += (out.empty() ? "" : " ") + p.keywords[static_cast<size_t>(k)].name;
    return out;
}

// The expected changes show the defaults a row starts from: A4 paper, two staples and no folder.
// Stating A3 alone therefore already breaks a rule and costs the staples.
const KnownCase kCases[] = {
    {"NothingToChange", {}, false, nullptr, true, "", "", {}},
    {"OneChange", {{"PageSize", "A3", true}}, false, nullptr, true, "Staple:Dual>None", "", {}},
    {"AChangeThatForcesAnother",
     {{"PaperFolder", "True", true}, {"Fold", "ZFold", true}},
     false,
     nullptr,
     true,
     "PageSize:A4>A3 Staple:Dual>None",
     "",
     {}},
    // One staple would do for A3 but for the rule of three terms.
    {"TwoChangesTheRuleOfThreeTermsDecides",
     {{"PageSize", "A3", true}, {"Prepunched", "True", false}, {"Punch", "Two", true}},
     false,
     nullptr,
     true,
     "Staple:Dual>None Prepunched:True>False",
     "",
     {}},
    // Two stated choices give way to one: Fold, as A3 would also cost the stapling.
    {"StatedChoicesThatCannotAllHold",
     {{"PaperFolder", "True", true}, {"PageSize", "A4", true}, {"Fold", "ZFold", true}},
     false,
     nullptr,
     true,
     "Fold:ZFold>None",
     "PageSize Fold",
     {1}},
    {"EquipmentNeededButNotAllowed",
     {{"Fold", "ZFold", true}},
     false,
     nullptr,
     true,
     "Fold:ZFold>None",
     "Fold",
     {0}},
    {"EquipmentNeededAndAllowed",
     {{"Fold", "ZFold", true}},
     true,
     nullptr,
     true,
     "PaperFolder:False>True PageSize:A4>A3 Staple:Dual>None",
     "",
     {}},
    {"RequiredItemWithoutTheUnit", {}, false, "Fold=ZFold", false, "", "", {}},
    {"RequiredItemWithTheUnit",
     {},
     true,
     "Fold=ZFold",
     true,
     "PaperFolder:False>True PageSize:A4>A3 Staple:Dual>None",
     "",
     {}},
};

void PrintTo(const KnownCase& c, std::ostream* os) {
    *os << c.name;
}

class KnownAnswers : public testing::TestWithParam<KnownCase> {};

TEST_P(KnownAnswers, TheSmallestAnswerIsFound) {
    const Problem& p = folding();
    const KnownCase& c = GetParam();
    Job job = job_resolve::defaultJob(p);
    // set reports whether it took the choice, so a misspelt keyword or option in the table fails
    // here and not as a puzzling answer later.
    for (const Choice& choice : c.job)
        ASSERT_TRUE(job.set(p, choice.keyword, choice.option, choice.stated)) << choice.keyword;
    Request request;
    request.allowEquipment = c.allowEquipment;
    if (c.require != nullptr) {
        std::string req = c.require;
        // Splits "Fold=ZFold" at the sign into Fold and ZFold, and stores them as a pair of
        // keyword index and option index.
        const int k = p.find(req.substr(0, req.find('=')));
        request.require = {k, p.findOption(k, req.substr(req.find('=') + 1))};
    }
    Resolution r = job_resolve::resolve(p, job, request);
    ASSERT_EQ(r.possible, c.possible);
    // When no answer is possible and none was expected, there is nothing more to compare.
    if (!r.possible) return;
    // Tests the answer against the rules themselves, apart from the text written in the table.
    EXPECT_TRUE(job_resolve::consistent(p, r.option));
    EXPECT_EQ(describe(p, r), c.changes);
    EXPECT_EQ(names(p, r.conflict), c.conflict);
    EXPECT_EQ(r.conflictRules, c.conflictRules);
}

INSTANTIATE_TEST_SUITE_P(Folding, KnownAnswers, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Resolver, AChangeNamesWhatItRulesOutInItsTurn) {
    const Problem& p = folding();
    Job job = job_resolve::defaultJob(p);
    job.set(p, "Staple", "None", false);
    job.set(p, "PageSize", "A3", true);
    Resolution r = job_resolve::resolve(p, job, {});
    // A3 without staples breaks no rule, which shows that the staples alone stand in the way of
    // the larger paper.
    ASSERT_TRUE(r.changes.empty());
    job.set(p, "PageSize", "A4", false);
    Request request;
    request.allowEquipment = true;
    request.require = {p.find("Fold"), p.findOption(p.find("Fold"), "ZFold")};
    job.set(p, "Staple", "None", false);
    r = job_resolve::resolve(p, job, request);
    // The staples are already off, so the third change that the same request needs from the
    // defaults, Staple:Dual>None, does not appear.
    ASSERT_EQ(describe(p, r), "PaperFolder:False>True PageSize:A4>A3");
    // A3 rules out two staples, which were possible on A4.
    const auto& paper = r.changes[1];
    ASSERT_EQ(paper.rulesOut.size(), 1u);
    EXPECT_EQ(paper.rulesOut[0],
              std::make_pair(p.find("Staple"), p.findOption(p.find("Staple"), "Dual")));
}

TEST(Resolver, TheStatedChoicesThatCannotHoldAreTheSmallestSet) {
    const Problem p = job_resolve::problemFromPPD(R4400_FIXTURES_DIR "/resolve/two_conflicts.ppd");
    Job job = job_resolve::defaultJob(p);
    for (const char* keyword : {"A", "B", "C", "D", "E"})
        ASSERT_TRUE(job.set(p, keyword, "True", true));
    const Resolution r = job_resolve::resolve(p, job, {});
    ASSERT_TRUE(r.possible);
    // Of the answers of two changes, the later keyword of each rule gives way.
    EXPECT_EQ(describe(p, r), "B:True>False E:True>False");
    // E had to change too, so there is more than one conflict, but the report names a single set,
    // A and B, with the one rule that binds them.
    EXPECT_EQ(names(p, r.conflict), "A B");
    EXPECT_EQ(r.conflictRules, std::vector<int>{0});
}

// The answer as the exhaustive search finds it: the cheapest assignment
// (stated changes first, then all changes), ties broken keyword by keyword,
// unchanged before changed, then by the option's place.
std::optional<std::vector<int>> bruteForce(const Problem& p, const Job& job,
                                           const Request& request) {
    const size_t n = p.keywords.size();
    // Holds an option index for each keyword and runs through all combinations, starting with the
    // first option everywhere.
    std::vector<int> value(n, 0);
    std::optional<std::vector<int>> best;
    std::pair<int, int> bestCost{0, 0};
    for (;;) {
        bool allowed = true;
        for (size_t k = 0; k < n; ++k) {
            // Equipment keeps the job's value unless the request allows it to change.
            const bool locked = (p.keywords[k].equipment && !request.allowEquipment);
            if (locked && value[k] != job.option[k]) allowed = false;
        }
        if (request.require &&
            value[static_cast<size_t>(request.require->first)] != request.require->second)
            allowed = false;
        if (allowed && job_resolve::consistent(p, value)) {
            // Costs are counted from the job with the required item already in place, so the
            // request itself is not a change. This is why the table's answer to Fold=ZFold does
            // not list Fold.
            std::vector<int> start = job.option;
            if (request.require)
                start[static_cast<size_t>(request.require->first)] = request.require->second;
            // Pairs compare by their first number and then by the second, so (0, 3) beats (1, 1):
            // three unstated changes are cheaper than one stated.
            std::pair<int, int> cost{0, 0};
            for (size_t k = 0; k < n; ++k)
                if (value[k] != start[k]) {
                    cost.second++;
                    if (job.stated[k]) cost.first++;
                }
            bool better = !best || cost < bestCost;
            if (best && cost == bestCost)
                for (size_t k = 0; k < n; ++k) {
                    // On equal cost the first keyword where the two differ decides. The one that
                    // leaves it unchanged wins; if both change it, the lower option index wins.
                    // With a rule between A and B this keeps A and changes B.
                    if (value[k] == (*best)[k]) continue;
                    better =
                        value[k] == start[k] || ((*best)[k] != start[k] && value[k] < (*best)[k]);
                    break;
                }
            if (better) {
                best = value;
                bestCost = cost;
            }
        }
        size_t k = 0;
        // Counts up like an odometer whose first digit runs fastest. With two and three options
        // the steps are (0,0), (1,0), (0,1): a digit that reaches its size goes back to 0 and
        // carries to the next.
        while (k < n && ++value[k] == static_cast<int>(p.keywords[k].options.size()))
            value[k++] = 0;
        // The carry has run past the last keyword, so all assignments have been seen. best is
        // still empty if none was allowed.
        if (k == n) return best;
    }
}

TEST(Resolver, EveryJobOfTheFixtureMatchesTheExhaustiveSearch) {
    const Problem& p = folding();
    const size_t n = p.keywords.size();
    size_t jobs = 0, changed = 0;
    Job job = job_resolve::defaultJob(p);
    // The defaults merely give the job its shape; the count over all jobs has to start from the
    // first option everywhere.
    std::fill(job.option.begin(), job.option.end(), 0);
    for (;;) {
        // Bit k says whether keyword k is stated. Taking each fifth pattern keeps the run short
        // and still mixes them: 0 states nothing, 5 keywords 0 and 2, 10 keywords 1 and 3. The
        // full search runs again for each combination, so a keyword added to the fixture lengthens
        // both the outer and the inner count.
        for (unsigned stated = 0; stated < (1u << n); stated += 5) {
            for (size_t k = 0; k < n; ++k)
                job.stated[k] = (stated >> k) & 1;
            for (bool allow : {false, true})
                for (int require = -1; require < 2; ++require) {
                    Request request;
                    request.allowEquipment = allow;
                    // -1 asks for nothing, while 0 and 1 are option indexes of Fold, which must
                    // therefore have at least two options.
                    if (require >= 0) request.require = {p.find("Fold"), require};
                    const auto expected = bruteForce(p, job, request);
                    const Resolution r = job_resolve::resolve(p, job, request);
                    ++jobs;
                    ASSERT_EQ(r.possible, expected.has_value());
                    if (!expected) continue;
                    // The options must match exactly, not just in cost. A change to how the
                    // resolver breaks ties has to be made in bruteForce too.
                    ASSERT_EQ(r.option, *expected) << "job " << jobs;
                    changed += r.changes.empty() ? 0 : 1;
                }
        }
        size_t k = 0;
        // The same odometer step as in bruteForce, here moving on to the next job.
        while (k < n && ++job.option[k] == static_cast<int>(p.keywords[k].options.size()))
            job.option[k++] = 0;
        if (k == n) break;
    }
    // Most jobs of the fixture break a rule: the comparison covers real answers.
    EXPECT_GT(changed, jobs / 2);
}

} // namespace
