// Which UI keywords of a PPD each pane shows: the panes' tables (from the
// header generated from them) against the compiled PPD.
#include "coverage.h"

#include <pane_facts/pane_key_rows.h>
#include <ppdlib/ppd_view.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace pane_harness::pdehost {

// Sorts a PPD's UI keywords by who shows them and writes the result as text or JSON. coverageOf
// matches the PPD's keywords against the generated pane table and fills a Coverage, which
// coverageText and coverageJson only read. It marks each keyword that a matching row claims, so
// what stays unmarked after the panes and the dialog belongs to no pane. The text takes two
// passes, one to measure the columns and one to write the blocks.
Coverage coverageOf(const std::string& path, const std::vector<PaneInfo>& panes) {
    ppdlib::PpdViewOutcome out = ppdlib::openPpdView(path);
    if (!out.ppd) throw HarnessError(Outcome::BadInput, "PPD " + out.error);
    // The map looks keywords up but sorts them by name, so fileOrder keeps the PPD's own order
    // beside it.
    std::map<std::string, CoveredKeyword> ui;
    std::vector<std::string> fileOrder;
    std::set<std::string> installable;
    for (const ppdlib::PpdKeyword& k : out.ppd->keywords) {
        const std::string name = out.ppd->utf8(k.keyword);
        ui[name] = {name, k.translation, out.ppd->utf8(k.group)};
        fileOrder.push_back(name);
        if (k.installable) installable.insert(name);
    }
    Coverage coverage;
    std::set<std::string> shown;
    // Keywords come out in table order. A row whose keyword the PPD lacks is skipped, and a
    // keyword with rows under two panes is listed in both.
    auto rowsOf = [&](const std::string& pane, std::vector<CoveredKeyword>& into) {
        for (const auto& row : pane_facts::kPaneKeyRows) {
            auto found = ui.find(row.keyword);
            if (row.pane != pane || found == ui.end()) continue;
            into.push_back(found->second);
            shown.insert(found->first);
        }
    };
    for (const PaneInfo& pane : panes) {
        // Rows are matched by the pane's name, while its title is what gets reported. A pane
        // without a matching row keeps an entry with an empty list.
        coverage.panes.push_back({pane.title, {}});
        rowsOf(pane.name, coverage.panes.back().keywords);
    }
    rowsOf("dialog", coverage.dialog);
    for (const std::string& name : fileOrder) {
        if (shown.count(name)) continue;
        coverage.none.push_back(ui[name]);
        // The installed equipment is set with --installed, and PageRegion
        // follows the paper the dialog sets: the Printer Features offer neither.
        if (!installable.count(name) && name != "PageRegion") coverage.features.push_back(ui[name]);
    }
    return coverage;
}

namespace {

// The translation is UTF-8: columns count characters, not bytes.
size_t characters(const std::string& text) {
    // A UTF-8 continuation byte has the top bits 10 and is not counted: of é, C3 A9, the C3 masks
    // to C0 and counts, the A9 masks to 80 and does not.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// A translation on one line: a PPD may break one over several.
std::string oneLine(std::string text) {
    // One space replaces one character, so a width measured on the raw translation still holds.
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
}

// A long translation pushes its group along rather than every column out.
constexpr size_t kMaxTranslationColumn = 32;

// One keyword a line, in aligned columns: keyword, translation, group.
std::string block(const std::string& title, const std::vector<CoveredKeyword>& keywords,
                  size_t keywordWidth, size_t translationWidth) {
    std::string text = title + ": " + std::to_string(keywords.size()) +
                       (keywords.size() == 1 ? " keyword\n" : " keywords\n");
    for (const auto& k : keywords) {
        std::string line = "  " + k.keyword;
        // The sizes are unsigned: keywordWidth must cover the longest keyword passed in, or the
        // subtraction could wrap to a huge count.
        line.append(keywordWidth + 2 - k.keyword.size(), ' ');
        const std::string translation = oneLine(k.translation);
        line += translation;
        // At least one space stays before the group. At a width of 32, 10 characters get 24
        // spaces, 32 get 2, and 40 count as 33 and get 1.
        line.append(translationWidth + 2 - std::min(characters(translation), translationWidth + 1),
                    ' ');
        text += line + k.group + "\n";
    }
    return text;
}

nlohmann::ordered_json keywordsJson(const std::vector<CoveredKeyword>& keywords) {
    // Starts as an array so that an empty list gives [] and not null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& k : keywords)
        list.push_back(
            {{"keyword", k.keyword}, {"translation", k.translation}, {"group", k.group}});
    return list;
}

} // namespace

std::string coverageText(const Coverage& coverage) {
    size_t keywordWidth = 0, translationWidth = 0;
    auto measure = [&](const std::vector<CoveredKeyword>& keywords) {
        for (const auto& k : keywords) {
            keywordWidth = std::max(keywordWidth, k.keyword.size());
            translationWidth = std::min(std::max(translationWidth, characters(k.translation)),
                                        kMaxTranslationColumn);
        }
    };
    for (const auto& pane : coverage.panes)
        measure(pane.keywords);
    measure(coverage.dialog);
    // The features need no measuring of their own: coverageOf puts each of them in none too.
    measure(coverage.none);
    std::vector<CoveredKeyword> rest;
    for (const auto& k : coverage.none)
        if (std::none_of(coverage.features.begin(), coverage.features.end(),
                         [&](const CoveredKeyword& f) { return f.keyword == k.keyword; }))
            rest.push_back(k);
    std::string text;
    for (const auto& pane : coverage.panes)
        text += block(pane.pane + " pane", pane.keywords, keywordWidth, translationWidth);
    text += block("The dialog itself", coverage.dialog, keywordWidth, translationWidth);
    text += block("Printer Features", coverage.features, keywordWidth, translationWidth);
    text += block("No pane", rest, keywordWidth, translationWidth);
    return text;
}

std::string coverageJson(const Coverage& coverage) {
    nlohmann::ordered_json panes = nlohmann::ordered_json::array();
    for (const auto& pane : coverage.panes)
        panes.push_back({{"pane", pane.pane}, {"keywords", keywordsJson(pane.keywords)}});
    nlohmann::ordered_json out{{"panes", std::move(panes)},
                               {"dialog", keywordsJson(coverage.dialog)},
                               {"none", keywordsJson(coverage.none)},
                               {"features", keywordsJson(coverage.features)}};
    // The -1 keeps the output on one line, and replace turns invalid UTF-8 into U+FFFD where the
    // default handler would throw.
    return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace pane_harness::pdehost
