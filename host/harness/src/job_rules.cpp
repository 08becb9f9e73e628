// The PPD's rules read from the library's view of it, and held against a
// whole job as a print server holds them: a rule forbids every job in
// which all of its terms hold, whichever of them was chosen last.
#include "job_rules.h"

#include <pane_harness/ascii_words.h>
#include <ppdlib/ppd_view.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace pane_harness {
namespace {

std::string termWords(const std::string& keyword, const std::string& option) {
    return "*" + keyword + (option.empty() ? std::string() : " " + option);
}

} // namespace

bool termHolds(const RuleTerm& term, const std::string& option) {
    if (option.empty()) return false;
    if (!term.option.empty()) return sameASCIIWord(option, term.option);
    return !sameASCIIWord(option, "none") && !sameASCIIWord(option, "false") &&
           !sameASCIIWord(option, "off");
}

JobRules::JobRules(const ppdlib::PpdView& view,
                   const std::function<bool(const std::string&)>& held) {
    // keyword -> what it offers; a rule's words are looked up here without
    // a copy, since a PPD may have thousands of rules.
    std::unordered_map<std::string_view, const ppdlib::PpdKeyword*> keywords;
    for (const ppdlib::PpdKeyword& keyword : view.keywords)
        if (!keyword.options.empty()) keywords.emplace(keyword.keyword, &keyword);
    auto sound = [&](const std::string& keyword, const std::string& option) {
        auto found = keywords.find(keyword);
        if (found == keywords.end()) return false;
        if (option.empty()) return true;
        return std::any_of(found->second->options.begin(), found->second->options.end(),
                           [&](const ppdlib::PpdOption& offered) {
                               return sameASCIIWord(offered.keyword, option);
                           });
    };
    auto kept = [&](const std::string& keyword) { return !held || held(keyword); };
    for (const ppdlib::PpdRule& pair : view.constraints) {
        if (!(kept(pair.key1) || kept(pair.key2)) || !sound(pair.key1, pair.option1) ||
            !sound(pair.key2, pair.option2))
            continue;
        JobRule rule;
        rule.terms = {{pair.key1, pair.option1}, {pair.key2, pair.option2}};
        rule.text = std::string(pair.nonUI ? "*NonUIConstraints: " : "*UIConstraints: ") +
                    termWords(pair.key1, pair.option1) + " " + termWords(pair.key2, pair.option2);
        rule.file = pair.file;
        rule.line = pair.line;
        rules_.push_back(std::move(rule));
    }
    for (const ppdlib::PpdTermRule& multi : view.multiConstraints) {
        if (multi.terms.empty() ||
            std::none_of(multi.terms.begin(), multi.terms.end(),
                         [&](const auto& term) { return kept(term.first); }) ||
            !std::all_of(multi.terms.begin(), multi.terms.end(),
                         [&](const auto& term) { return sound(term.first, term.second); }))
            continue;
        JobRule rule;
        std::string words;
        for (const auto& [keyword, option] : multi.terms) {
            rule.terms.push_back({keyword, option});
            words += (words.empty() ? "" : " ") + termWords(keyword, option);
        }
        rule.text = "*cupsUIConstraints " + multi.name + ": \"" + words + "\"";
        rule.file = multi.file;
        rule.line = multi.line;
        rules_.push_back(std::move(rule));
    }
    for (uint32_t i = 0; i < rules_.size(); ++i)
        for (const RuleTerm& term : rules_[i].terms) {
            std::vector<uint32_t>& with = byKeyword_[term.keyword];
            if (with.empty() || with.back() != i) with.push_back(i);
        }
}

bool JobRules::mentions(const std::string& keyword) const {
    return byKeyword_.count(keyword) != 0;
}

std::optional<JobRuleHit>
JobRules::against(const JobChoices& job, const std::string& keyword, const std::string& option,
                  const std::function<bool(const JobRule&)>& counts,
                  const std::function<bool(const std::string&)>& prefer) const {
    auto with = byKeyword_.find(keyword);
    if (with == byKeyword_.end()) return std::nullopt;
    for (uint32_t index : with->second) {
        const JobRule& rule = rules_[index];
        ++looked_;
        bool chosen = false, rest = true;
        const RuleTerm* named = nullptr;
        for (const RuleTerm& term : rule.terms) {
            if (term.keyword == keyword) {
                // The choice decides its own terms: a rule with another
                // option of the same keyword cannot hold along with it.
                if (!termHolds(term, option)) rest = false;
                chosen = chosen || termHolds(term, option);
                continue;
            }
            auto held = job.find(term.keyword);
            if (held == job.end() || !termHolds(term, held->second)) {
                rest = false;
                break;
            }
            if (named == nullptr || (!prefer(named->keyword) && prefer(term.keyword)))
                named = &term;
        }
        if (!chosen || !rest || named == nullptr || !counts(rule)) continue;
        return JobRuleHit{&rule, {named->keyword, job.at(named->keyword)}};
    }
    return std::nullopt;
}

} // namespace pane_harness
