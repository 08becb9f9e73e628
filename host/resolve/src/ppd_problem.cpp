// The resolver's problem read from a compiled PPD: every UI keyword with
// its options, and every rule the panes and print servers apply to them.
// A rule that names a keyword without options, or an option its keyword
// does not offer, can never hold on this printer and is left out.
#include <job_resolve/resolver.h>

#include <ppdlib/ppd_view.h>

#include <map>
#include <stdexcept>

namespace job_resolve {

Problem problemFromPPD(const std::string& path) {
    ppdlib::PpdViewOutcome opened = ppdlib::openPpdView(path);
    if (!opened.ppd) throw std::runtime_error(opened.error);
    const ppdlib::PpdView& view = *opened.ppd;
    Problem problem;
    std::map<std::string, int, std::less<>> keywordOf;
    for (const ppdlib::PpdKeyword& k : view.keywords) {
        if (k.options.empty()) continue;
        Keyword keyword;
        keyword.name = k.keyword;
        keyword.equipment = k.installable;
        for (const ppdlib::PpdOption& o : k.options) {
            if (o.keyword == k.defaultOption)
                keyword.defaultOption = static_cast<int>(keyword.options.size());
            keyword.options.push_back(o.keyword);
        }
        keywordOf.emplace(k.keyword, static_cast<int>(problem.keywords.size()));
        problem.keywords.push_back(std::move(keyword));
    }
    // A term of the PPD as the problem's; false when it can never hold.
    auto term = [&](const std::string& name, const std::string& option, Term& out) {
        auto found = keywordOf.find(name);
        if (found == keywordOf.end()) return false;
        out.keyword = found->second;
        out.option = option.empty() ? -1 : problem.findOption(out.keyword, option);
        return option.empty() || out.option >= 0;
    };
    auto words = [](const std::string& name, const std::string& option) {
        return "*" + name + (option.empty() ? std::string() : " " + option);
    };
    for (const ppdlib::PpdRule& pair : view.constraints) {
        Rule rule;
        Term a, b;
        if (!term(pair.key1, pair.option1, a) || !term(pair.key2, pair.option2, b)) continue;
        rule.terms = {a, b};
        rule.text = std::string(pair.nonUI ? "*NonUIConstraints: " : "*UIConstraints: ") +
                    words(pair.key1, pair.option1) + " " + words(pair.key2, pair.option2);
        rule.file = pair.file;
        rule.line = pair.line;
        problem.rules.push_back(std::move(rule));
    }
    for (const ppdlib::PpdTermRule& multi : view.multiConstraints) {
        Rule rule;
        std::string terms;
        bool sound = true;
        for (const auto& [name, option] : multi.terms) {
            Term one;
            sound = term(name, option, one);
            if (!sound) break;
            rule.terms.push_back(one);
            terms += (terms.empty() ? "" : " ") + words(name, option);
        }
        if (!sound || rule.terms.empty()) continue;
        rule.text = "*cupsUIConstraints " + multi.name + ": \"" + terms + "\"";
        rule.file = multi.file;
        rule.line = multi.line;
        problem.rules.push_back(std::move(rule));
    }
    return problem;
}

} // namespace job_resolve
