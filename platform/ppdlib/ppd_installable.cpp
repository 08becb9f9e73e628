// The options that the installed equipment rules out: the constraints whose
// first keyword is installable, applied to the equipment's options.
#include "ppd_installable.h"

namespace ppdlib {
namespace {

bool isNothing(std::string_view option) {
    return option == "None" || option == "False" || option == "Off";
}

bool offers(const ImageView& view, const MainRecord& m, int option) {
    for (const auto& o : view.uiOptions(m))
        if (o.option == option) return true;
    return false;
}

} // namespace

std::vector<uint8_t> ruledOutOptions(const ImageView& view, const Equipment& installed,
                                     std::vector<std::vector<int32_t>>* rules) {
    std::vector<uint8_t> states(view.totalUIOptions(), 0);
    if (rules) rules->assign(view.totalUIOptions(), {});
    // Current option of each installable keyword, by main index.
    std::vector<int> current(static_cast<size_t>(view.mainCount()) + 1, 0);
    for (int i = 1; i <= view.mainCount(); ++i) {
        const MainRecord& m = view.main(i);
        if (m.flags & kMainInstallable) current[static_cast<size_t>(i)] = m.defaultOption;
    }
    for (const auto& [keyword, option] : installed) {
        int k = view.findMain(keyword);
        if (!k || !(view.main(k).flags & kMainInstallable)) continue;
        int o = view.findOption(option);
        // An option the keyword does not offer says nothing we can trust.
        if (o && offers(view, view.main(k), o)) current[static_cast<size_t>(k)] = o;
    }

    const int16_t* list = view.constraintList();
    for (int r = 0; r < view.constraintCount(); ++r) {
        const int16_t* rule = list + 1 + 4 * r;
        int key1 = rule[0], option1 = rule[1], key2 = rule[2], option2 = rule[3];
        if (!(view.main(key1).flags & kMainInstallable)) continue;
        int cur = current[static_cast<size_t>(key1)];
        bool holds = option1 ? cur == option1 : cur != 0 && !isNothing(view.optionKeyword(cur));
        if (!holds) continue;
        const MainRecord& target = view.main(key2);
        auto options = view.uiOptions(target);
        for (size_t p = 0; p < options.size(); ++p) {
            bool hit = option2 ? options[p].option == option2
                               : !isNothing(view.optionKeyword(options[p].option));
            if (!hit) continue;
            states[target.firstUIOption + p] = 1;
            if (rules) (*rules)[target.firstUIOption + p].push_back(r);
        }
    }
    return states;
}

} // namespace ppdlib
