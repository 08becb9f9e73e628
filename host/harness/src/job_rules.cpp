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

// Reduces the PPD's rules to those that could hold in a job, then finds the one that a choice
// would bring into force. The constructor fills rules_, notes each rule's file by number, and last
// builds byKeyword_, whose numbers are positions in rules_, so that order must not change
// afterwards. against goes through that index and judges each term with termHolds. A hit points
// into rules_, so the JobRules object must outlive it.
std::string termWords(const std::string& keyword, const std::string& option) {
    return "*" + keyword + (option.empty() ? std::string() : " " + option);
}

} // namespace

// The order of the tests matters: None, False and Off are excluded only for a term without an
// option. A term "*Staple None" therefore holds for "none", while a bare "*Staple" holds for
// "Left" but not for "OFF".
bool termHolds(const RuleTerm& term, const std::string& option) {
    if (option.empty()) return false;
    if (!term.option.empty()) return sameASCIIWord(option, term.option);
    return !sameASCIIWord(option, "none") && !sameASCIIWord(option, "false") &&
           !sameASCIIWord(option, "off");
}

JobRules::JobRules(const ppdlib::PpdView& view,
                   const std::function<bool(const std::string&)>& held) {
    // keyword -> what it offers and whether its rules are kept, each asked
    // once; a rule's words are looked up here without a copy, since a PPD
    // may have thousands of rules.
    struct Offered {
        const ppdlib::PpdKeyword* keyword;
        bool kept;
    };
    // Keys and pointers here refer into the view, which is enough because the map dies with the
    // constructor; what the rules keep is copied.
    std::unordered_map<std::string_view, Offered> keywords;
    // A keyword without options gets no entry, so find returns null for it and the rules that name
    // it are dropped.
    for (const ppdlib::PpdKeyword& keyword : view.keywords)
        if (!keyword.options.empty())
            keywords.emplace(keyword.keyword, Offered{&keyword, !held || held(keyword.keyword)});
    auto find = [&](const std::string& keyword) -> const Offered* {
        auto found = keywords.find(keyword);
        return found == keywords.end() ? nullptr : &found->second;
    };
    auto offers = [](const Offered& offered, const std::string& option) {
        return option.empty() ||
               std::any_of(offered.keyword->options.begin(), offered.keyword->options.end(),
                           [&](const ppdlib::PpdOption& one) {
                               return sameASCIIWord(one.keyword, option);
                           });
    };
    // Rules come a file at a time: the last file's index serves the next.
    auto fileIndex = [&](const std::string& file) {
        // For files A, B, A the third call finds B at the back, searches, and returns 0 again, so
        // A is not listed twice.
        if (files_.empty() || files_.back() != file) {
            auto known = std::find(files_.begin(), files_.end(), file);
            if (known != files_.end()) return static_cast<uint32_t>(known - files_.begin());
            files_.push_back(file);
        }
        return static_cast<uint32_t>(files_.size() - 1);
    };
    for (const ppdlib::PpdRule& pair : view.constraints) {
        const Offered* first = find(pair.key1);
        const Offered* second = find(pair.key2);
        // The null tests must come first, since the rest dereferences both. One kept keyword is
        // enough to keep the pair.
        if (!first || !second || !(first->kept || second->kept) || !offers(*first, pair.option1) ||
            !offers(*second, pair.option2))
            continue;
        JobRule rule;
        rule.kind = pair.nonUI ? JobRule::Kind::NonUI : JobRule::Kind::UI;
        rule.terms = {{pair.key1, pair.option1}, {pair.key2, pair.option2}};
        rule.file = fileIndex(pair.file);
        rule.line = pair.line;
        rules_.push_back(std::move(rule));
    }
    for (const ppdlib::PpdTermRule& multi : view.multiConstraints) {
        // Starts false for a rule without terms, which would otherwise pass as sound.
        bool sound = !multi.terms.empty(), anyKept = false;
        for (const auto& [keyword, option] : multi.terms) {
            const Offered* offered = find(keyword);
            sound = sound && offered && offers(*offered, option);
            anyKept = anyKept || (offered && offered->kept);
        }
        if (!sound || !anyKept) continue;
        JobRule rule;
        rule.kind = JobRule::Kind::Terms;
        for (const auto& [keyword, option] : multi.terms)
            rule.terms.push_back({keyword, option});
        rule.name = multi.name;
        rule.file = fileIndex(multi.file);
        rule.line = multi.line;
        rules_.push_back(std::move(rule));
    }
    for (uint32_t i = 0; i < rules_.size(); ++i)
        for (const RuleTerm& term : rules_[i].terms) {
            std::vector<uint32_t>& with = byKeyword_[term.keyword];
            // Since i only rises, a look at the last entry is enough to list a rule once: if rule
            // 3 has two terms on one keyword, the second finds 3 already at the back.
            if (with.empty() || with.back() != i) with.push_back(i);
        }
}

std::string JobRules::text(const JobRule& rule) {
    std::string words;
    for (const RuleTerm& term : rule.terms)
        words += (words.empty() ? "" : " ") + termWords(term.keyword, term.option);
    switch (rule.kind) {
    case JobRule::Kind::UI:
        return "*UIConstraints: " + words;
    case JobRule::Kind::NonUI:
        return "*NonUIConstraints: " + words;
    case JobRule::Kind::Terms:
        break;
    }
    return "*cupsUIConstraints " + rule.name + ": \"" + words + "\"";
}

// Keywords are matched exactly here and in against; only options are compared in any letter case.
bool JobRules::mentions(const std::string& keyword) const {
    return byKeyword_.count(keyword) != 0;
}

std::optional<JobRuleHit>
JobRules::against(const JobChoices& job, const std::string& keyword, const std::string& option,
                  const std::function<bool(const JobRule&)>& counts,
                  const std::function<bool(const std::string&)>& prefer) const {
    // The option passed in stands for keyword, whatever job holds for it. Given "*EcoMode True
    // *MediaType Coated", a job with EcoMode at True and the choice MediaType=coated, chosen
    // becomes true, named is the EcoMode term, and the hit carries EcoMode with True. Unlike the
    // constructor's held, counts and prefer are called without a test for empty, so both must be
    // callable.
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
            // The first other term is taken provisionally and gives way only to a preferred one;
            // once a preferred term is named, later ones leave it alone.
            if (named == nullptr || (!prefer(named->keyword) && prefer(term.keyword)))
                named = &term;
        }
        // named stays null when the rule's terms are all on keyword itself, and then there is no
        // other setting to report. counts comes last, so it is asked only about rules that hold.
        if (!chosen || !rest || named == nullptr || !counts(rule)) continue;
        return JobRuleHit{&rule, {named->keyword, job.at(named->keyword)}};
    }
    return std::nullopt;
}

} // namespace pane_harness
