// The resolver's problem read from a compiled PPD: every UI keyword with
// its options, and every rule the panes and print servers apply to them.
// A rule that names a keyword without options, or an option its keyword
// does not offer, can never hold on this printer and is left out.
#include <job_resolve/resolver.h>

#include "ppd_cache.h"
#include "ppd_image.h"

#include <stdexcept>

namespace job_resolve {

Problem problemFromPPD(const std::string& path) {
    ppdlib::OpenOutcome opened = ppdlib::openCompiledPpd(path);
    if (!opened.ppd) throw std::runtime_error(opened.error);
    const ppdlib::ImageView& view = opened.ppd->view();
    Problem problem;
    // Main index -> keyword; image option index -> option, per keyword.
    std::vector<int> keywordOf(static_cast<size_t>(view.mainCount()) + 1, -1);
    std::vector<std::vector<std::pair<int, int>>> optionsOf(keywordOf.size());
    for (int i = 1; i <= view.mainCount(); ++i) {
        const ppdlib::MainRecord& m = view.main(i);
        if (!(m.flags & ppdlib::kMainIsUI) || m.uiOptionCount == 0) continue;
        Keyword keyword;
        keyword.name = std::string(view.str(m.name));
        keyword.equipment = (m.flags & ppdlib::kMainInstallable) != 0;
        for (const ppdlib::OptionRecord& o : view.uiOptions(m)) {
            if (o.option == m.defaultOption)
                keyword.defaultOption = static_cast<int>(keyword.options.size());
            optionsOf[static_cast<size_t>(i)].emplace_back(
                o.option, static_cast<int>(keyword.options.size()));
            keyword.options.emplace_back(view.optionKeyword(o.option));
        }
        keywordOf[static_cast<size_t>(i)] = static_cast<int>(problem.keywords.size());
        problem.keywords.push_back(std::move(keyword));
    }
    // A term of the image as the problem's; false when it can never hold.
    auto term = [&](int main, int option, Term& out) {
        if (main < 1 || main > view.mainCount() || keywordOf[static_cast<size_t>(main)] < 0)
            return false;
        out.keyword = keywordOf[static_cast<size_t>(main)];
        out.option = -1;
        if (option == 0) return true;
        for (const auto& [image, local] : optionsOf[static_cast<size_t>(main)])
            if (image == option) out.option = local;
        return out.option >= 0;
    };
    auto words = [&](int main, int option) {
        std::string text = "*" + std::string(view.str(view.main(main).name));
        if (option != 0) text += " " + std::string(view.optionKeyword(option));
        return text;
    };
    auto fileOf = [&](uint32_t source) {
        auto sources = view.sources();
        return source < sources.size() ? std::string(view.str(sources[source].path))
                                       : std::string();
    };
    const int16_t* list = view.constraintList();
    for (int r = 0; r < view.constraintCount(); ++r) {
        const int16_t* pair = list + 1 + 4 * r;
        Rule rule;
        Term a, b;
        if (!term(pair[0], pair[1], a) || !term(pair[2], pair[3], b)) continue;
        rule.terms = {a, b};
        const ppdlib::ConstraintSource& source = view.constraintSource(r);
        rule.text = std::string(source.nonUI ? "*NonUIConstraints: " : "*UIConstraints: ") +
                    words(pair[0], pair[1]) + " " + words(pair[2], pair[3]);
        rule.file = fileOf(source.source);
        rule.line = static_cast<int>(source.line);
        problem.rules.push_back(std::move(rule));
    }
    for (const ppdlib::MultiConstraintRecord& multi : view.multiConstraints()) {
        Rule rule;
        std::string terms;
        bool sound = true;
        for (const ppdlib::ConstraintTermRecord& t : view.terms(multi)) {
            Term one;
            sound = sound && term(t.mainIndex, t.option, one);
            if (!sound) break;
            rule.terms.push_back(one);
            terms += (terms.empty() ? "" : " ") + words(t.mainIndex, t.option);
        }
        if (!sound || rule.terms.empty()) continue;
        rule.text =
            "*cupsUIConstraints " + std::string(view.str(multi.name)) + ": \"" + terms + "\"";
        rule.file = fileOf(multi.source);
        rule.line = static_cast<int>(multi.line);
        problem.rules.push_back(std::move(rule));
    }
    return problem;
}

} // namespace job_resolve
