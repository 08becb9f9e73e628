// The PPD's rules read from the library's view of it, and held against a
// whole job as a print server holds them: a rule forbids every job in
// which all of its terms hold, whichever of them was chosen last.
#include "job_rules.h"

#include <pane_harness/ascii_words.h>
#include <ppdlib/ppd_view.h>

#include <set>
#include <utility>

namespace pane_harness {
namespace {

std::string termWords(const std::string& keyword, const std::string& option) {
    return "*" + keyword + (option.empty() ? std::string() : " " + option);
}

} // namespace

bool termHolds(const RuleTerm& term, const std::string& option) {
    if (option.empty()) return false;
    const std::string has = lowered(option);
    if (!term.option.empty()) return has == lowered(term.option);
    return has != "none" && has != "false" && has != "off";
}

JobRules::JobRules(const ppdlib::PpdView& view) {
    std::set<std::pair<std::string, std::string>> offered;
    std::set<std::string> keywords;
    for (const ppdlib::PpdKeyword& keyword : view.keywords) {
        if (keyword.options.empty()) continue;
        keywords.insert(keyword.keyword);
        for (const ppdlib::PpdOption& option : keyword.options)
            offered.emplace(keyword.keyword, lowered(option.keyword));
    }
    auto sound = [&](const std::string& keyword, const std::string& option) {
        return keywords.count(keyword) != 0 &&
               (option.empty() || offered.count({keyword, lowered(option)}) != 0);
    };
    for (const ppdlib::PpdRule& pair : view.constraints) {
        if (!sound(pair.key1, pair.option1) || !sound(pair.key2, pair.option2)) continue;
        JobRule rule;
        rule.terms = {{pair.key1, pair.option1}, {pair.key2, pair.option2}};
        rule.text = std::string(pair.nonUI ? "*NonUIConstraints: " : "*UIConstraints: ") +
                    termWords(pair.key1, pair.option1) + " " + termWords(pair.key2, pair.option2);
        rule.file = pair.file;
        rule.line = pair.line;
        rules_.push_back(std::move(rule));
    }
    for (const ppdlib::PpdTermRule& multi : view.multiConstraints) {
        JobRule rule;
        std::string words;
        bool holdsAtAll = !multi.terms.empty();
        for (const auto& [keyword, option] : multi.terms) {
            holdsAtAll = holdsAtAll && sound(keyword, option);
            rule.terms.push_back({keyword, option});
            words += (words.empty() ? "" : " ") + termWords(keyword, option);
        }
        if (!holdsAtAll) continue;
        rule.text = "*cupsUIConstraints " + multi.name + ": \"" + words + "\"";
        rule.file = multi.file;
        rule.line = multi.line;
        rules_.push_back(std::move(rule));
    }
    for (const JobRule& rule : rules_)
        for (const RuleTerm& term : rule.terms)
            mentioned_.insert(term.keyword);
}

bool JobRules::mentions(const std::string& keyword) const {
    return mentioned_.count(keyword) != 0;
}

std::optional<JobRuleHit>
JobRules::against(const JobChoices& job, const std::string& keyword, const std::string& option,
                  const std::function<bool(const JobRule&)>& counts,
                  const std::function<bool(const std::string&)>& prefer) const {
    for (const JobRule& rule : rules_) {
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
