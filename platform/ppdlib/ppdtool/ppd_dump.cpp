// Building the JSON view of a compiled PPD.
#include "ppd_dump.h"

#include "ppd_installable.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ppdlib {

nlohmann::ordered_json dumpJson(const ImageView& view) {
    using json = nlohmann::ordered_json;
    auto ownValue = [&](const char* keyword) {
        int k = view.findMain(keyword);
        return k ? std::string(view.str(view.main(k).value)) : std::string();
    };
    auto optionName = [&](int o) { return o ? std::string(view.optionKeyword(o)) : std::string(); };

    json out;
    out["manufacturer"] = ownValue("Manufacturer");
    out["modelName"] = ownValue("ModelName");
    out["languageEncoding"] = std::string(view.languageEncoding());

    std::vector<int> ui;
    for (int i = 1; i <= view.mainCount(); ++i)
        if (view.main(i).flags & kMainIsUI) ui.push_back(i);
    std::sort(ui.begin(), ui.end(), [&](int a, int b) {
        return view.str(view.main(a).name) < view.str(view.main(b).name);
    });
    static const char* const kTypes[] = {"PickOne", "Boolean", "PickMany"};
    json keywords = json::array();
    for (int i : ui) {
        const MainRecord& m = view.main(i);
        json options = json::array();
        for (const auto& o : view.uiOptions(m))
            options.push_back({{"keyword", optionName(o.option)},
                               {"translation", std::string(view.str(o.translation))}});
        keywords.push_back({{"keyword", std::string(view.str(m.name))},
                            {"translation", std::string(view.str(m.translation))},
                            {"ui", kTypes[m.uiType]},
                            {"group", std::string(view.str(m.group))},
                            {"default", optionName(m.defaultOption)},
                            {"options", std::move(options)}});
    }
    out["keywords"] = std::move(keywords);

    json constraints = json::array();
    const int16_t* list = view.constraintList();
    for (int r = 0; r < view.constraintCount(); ++r) {
        const int16_t* rule = list + 1 + 4 * r;
        constraints.push_back({std::string(view.str(view.main(rule[0]).name)), optionName(rule[1]),
                               std::string(view.str(view.main(rule[2]).name)),
                               optionName(rule[3])});
    }
    out["constraints"] = std::move(constraints);

    auto multi = [&](std::span<const MultiConstraintRecord> rules) {
        json list = json::array();
        for (const auto& r : rules) {
            json terms = json::array();
            for (const auto& t : view.terms(r))
                terms.push_back(
                    {std::string(view.str(view.main(t.mainIndex).name)), optionName(t.option)});
            list.push_back({{"name", std::string(view.str(r.name))}, {"terms", std::move(terms)}});
        }
        return list;
    };
    out["multiConstraints"] = multi(view.multiConstraints());
    out["resolvers"] = multi(view.resolvers());

    std::vector<uint8_t> states = ruledOutOptions(view, {});
    std::vector<std::pair<std::string, std::string>> conflicts;
    for (int i = 1; i <= view.mainCount(); ++i) {
        const MainRecord& m = view.main(i);
        if (!(m.flags & kMainIsUI) || (m.flags & kMainInstallable)) continue;
        auto options = view.uiOptions(m);
        for (size_t p = 0; p < options.size(); ++p)
            if (states[m.firstUIOption + p])
                conflicts.emplace_back(std::string(view.str(m.name)),
                                       optionName(options[p].option));
    }
    std::sort(conflicts.begin(), conflicts.end());
    conflicts.erase(std::unique(conflicts.begin(), conflicts.end()), conflicts.end());
    json ic = json::array();
    for (auto& [k, o] : conflicts)
        ic.push_back({k, o});
    out["installableConflicts"] = std::move(ic);
    return out;
}

} // namespace ppdlib
