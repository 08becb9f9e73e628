// The rules a job breaks. A job that ppdtool writes code for goes to a
// print server, which refuses or alters a job in conflict; the tool says
// so rather than writing such code in silence.
#include "job_rules.h"

#include <algorithm>
#include <map>
#include <set>

namespace ppdlib {
namespace {

std::string fileName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

std::string placed(const std::string& file, int line) {
    if (file.empty()) return {};
    return " (" + fileName(file) + (line > 0 ? ":" + std::to_string(line) : "") + ")";
}

std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The entry named `name`: the one spelled so, else the first in any case.
template <typename T>
const T* spelled(const std::vector<T>& entries, const std::string& name, std::string T::*field) {
    for (const T& entry : entries)
        if (entry.*field == name) return &entry;
    for (const T& entry : entries)
        if (lowered(entry.*field) == lowered(name)) return &entry;
    return nullptr;
}

class JobState {
  public:
    JobState(const PpdView& view, const std::vector<std::pair<std::string, std::string>>& choices) {
        for (const PpdKeyword& k : view.keywords)
            held_[k.keyword] = k.defaultOption;
        for (const auto& [keyword, option] : choices) {
            // As the job's code takes them: as spelled, else in any case.
            const PpdKeyword* found = spelled(view.keywords, keyword, &PpdKeyword::keyword);
            if (found == nullptr) continue;
            const PpdOption* choice = spelled(found->options, option, &PpdOption::keyword);
            if (choice == nullptr) continue;
            held_[found->keyword] = choice->keyword;
            chosen_.insert(found->keyword);
        }
    }

    // Whether the job holds keyword at option ("" for any option but the
    // ones that mean nothing is done).
    bool holds(const std::string& keyword, const std::string& option) const {
        auto found = held_.find(keyword);
        if (found == held_.end() || found->second.empty()) return false;
        if (!option.empty()) return found->second == option;
        return found->second != "None" && found->second != "False" && found->second != "Off";
    }
    bool chosen(const std::string& keyword) const { return chosen_.count(keyword) != 0; }
    std::string named(const std::string& keyword) const {
        return keyword + "=" + held_.at(keyword);
    }

  private:
    std::map<std::string, std::string> held_;
    std::set<std::string> chosen_;
};

} // namespace

std::vector<std::string>
brokenRules(const PpdView& view, const std::vector<std::pair<std::string, std::string>>& choices) {
    const JobState job(view, choices);
    std::vector<std::string> lines;
    std::set<std::pair<std::string, std::string>> told;
    for (const PpdRule& rule : view.constraints) {
        if (!job.holds(rule.key1, rule.option1) || !job.holds(rule.key2, rule.option2)) continue;
        if (!job.chosen(rule.key1) && !job.chosen(rule.key2)) continue;
        // The choice is the ruled-out side; the other side rules it out.
        const bool secondChosen = job.chosen(rule.key2);
        const std::string& out = secondChosen ? rule.key2 : rule.key1;
        const std::string& by = secondChosen ? rule.key1 : rule.key2;
        std::string one = job.named(out), other = job.named(by);
        if (other < one) std::swap(one, other);
        if (!told.insert({one, other}).second) continue;
        std::string text = rule.nonUI ? "*NonUIConstraints:" : "*UIConstraints:";
        text += " *" + rule.key1 + (rule.option1.empty() ? "" : " " + rule.option1);
        text += " *" + rule.key2 + (rule.option2.empty() ? "" : " " + rule.option2);
        lines.push_back(job.named(out) + ": " + job.named(by) + " rules it out: " + text +
                        placed(rule.file, rule.line));
    }
    for (const PpdTermRule& rule : view.multiConstraints) {
        const bool all = std::all_of(rule.terms.begin(), rule.terms.end(), [&](const auto& term) {
            return job.holds(term.first, term.second);
        });
        if (!all || rule.terms.empty()) continue;
        std::string chosenTerm, others;
        for (const auto& [keyword, option] : rule.terms) {
            if (chosenTerm.empty() && job.chosen(keyword))
                chosenTerm = job.named(keyword);
            else
                others += (others.empty() ? "" : ", ") + job.named(keyword);
        }
        if (chosenTerm.empty()) continue;
        lines.push_back(chosenTerm + ": " + others + " rule it out: *cupsUIConstraints " +
                        rule.name + placed(rule.file, rule.line));
    }
    return lines;
}

} // namespace ppdlib
