// The exact search behind resolve().
//
// A job breaks a rule when every term of the rule holds. The search takes
// the first rule the job breaks and tries, term by term, every other option
// of the term's keyword that makes the term fail; a keyword changed once is
// not changed again on that path. That reaches every smallest answer: in
// any answer, some term of the broken rule fails, and its keyword must be
// one the answer changes and the path has not touched yet. The cost bound
// grows from zero to the next cost a pruned branch would have had, so the
// first bound that yields an answer is the smallest cost, and every answer
// of that cost is seen and compared (iterative deepening). A keyword's
// options are few and typical jobs need one to three changes, so the tree
// stays small; a rule's terms are counted as they change, so a step costs
// the rules of the keyword changed, not all of them.
#include <job_resolve/resolver.h>

#include <platform/ascii_text.h>
#include <platform/invariant.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace job_resolve {

// The rules whose term on a keyword holds at each of its options, and the
// rules that name each keyword; built once per problem. A change of one
// keyword then touches only the rules whose term held before or holds now.
struct RuleIndex {
    std::vector<std::vector<std::vector<size_t>>> holdingAt; // [keyword][option]
    std::vector<std::vector<size_t>> byKeyword;
    // The first rule of the same terms, in any order: a PPD writes most of
    // its rules both ways, and the first stands for both.
    std::vector<size_t> twin;
};

namespace {

bool isNothing(const std::string& option) {
    auto same = [&](const char* word) {
        size_t n = std::char_traits<char>::length(word);
        if (option.size() != n) return false;
        for (size_t i = 0; i < n; ++i)
            if (PXASCIILower(option[i]) != word[i]) return false;
        return true;
    };
    return same("none") || same("false") || same("off");
}

bool termHolds(const Problem& problem, const Term& term, int option) {
    if (term.option >= 0) return option == term.option;
    return !isNothing(
        problem.keywords[static_cast<size_t>(term.keyword)].options[static_cast<size_t>(option)]);
}

using Cost = long long;
// Up to this many stated choices, the set of them that cannot hold together
// is proved smallest by trying every smaller set (at most 2^12 searches);
// beyond, it is one from which no choice can be dropped.
constexpr size_t kExhaustiveConflictChoices = 12;
constexpr Cost kUnreachable = std::numeric_limits<Cost>::max();

class Search {
  public:
    // off: rules left out of this search, when given.
    Search(const Problem& problem, const RuleIndex& index, std::vector<int> start,
           std::vector<bool> locked, std::vector<Cost> weight,
           const std::vector<bool>* off = nullptr)
        : p_(problem), index_(index), off_(off), value_(std::move(start)),
          locked_(std::move(locked)), weight_(std::move(weight)),
          holding_(problem.rules.size(), -1), start_(value_) {
        for (size_t r = 0; r < p_.rules.size(); ++r)
            count(r);
    }

    // A search from the same start as `from`, with other locks and the rules
    // of `off` left out: the count of terms is taken over, not made again.
    Search(const Search& from, std::vector<bool> locked, std::vector<Cost> weight,
           const std::vector<bool>* off)
        : p_(from.p_), index_(from.index_), off_(off), value_(from.start_),
          locked_(std::move(locked)), weight_(std::move(weight)), holding_(from.startHolding_),
          broken_(from.startBroken_), start_(from.start_) {
        if (off_ == nullptr) return;
        for (auto r = broken_.begin(); r != broken_.end();)
            r = (*off_)[*r] ? broken_.erase(r) : std::next(r);
    }

    // Keeps the start's counts for the searches made from this one.
    void keepStart() {
        startHolding_ = holding_;
        startBroken_ = broken_;
    }

    // The cheapest answers' cost, and the best of them by the order of
    // resolve(); kUnreachable when none exists. firstOnly: any answer will do.
    Cost run(bool firstOnly) {
        firstOnly_ = firstOnly;
        bound_ = firstOnly ? kUnreachable - 1 : 0;
        for (;;) {
            next_ = kUnreachable;
            visit(0);
            if (best_ != kUnreachable) return best_;
            if (next_ == kUnreachable) return kUnreachable;
            bound_ = next_;
        }
    }

    const std::vector<int>& answer() const { return answer_; }
    size_t nodes() const { return nodes_; }

  private:
    // Counts the terms of rule r that hold, and keeps the broken rules' set.
    void count(size_t r) {
        if (off_ != nullptr && (*off_)[r]) return;
        int n = 0;
        for (const Term& t : p_.rules[r].terms)
            n += termHolds(p_, t, value_[static_cast<size_t>(t.keyword)]) ? 1 : 0;
        const int all = static_cast<int>(p_.rules[r].terms.size());
        const bool was = holding_[r] == all && all > 0, is = n == all && all > 0;
        holding_[r] = n;
        if (is && !was) broken_.insert(r);
        if (was && !is) broken_.erase(r);
    }

    void assign(size_t k, int option) {
        const int was = value_[k];
        value_[k] = option;
        for (size_t r : index_.holdingAt[k][static_cast<size_t>(was)])
            shift(r, -1);
        for (size_t r : index_.holdingAt[k][static_cast<size_t>(option)])
            shift(r, +1);
    }

    void shift(size_t r, int by) {
        if (off_ != nullptr && (*off_)[r]) return;
        const int all = static_cast<int>(p_.rules[r].terms.size());
        const bool was = holding_[r] == all;
        holding_[r] += by;
        R4400_INVARIANT(holding_[r] >= 0 && holding_[r] <= all, "a rule's count of terms held");
        const bool is = holding_[r] == all;
        if (is && !was) broken_.insert(r);
        if (was && !is) broken_.erase(r);
    }

    int firstBroken() const { return broken_.empty() ? -1 : static_cast<int>(*broken_.begin()); }

    // Unchanged before changed, then the earlier option, keyword by keyword.
    bool better(const std::vector<int>& a, const std::vector<int>& b) const {
        for (size_t k = 0; k < a.size(); ++k) {
            if (a[k] == b[k]) continue;
            if (a[k] == start_[k]) return true;
            if (b[k] == start_[k]) return false;
            return a[k] < b[k];
        }
        return false;
    }

    void visit(Cost cost) {
        ++nodes_;
        const int r = firstBroken();
        if (r < 0) {
            if (cost < best_ || (cost == best_ && better(value_, answer_))) {
                best_ = cost;
                answer_ = value_;
            }
            return;
        }
        for (const Term& t : p_.rules[static_cast<size_t>(r)].terms) {
            const size_t k = static_cast<size_t>(t.keyword);
            if (locked_[k]) continue;
            const int was = value_[k];
            const int count = static_cast<int>(p_.keywords[k].options.size());
            for (int o = 0; o < count; ++o) {
                if (o == was || termHolds(p_, t, o)) continue;
                const Cost next = cost + weight_[k];
                if (next > bound_) {
                    next_ = std::min(next_, next);
                    continue;
                }
                locked_[k] = true;
                assign(k, o);
                visit(next);
                assign(k, was);
                locked_[k] = false;
                if (firstOnly_ && best_ != kUnreachable) return;
            }
        }
    }

    const Problem& p_;
    const RuleIndex& index_;
    const std::vector<bool>* off_;
    std::vector<int> value_;
    std::vector<bool> locked_;
    std::vector<Cost> weight_;
    std::vector<int> holding_;
    std::set<size_t> broken_;
    std::vector<int> startHolding_;
    std::set<size_t> startBroken_;
    std::vector<int> start_;
    std::vector<int> answer_;
    Cost best_ = kUnreachable;
    Cost bound_ = 0;
    Cost next_ = kUnreachable;
    size_t nodes_ = 0;
    bool firstOnly_ = false;
};

std::vector<bool> baseLocks(const Problem& problem, const Request& request) {
    std::vector<bool> locked(problem.keywords.size());
    for (size_t k = 0; k < problem.keywords.size(); ++k) {
        const Keyword& kw = problem.keywords[k];
        locked[k] = kw.fixed || (kw.equipment && !request.allowEquipment);
    }
    if (request.require) locked[static_cast<size_t>(request.require->first)] = true;
    return locked;
}

std::vector<int> startOf(const Job& job, const Request& request) {
    std::vector<int> start = job.option;
    if (request.require)
        start[static_cast<size_t>(request.require->first)] = request.require->second;
    return start;
}

// Whether a job exists that keeps the keywords of `kept` as the start of
// `from` has them, without the rules that `off` marks.
bool feasible(const Search& from, const Problem& problem, const Request& request,
              const std::vector<int>& kept, const std::vector<bool>* off, size_t& nodes) {
    std::vector<bool> locked = baseLocks(problem, request);
    for (int k : kept)
        locked[static_cast<size_t>(k)] = true;
    Search search(from, locked, std::vector<Cost>(problem.keywords.size(), 1), off);
    const bool found = search.run(true) != kUnreachable;
    nodes += search.nodes();
    return found;
}

// The options each keyword cannot take while the rest of the job stands.
std::vector<std::vector<bool>> ruledOut(const Problem& problem, const std::vector<int>& option) {
    std::vector<std::vector<bool>> out(problem.keywords.size());
    for (size_t k = 0; k < problem.keywords.size(); ++k)
        out[k].assign(problem.keywords[k].options.size(), false);
    for (const Rule& rule : problem.rules)
        for (const Term& target : rule.terms) {
            bool others = true;
            for (const Term& t : rule.terms)
                if (t.keyword != target.keyword &&
                    !termHolds(problem, t, option[static_cast<size_t>(t.keyword)]))
                    others = false;
            if (!others) continue;
            const size_t k = static_cast<size_t>(target.keyword);
            for (size_t o = 0; o < out[k].size(); ++o)
                if (termHolds(problem, target, static_cast<int>(o))) out[k][o] = true;
        }
    return out;
}

// The rule's terms in a fixed order, so that a rule and its twin compare equal.
std::vector<std::pair<int, int>> sortedTerms(const Rule& rule) {
    std::vector<std::pair<int, int>> key;
    for (const Term& t : rule.terms)
        key.emplace_back(t.keyword, t.option);
    std::sort(key.begin(), key.end());
    return key;
}

bool repeatsAnEarlierRule(const RuleIndex& index, size_t r) {
    return index.twin[r] != r;
}

bool ruleMentions(const Rule& rule, int keyword) {
    return std::any_of(rule.terms.begin(), rule.terms.end(),
                       [&](const Term& t) { return t.keyword == keyword; });
}

} // namespace

static RuleIndex indexRules(const Problem& problem) {
    RuleIndex index;
    index.byKeyword.resize(problem.keywords.size());
    index.holdingAt.resize(problem.keywords.size());
    for (size_t k = 0; k < problem.keywords.size(); ++k)
        index.holdingAt[k].resize(problem.keywords[k].options.size());
    for (size_t r = 0; r < problem.rules.size(); ++r)
        for (const Term& t : problem.rules[r].terms) {
            const size_t k = static_cast<size_t>(t.keyword);
            if (index.byKeyword[k].empty() || index.byKeyword[k].back() != r)
                index.byKeyword[k].push_back(r);
            for (size_t o = 0; o < index.holdingAt[k].size(); ++o)
                if (termHolds(problem, t, static_cast<int>(o))) index.holdingAt[k][o].push_back(r);
        }
    std::map<std::vector<std::pair<int, int>>, size_t> first;
    for (size_t r = 0; r < problem.rules.size(); ++r)
        index.twin.push_back(first.emplace(sortedTerms(problem.rules[r]), r).first->second);
    return index;
}

int Problem::find(const std::string& name) const {
    for (size_t k = 0; k < keywords.size(); ++k)
        if (keywords[k].name == name) return static_cast<int>(k);
    return -1;
}

int Problem::findOption(int k, const std::string& option) const {
    if (k < 0 || static_cast<size_t>(k) >= keywords.size()) return -1;
    const auto& options = keywords[static_cast<size_t>(k)].options;
    auto at = std::find(options.begin(), options.end(), option);
    return at == options.end() ? -1 : static_cast<int>(at - options.begin());
}

bool Job::set(const Problem& problem, const std::string& keyword, const std::string& opt,
              bool isStated) {
    const int k = problem.find(keyword);
    const int o = problem.findOption(k, opt);
    if (o < 0) return false;
    option[static_cast<size_t>(k)] = o;
    if (isStated) stated[static_cast<size_t>(k)] = true;
    return true;
}

Job defaultJob(const Problem& problem) {
    Job job;
    for (const Keyword& k : problem.keywords)
        job.option.push_back(k.defaultOption);
    job.stated.assign(problem.keywords.size(), false);
    return job;
}

std::vector<int> violatedRules(const Problem& problem, const std::vector<int>& option) {
    std::vector<int> out;
    for (size_t r = 0; r < problem.rules.size(); ++r) {
        const Rule& rule = problem.rules[r];
        if (!rule.terms.empty() &&
            std::all_of(rule.terms.begin(), rule.terms.end(), [&](const Term& t) {
                return termHolds(problem, t, option[static_cast<size_t>(t.keyword)]);
            }))
            out.push_back(static_cast<int>(r));
    }
    return out;
}

bool consistent(const Problem& problem, const std::vector<int>& option) {
    return violatedRules(problem, option).empty();
}

Resolver::Resolver(const Problem& problem)
    : problem_(problem), index_(std::make_unique<RuleIndex>(indexRules(problem))) {}

Resolver::~Resolver() = default;

Resolution resolve(const Problem& problem, const Job& job, const Request& request) {
    return Resolver(problem).resolve(job, request);
}

Resolution Resolver::resolve(const Job& job, const Request& request) const {
    const Problem& problem = problem_;
    const RuleIndex& index = *index_;
    Resolution result;
    const size_t n = problem.keywords.size();
    const std::vector<int> start = startOf(job, request);
    result.violated = violatedRules(problem, start);
    // A stated change outweighs every change of the others together.
    const Cost statedWeight = static_cast<Cost>(n) + 1;
    std::vector<Cost> weight(n);
    for (size_t k = 0; k < n; ++k)
        weight[k] = job.stated[k] ? statedWeight : 1;
    Search search(problem, index, start, baseLocks(problem, request), weight);
    search.keepStart();
    const Cost cost = search.run(false);
    result.nodes = search.nodes();
    if (cost == kUnreachable) return result;
    result.possible = true;
    result.option = search.answer();
    R4400_INVARIANT(consistent(problem, result.option), "the answer breaks no rule");
    R4400_INVARIANT(!request.require ||
                        result.option[static_cast<size_t>(request.require->first)] ==
                            request.require->second,
                    "the answer keeps the required choice");

    const auto before = ruledOut(problem, start);
    const auto after = ruledOut(problem, result.option);
    for (size_t k = 0; k < n; ++k) {
        if (result.option[k] == start[k]) continue;
        Change change{static_cast<int>(k), start[k], result.option[k], job.stated[k], {}, {}};
        for (int r : result.violated)
            if (!repeatsAnEarlierRule(index, static_cast<size_t>(r)) &&
                ruleMentions(problem.rules[static_cast<size_t>(r)], static_cast<int>(k)))
                change.rules.push_back(r);
        result.changes.push_back(std::move(change));
    }
    // What is newly ruled out goes to the changes whose keywords its rules name.
    for (size_t k = 0; k < n; ++k) {
        if (problem.keywords[k].equipment || problem.keywords[k].fixed) continue;
        for (size_t o = 0; o < after[k].size(); ++o) {
            if (!after[k][o] || before[k][o] || static_cast<int>(o) == result.option[k]) continue;
            for (Change& change : result.changes) {
                if (change.keyword == static_cast<int>(k)) continue;
                bool named = false;
                for (const Rule& rule : problem.rules)
                    named = named || (ruleMentions(rule, change.keyword) &&
                                      ruleMentions(rule, static_cast<int>(k)));
                if (named) change.rulesOut.emplace_back(static_cast<int>(k), static_cast<int>(o));
            }
        }
    }

    // Stated choices had to give: which of them cannot hold together. Each
    // stated choice is dropped in turn from the set kept as long as the rest
    // still cannot hold, which leaves a set none of whose choices can go.
    if (std::none_of(result.changes.begin(), result.changes.end(),
                     [](const Change& c) { return c.stated; }))
        return result;
    std::vector<int> stated;
    for (size_t k = 0; k < n; ++k)
        if (job.stated[k]) stated.push_back(static_cast<int>(k));
    std::vector<int> kept = stated;
    size_t nodes = 0;
    for (size_t i = 0; i < kept.size();) {
        std::vector<int> without = kept;
        without.erase(without.begin() + static_cast<long>(i));
        if (!feasible(search, problem, request, without, nullptr, nodes))
            kept = std::move(without);
        else
            ++i;
    }
    // That set need not be the smallest: when the stated choices are few,
    // every smaller set is tried, size by size, each size in keyword order,
    // and the first that cannot hold is the answer.
    if (stated.size() <= kExhaustiveConflictChoices)
        for (size_t size = 1; size < kept.size(); ++size) {
            std::vector<bool> pick(stated.size(), false);
            std::fill(pick.begin(), pick.begin() + static_cast<long>(size), true);
            bool found = false;
            do {
                std::vector<int> subset;
                for (size_t i = 0; i < stated.size(); ++i)
                    if (pick[i]) subset.push_back(stated[i]);
                if (!feasible(search, problem, request, subset, nullptr, nodes)) {
                    kept = std::move(subset);
                    found = true;
                }
            } while (!found && std::prev_permutation(pick.begin(), pick.end()));
            if (found) break;
        }
    result.conflict = kept;
    // The rules that tie them: each one without which (and without its
    // twins) they could hold. A rule with a term that fails on a keyword
    // held fast can never hold, and cannot be one.
    std::vector<bool> held = baseLocks(problem, request);
    for (int k : kept)
        held[static_cast<size_t>(k)] = true;
    std::vector<bool> skip(problem.rules.size(), false);
    for (size_t r = 0; r < problem.rules.size(); ++r) {
        const Rule& rule = problem.rules[r];
        if (repeatsAnEarlierRule(index, r)) continue;
        if (std::none_of(kept.begin(), kept.end(), [&](int k) { return ruleMentions(rule, k); }) &&
            !(request.require && ruleMentions(rule, request.require->first)))
            continue;
        if (std::any_of(rule.terms.begin(), rule.terms.end(), [&](const Term& t) {
                return held[static_cast<size_t>(t.keyword)] &&
                       !termHolds(problem, t, start[static_cast<size_t>(t.keyword)]);
            }))
            continue;
        for (size_t t : index.byKeyword[static_cast<size_t>(rule.terms.front().keyword)])
            skip[t] = index.twin[t] == r;
        if (feasible(search, problem, request, kept, &skip, nodes))
            result.conflictRules.push_back(static_cast<int>(r));
        std::fill(skip.begin(), skip.end(), false);
    }
    result.nodes += nodes;
    return result;
}

} // namespace job_resolve
