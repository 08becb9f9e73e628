/*
 * Reads a PPD through libcups and copies what it finds into one JSON object, so that another
 * parser's result can be compared with it field by field. The options of all groups are first
 * gathered into a flat list sorted by keyword, which serves both the keyword section and the
 * conflict check at the end. Order matters: localization comes before any text is copied, and the
 * defaults are marked before conflicts are asked for. The list points into the open PPD, which is
 * therefore closed last.
 */
#include "cups_view.h"

#include <cups/language.h>
#include <cups/ppd.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <vector>

namespace corpus {
namespace {

// Any type other than the two named, PPD_UI_PICKONE included, comes out as PickOne.
const char* uiName(ppd_ui_t ui) {
    switch (ui) {
    case PPD_UI_BOOLEAN:
        return "Boolean";
    case PPD_UI_PICKMANY:
        return "PickMany";
    default:
        return "PickOne";
    }
}

} // namespace

std::string cupsLanguage() {
    cups_lang_t* language = cupsLangDefault();
    return language ? language->language : "";
}

bool cupsView(const std::string& path, nlohmann::ordered_json& view, std::string& why,
              bool localize) {
    using json = nlohmann::ordered_json;
    ppd_file_t* ppd = ppdOpenFile(path.c_str());
    if (!ppd) {
        // On failure `view` is left untouched, and `why` reads path:line: message.
        int line = 0;
        ppd_status_t status = ppdLastError(&line);
        why = path + ":" + std::to_string(line) + ": " + ppdErrorString(status);
        return false;
    }
    // This replaces the texts inside the PPD itself, so it must precede the copying below.
    if (localize) ppdLocalize(ppd);
    view = json::object();
    view["manufacturer"] = ppd->manufacturer ? ppd->manufacturer : "";
    view["modelName"] = ppd->modelname ? ppd->modelname : "";
    ppd_attr_t* enc = ppdFindAttr(ppd, "LanguageEncoding", nullptr);
    view["languageEncoding"] = enc && enc->value ? enc->value : "";

    struct Option {
        ppd_option_t* option;
        std::string group;
    };
    std::vector<Option> options;
    for (int g = 0; g < ppd->num_groups; ++g) {
        ppd_group_t* group = ppd->groups + g;
        for (int o = 0; o < group->num_options; ++o)
            options.push_back({group->options + o, group->name});
        // Options of a subgroup are listed under the name of the parent group; the subgroup's own
        // name is dropped.
        for (int s = 0; s < group->num_subgroups; ++s) {
            ppd_group_t* sub = group->subgroups + s;
            for (int o = 0; o < sub->num_options; ++o)
                options.push_back({sub->options + o, group->name});
        }
    }
    // Converting to std::string compares the characters; comparing the keywords directly would
    // compare addresses. Options with equal keywords may come out in either order.
    std::sort(options.begin(), options.end(), [](const Option& a, const Option& b) {
        return std::string(a.option->keyword) < std::string(b.option->keyword);
    });
    json keywords = json::array();
    for (const auto& [o, group] : options) {
        json choices = json::array();
        for (int c = 0; c < o->num_choices; ++c)
            choices.push_back(
                {{"keyword", o->choices[c].choice}, {"translation", o->choices[c].text}});
        // A braced list of pairs that each begin with a string becomes a JSON object; the plain
        // string lists further down become arrays.
        keywords.push_back({{"keyword", o->keyword},
                            {"translation", o->text},
                            {"ui", uiName(o->ui)},
                            {"group", group},
                            {"default", o->defchoice},
                            {"options", std::move(choices)}});
    }
    view["keywords"] = std::move(keywords);

    json groups = json::array();
    for (int g = 0; g < ppd->num_groups; ++g)
        groups.push_back({{"name", ppd->groups[g].name}, {"translation", ppd->groups[g].text}});
    view["groups"] = std::move(groups);

    json constraints = json::array();
    for (int i = 0; i < ppd->num_consts; ++i) {
        const ppd_const_t& c = ppd->consts[i];
        constraints.push_back({c.option1, c.choice1, c.option2, c.choice2});
    }
    view["constraints"] = constraints;

    // *cupsUIConstraints and *cupsUIResolver as the reference parser keeps
    // them: attributes whose value lists "*Keyword [Option]" terms.
    auto multi = [&](const char* name) {
        json list = json::array();
        // The next-attribute call resumes from the PPD's current search position, so the loop body
        // must not start another attribute search.
        for (ppd_attr_t* a = ppdFindAttr(ppd, name, nullptr); a;
             a = ppdFindNextAttr(ppd, name, nullptr)) {
            json terms = json::array();
            std::istringstream words(a->value ? a->value : "");
            // "*PageSize A4 *Duplex" gives [["PageSize","A4"],["Duplex",""]]. A word before the
            // first keyword is dropped, and a second plain word after a keyword replaces the
            // first.
            for (std::string w; words >> w;) {
                if (w[0] == '*')
                    terms.push_back({w.substr(1), ""});
                else if (!terms.empty())
                    terms.back()[1] = w;
            }
            list.push_back({{"name", a->spec}, {"terms", std::move(terms)}});
        }
        return list;
    };
    view["multiConstraints"] = multi("cupsUIConstraints");
    view["resolvers"] = multi("cupsUIResolver");

    // What the reference parser's own conflict call says of every choice
    // outside InstallableOptions once the PPD's defaults are marked.
    ppdMarkDefaults(ppd);
    // The set sorts the pairs and merges repeats, which a keyword listed twice would otherwise
    // produce.
    std::set<std::pair<std::string, std::string>> conflicts;
    for (const auto& [o, group] : options) {
        if (group == "InstallableOptions") continue;
        for (int k = 0; k < o->num_choices; ++k)
            if (ppdInstallableConflict(ppd, o->keyword, o->choices[k].choice))
                conflicts.emplace(o->keyword, o->choices[k].choice);
    }
    json ic = json::array();
    for (const auto& [k, o] : conflicts)
        ic.push_back({k, o});
    view["installableConflicts"] = std::move(ic);
    // Frees what `options` points to; `view` holds its own copies of the strings.
    ppdClose(ppd);
    return true;
}

} // namespace corpus
