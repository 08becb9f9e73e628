// Every rule of the PPD as a print server holds it against a whole job:
// the pairwise rules (*UIConstraints, *NonUIConstraints) and the rules of
// any number of terms (*cupsUIConstraints). The panes hold the pairwise
// rules among their own rows; the dialog holds these wherever a keyword
// that no pane shows takes part.
#ifndef PANE_HARNESS_JOB_RULES_H
#define PANE_HARNESS_JOB_RULES_H

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ppdlib {
struct PpdView;
}

namespace pane_harness {

// keyword -> option of every choice the job makes; a keyword it lacks is
// not marked.
using JobChoices = std::map<std::string, std::string>;

struct RuleTerm {
    std::string keyword;
    std::string option; // "" holds for any option but None, False and Off
};

struct JobRule {
    enum class Kind { UI, NonUI, Terms }; // *UIConstraints, *NonUIConstraints, *cupsUIConstraints
    Kind kind = Kind::UI;
    std::vector<RuleTerm> terms;
    std::string name;  // a *cupsUIConstraints rule's own name
    uint32_t file = 0; // the file that writes it, in JobRules::file
    int line = 0;
};

// A rule that holds against a choice, with the term of it named as what
// rules the choice out.
struct JobRuleHit {
    const JobRule* rule = nullptr;
    RuleTerm by; // the term named, at the option the job holds
};

class JobRules {
  public:
    JobRules() = default;
    // The rules of the view, pairwise ones in file order, then the others
    // in file order. A rule naming a keyword or option the PPD does not
    // offer can never hold and is left out; so is one with no term on a
    // keyword `held` accepts, when it is given.
    explicit JobRules(const ppdlib::PpdView& view,
                      const std::function<bool(const std::string&)>& held = nullptr);

    const std::vector<JobRule>& rules() const { return rules_; }
    // The rule as the PPD writes it: "*UIConstraints: *JCLJobHold Proof
    // *Staple", "*cupsUIConstraints eco: \"*EcoMode True *MediaType Coated\"".
    static std::string text(const JobRule& rule);
    // The file that writes the rule: the PPD as named, or an include.
    const std::string& file(const JobRule& rule) const { return files_[rule.file]; }
    // True when a rule has a term on keyword.
    bool mentions(const std::string& keyword) const;

    // The first rule by which job, with keyword=option chosen in it, holds
    // in full, among the rules that have a term on keyword=option and that
    // `counts` accepts. The term named is the first of the others that
    // `prefer` accepts, else the first of the others. Cannot fail. Looks
    // only at the rules with a term on keyword.
    std::optional<JobRuleHit> against(const JobChoices& job, const std::string& keyword,
                                      const std::string& option,
                                      const std::function<bool(const JobRule&)>& counts,
                                      const std::function<bool(const std::string&)>& prefer) const;

    // How many rules `against` has looked at so far, for the tests.
    uint64_t rulesLookedAt() const { return looked_; }

  private:
    std::vector<JobRule> rules_;
    std::vector<std::string> files_; // each file that writes a rule, once
    // keyword -> the rules with a term on it, each once, in the order of rules_
    std::unordered_map<std::string, std::vector<uint32_t>> byKeyword_;
    mutable uint64_t looked_ = 0;
};

// Whether option (the one a job holds, "" for none) makes term hold, as a
// print server reads a term: its option in any letter case, or without one
// any option but None, False and Off.
bool termHolds(const RuleTerm& term, const std::string& option);

} // namespace pane_harness

#endif
