// Building the JSON view of a compiled PPD.
#include "ppd_dump.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ppdlib {

nlohmann::ordered_json dumpJson(const PpdView& view) {
    using json = nlohmann::ordered_json;
    // JSON is UTF-8. Translations already are; keywords, values and group
    // names are as the file wrote them, so those that are not UTF-8 are read
    // in the file's *LanguageEncoding, as its translations are.
    auto text = [&](std::string_view s) { return view.utf8(s); };

    json out;
    out["manufacturer"] = text(view.manufacturer);
    out["modelName"] = text(view.modelName);
    out["languageEncoding"] = text(view.languageEncoding);

    std::vector<const PpdKeyword*> ui;
    for (const auto& k : view.keywords)
        ui.push_back(&k);
    std::stable_sort(ui.begin(), ui.end(), [](const PpdKeyword* a, const PpdKeyword* b) {
        return a->keyword < b->keyword;
    });
    static const char* const kTypes[] = {"PickOne", "Boolean", "PickMany"};
    json keywords = json::array();
    for (const PpdKeyword* k : ui) {
        json options = json::array();
        for (const auto& o : k->options)
            options.push_back({{"keyword", text(o.keyword)}, {"translation", text(o.translation)}});
        keywords.push_back({{"keyword", text(k->keyword)},
                            {"translation", text(k->translation)},
                            {"ui", kTypes[static_cast<int>(k->ui)]},
                            {"group", text(k->group)},
                            {"default", text(k->defaultOption)},
                            {"options", std::move(options)}});
    }
    out["keywords"] = std::move(keywords);

    json constraints = json::array();
    for (const auto& r : view.constraints)
        constraints.push_back({text(r.key1), text(r.option1), text(r.key2), text(r.option2)});
    out["constraints"] = std::move(constraints);

    auto multi = [&](const std::vector<PpdTermRule>& rules) {
        json list = json::array();
        for (const auto& r : rules) {
            json terms = json::array();
            for (const auto& [keyword, option] : r.terms)
                terms.push_back({text(keyword), text(option)});
            list.push_back({{"name", text(r.name)}, {"terms", std::move(terms)}});
        }
        return list;
    };
    out["multiConstraints"] = multi(view.multiConstraints);
    out["resolvers"] = multi(view.resolvers);

    std::vector<std::pair<std::string, std::string>> conflicts;
    for (const auto& [keyword, option] : view.installableConflicts)
        conflicts.emplace_back(text(keyword), text(option));
    std::sort(conflicts.begin(), conflicts.end());
    conflicts.erase(std::unique(conflicts.begin(), conflicts.end()), conflicts.end());
    json ic = json::array();
    for (auto& [k, o] : conflicts)
        ic.push_back({k, o});
    out["installableConflicts"] = std::move(ic);

    // The groups' texts, last so that the fields before keep their places;
    // a keyword's "group" names one of them.
    json groups = json::array();
    for (const auto& g : view.groups)
        groups.push_back({{"name", text(g.name)}, {"translation", text(g.translation)}});
    out["groups"] = std::move(groups);
    return out;
}

} // namespace ppdlib
