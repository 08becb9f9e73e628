// The options that the installed equipment rules out: every rule with a term
// on an installable keyword, read in every direction, applied to the
// equipment's options and the other keywords' defaults.
#include "ppd_installable.h"

#include "ppd_model.h"

namespace ppdlib {
namespace {

bool offers(const ImageView& view, const MainRecord& m, int option) {
    for (const auto& o : view.uiOptions(m))
        if (o.option == option) return true;
    return false;
}

struct Term {
    int main = 0;
    int option = 0; // 0 = any option but None, False and Off
};

// Rule r of the image as terms, pairwise ones first, in the numbering that
// ruledOutOptions reports; into a vector the caller reuses, since a press's
// PPD has thousands of rules and the dialog asks at every open.
void termsOf(const ImageView& view, size_t r, std::vector<Term>& terms) {
    terms.clear();
    const size_t pairwise = static_cast<size_t>(view.constraintCount());
    if (r < pairwise) {
        const int16_t* rule = view.constraintList() + 1 + 4 * r;
        terms.push_back({rule[0], rule[1]});
        terms.push_back({rule[2], rule[3]});
        return;
    }
    for (const auto& t : view.terms(view.multiConstraints()[r - pairwise]))
        terms.push_back({t.mainIndex, t.option});
}

} // namespace

bool isNothingOption(std::string_view option) {
    return sameButCase(option, "None") || sameButCase(option, "False") ||
           sameButCase(option, "Off");
}

std::vector<uint8_t> ruledOutOptions(const ImageView& view, const Equipment& installed,
                                     std::vector<std::vector<int32_t>>* rules) {
    std::vector<uint8_t> states(view.totalUIOptions(), 0);
    if (rules) rules->assign(view.totalUIOptions(), {});
    // Current option of each keyword, by main index.
    std::vector<int> current(static_cast<size_t>(view.mainCount()) + 1, 0);
    for (int i = 1; i <= view.mainCount(); ++i)
        current[static_cast<size_t>(i)] = view.main(i).defaultOption;
    for (const auto& [keyword, option] : installed) {
        int k = view.findMain(keyword);
        if (!k || !(view.main(k).flags & kMainInstallable)) continue;
        int o = view.findOption(option);
        // An option the keyword does not offer says nothing we can trust.
        if (o && offers(view, view.main(k), o)) current[static_cast<size_t>(k)] = o;
    }
    auto meets = [&](const Term& t, int option) {
        return t.option ? option == t.option
                        : option != 0 && !isNothingOption(view.optionKeyword(option));
    };

    // A pairwise rule read backwards (its second keyword installable) is
    // listed behind an option only when no rule read forwards is: PPDs
    // write most rules both ways, and one reason is enough.
    std::vector<std::vector<int32_t>> backwards(rules ? view.totalUIOptions() : 0);
    const size_t ruleCount =
        static_cast<size_t>(view.constraintCount()) + view.multiConstraints().size();
    std::vector<Term> terms;
    for (size_t r = 0; r < ruleCount; ++r) {
        termsOf(view, r, terms);
        bool installable = false;
        for (const Term& t : terms)
            installable = installable || (view.main(t.main).flags & kMainInstallable);
        if (!installable) continue;
        // Each keyword of the rule in turn is the one whose options may be ruled out.
        for (size_t target = 0; target < terms.size(); ++target) {
            const int key = terms[target].main;
            bool earlier = false;
            for (size_t t = 0; t < target; ++t)
                earlier = earlier || terms[t].main == key;
            if (earlier) continue;
            bool othersHold = true;
            for (const Term& t : terms)
                if (t.main != key) othersHold = othersHold && meets(t, current[size_t(t.main)]);
            if (!othersHold) continue;
            const MainRecord& m = view.main(key);
            auto options = view.uiOptions(m);
            for (size_t p = 0; p < options.size(); ++p) {
                bool hit = true;
                for (const Term& t : terms)
                    if (t.main == key) hit = hit && meets(t, options[p].option);
                if (!hit) continue;
                states[m.firstUIOption + p] = 1;
                if (!rules) continue;
                const bool isBackwards =
                    static_cast<int>(r) < view.constraintCount() && target == 0;
                (isBackwards ? backwards : *rules)[m.firstUIOption + p].push_back(
                    static_cast<int32_t>(r));
            }
        }
    }
    if (rules)
        for (size_t i = 0; i < backwards.size(); ++i)
            if ((*rules)[i].empty()) (*rules)[i] = std::move(backwards[i]);
    return states;
}

} // namespace ppdlib
