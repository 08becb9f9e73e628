// Building the JSON view of a compiled PPD.
#include "ppd_dump.h"

#include "ppd_encoding.h"
#include "ppd_installable.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ppdlib {

nlohmann::ordered_json dumpJson(const ImageView& view) {
    using json = nlohmann::ordered_json;
    // JSON is UTF-8. Translations already are; keywords, values and group
    // names are as the file wrote them, so those that are not UTF-8 are read
    // in the file's *LanguageEncoding, as its translations are.
    const Charset charset = charsetForLanguageEncoding(view.languageEncoding());
    auto text = [&](std::string_view s) { return fileText(s, charset); };
    auto name = [&](const StrRef& r) { return text(view.str(r)); };
    auto ownValue = [&](const char* keyword) {
        int k = view.findMain(keyword);
        return k ? name(view.main(k).value) : std::string();
    };
    auto optionName = [&](int o) { return o ? text(view.optionKeyword(o)) : std::string(); };

    json out;
    out["manufacturer"] = ownValue("Manufacturer");
    out["modelName"] = ownValue("ModelName");
    out["languageEncoding"] = text(view.languageEncoding());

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
            options.push_back(
                {{"keyword", optionName(o.option)}, {"translation", name(o.translation)}});
        keywords.push_back({{"keyword", name(m.name)},
                            {"translation", name(m.translation)},
                            {"ui", kTypes[m.uiType]},
                            {"group", name(m.group)},
                            {"default", optionName(m.defaultOption)},
                            {"options", std::move(options)}});
    }
    out["keywords"] = std::move(keywords);

    json constraints = json::array();
    const int16_t* list = view.constraintList();
    for (int r = 0; r < view.constraintCount(); ++r) {
        const int16_t* rule = list + 1 + 4 * r;
        constraints.push_back({name(view.main(rule[0]).name), optionName(rule[1]),
                               name(view.main(rule[2]).name), optionName(rule[3])});
    }
    out["constraints"] = std::move(constraints);

    auto multi = [&](std::span<const MultiConstraintRecord> rules) {
        json list = json::array();
        for (const auto& r : rules) {
            json terms = json::array();
            for (const auto& t : view.terms(r))
                terms.push_back({name(view.main(t.mainIndex).name), optionName(t.option)});
            list.push_back({{"name", name(r.name)}, {"terms", std::move(terms)}});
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
                conflicts.emplace_back(name(m.name), optionName(options[p].option));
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
