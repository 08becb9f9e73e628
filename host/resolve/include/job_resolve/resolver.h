// The nearest job the rules allow: given a PPD's keywords with their
// options, its rules, the job as it stands and which of its choices the
// user stated, the smallest set of changes after which no rule holds.
//
//   job_resolve::Problem problem = job_resolve::problemFromPPD("R4400.ppd");
//   job_resolve::Job job = job_resolve::defaultJob(problem);
//   job.set(problem, "Fold", "ZFold", true);           // a stated choice
//   job_resolve::Resolution r = job_resolve::resolve(problem, job, {});
//
// The answer is exact: the search visits every assignment that a smaller
// set of changes could reach before it settles. Changing a stated choice
// costs more than changing any number of the others; among answers of equal
// cost the order is fixed (see resolve()).
#ifndef JOB_RESOLVE_RESOLVER_H
#define JOB_RESOLVE_RESOLVER_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace job_resolve {

struct Keyword {
    std::string name;
    std::vector<std::string> options; // in the PPD's order
    int defaultOption = 0;            // into options
    bool equipment = false;           // an installable unit: changed only when allowed
    bool fixed = false;               // nothing the dialog offers can change it
};

// A term holds when its keyword stands at `option`; with option -1, at any
// option but None, False and Off (in any case), as print servers read a
// term without option.
struct Term {
    int keyword = 0;
    int option = -1;
};

// A rule forbids the job in which all of its terms hold.
struct Rule {
    std::vector<Term> terms;
    std::string text; // "*UIConstraints: *PageSize A4 *Fold ZFold"
    std::string file;
    int line = 0;
};

struct Problem {
    std::vector<Keyword> keywords;
    std::vector<Rule> rules;
    // The keyword of that name; -1 when there is none.
    int find(const std::string& name) const;
    // The option of keyword k of that name; -1 when it offers none.
    int findOption(int k, const std::string& option) const;
};

struct Job {
    std::vector<int> option;  // per keyword, into its options
    std::vector<bool> stated; // per keyword: the user chose it
    // Sets keyword=option; false when the problem has no such keyword or option.
    bool set(const Problem& problem, const std::string& keyword, const std::string& option,
             bool stated);
};

// Every keyword at its default, nothing stated.
Job defaultJob(const Problem& problem);

struct Request {
    bool allowEquipment = false;
    // The choice to make possible (keyword, option): it holds in the answer
    // and costs nothing.
    std::optional<std::pair<int, int>> require;
};

struct Change {
    int keyword = 0;
    int from = 0;
    int to = 0;
    bool stated = false;
    // The rules that held against the job and that this change lifts.
    std::vector<int> rules;
    // What the change rules out in its turn: (keyword, option) that were
    // possible before and are not in the answer.
    std::vector<std::pair<int, int>> rulesOut;
};

struct Resolution {
    bool possible = false;       // false: no job keeps the required choice (or the equipment)
    std::vector<int> option;     // the job resolved
    std::vector<Change> changes; // in keyword order
    // The rules that held against the job as given.
    std::vector<int> violated;
    // When stated choices had to change: a set of stated choices that
    // cannot all hold together (keywords), and the rules that tie them. The
    // set is the smallest there is when at most 12 choices are stated (of
    // sets as small, the first in keyword order); beyond, none of its
    // choices can be dropped.
    std::vector<int> conflict;
    std::vector<int> conflictRules;
    size_t nodes = 0; // the search's steps, for tests and benchmarks
};

// The smallest set of changes to `job` after which no rule holds: fewest
// stated choices changed first, then fewest changes in all. Of the answers
// that tie, the one kept leaves keywords early in the problem's order
// unchanged where one can, and otherwise takes the option that comes first
// in the keyword's order: the answers are compared keyword by keyword,
// unchanged before changed, then by the option's place.
Resolution resolve(const Problem& problem, const Job& job, const Request& request);

struct RuleIndex;

// resolve() for many jobs of one problem: the rules are indexed once. The
// problem must outlive the resolver.
class Resolver {
  public:
    explicit Resolver(const Problem& problem);
    ~Resolver();
    Resolver(const Resolver&) = delete;
    Resolver& operator=(const Resolver&) = delete;
    // As resolve(problem, job, request); cannot fail.
    Resolution resolve(const Job& job, const Request& request) const;

  private:
    const Problem& problem_;
    std::unique_ptr<RuleIndex> index_;
};

// True when no rule holds against the job.
bool consistent(const Problem& problem, const std::vector<int>& option);
// The rules that hold against the job, in the problem's order.
std::vector<int> violatedRules(const Problem& problem, const std::vector<int>& option);

// The PPD's UI keywords and rules (*UIConstraints, *NonUIConstraints,
// *cupsUIConstraints); throws std::runtime_error naming the file when it
// cannot be read.
Problem problemFromPPD(const std::string& path);

} // namespace job_resolve

#endif
