// Collecting the problems of a PPD for `ppdtool check`: what the parser
// finds, what only shows once the whole file is read, and where the print
// panes and print servers would read the same file differently.
#include "ppd_check.h"

#include "ppd_compiler.h"
#include "ppd_encoding.h"
#include "ppd_installable.h"
#include "ppd_parser.h"

#include <pane_key_rows.h>

#include <algorithm>
#include <unordered_map>

namespace ppdlib {
namespace {

// Any pane name other than finishing and setup gets the title Image Layout, so a further pane in
// kPaneKeyRows needs its own branch here.
const char* paneTitle(const std::string& pane) {
    if (pane == "finishing") return "Finishing";
    if (pane == "setup") return "Setup";
    return "Image Layout";
}

const char* typeName(UIType type) {
    switch (type) {
    case UIType::Boolean:
        return "Boolean";
    case UIType::PickMany:
        return "PickMany";
    default:
        return "PickOne";
    }
}

} // namespace

// Starts from the parser's problems and appends to the same list: first each UI keyword, then the
// constraints, then the rules of several terms, and last a trial compile. Every entry counts,
// since the check command exits 1 for a warning as well as for an error.
std::vector<Diagnostic> checkPpd(const std::string& path) {
    ParseResult parsed = parsePpdFile(path);
    std::vector<Diagnostic> problems = std::move(parsed.problems);
    // Without a model there is nothing more to look at, so the parser's problems are the whole
    // answer.
    if (!parsed.model) return problems;
    const PpdModel& model = *parsed.model;
    // Rules keep the file they were written in: the PPD as named, or an include.
    auto fileOf = [&](size_t source) {
        // Source 0 is the PPD itself and is reported under the path the caller gave; an index past
        // the list falls back to that path too.
        return source == 0 || source >= model.sources.size() ? path : model.sources[source].path;
    };
    // Where a keyword's *OpenUI or *Default is: the file as the parser named it.
    auto placeOf = [&](uint32_t file) -> const std::string& {
        return file < model.fileNames.size() ? model.fileNames[file] : path;
    };
    // Takes the file by itself because a keyword's *OpenUI, its *Default and a rule naming it can
    // each stand in a different file.
    auto warnIn = [&](const std::string& file, int line, std::string msg) {
        problems.push_back({Diagnostic::Severity::Warning, file, line, std::move(msg)});
    };

    // Holds pointers into model.keywords, so the model must stay unchanged while the checks run.
    // When a name occurs twice, emplace keeps the first.
    std::unordered_map<std::string_view, const MainKeyword*> byName;
    for (const auto& k : model.keywords)
        byName.emplace(k.name, &k);
    // The option a default or a rule names: spelled alike, else in another case.
    auto offered = [](const MainKeyword& k, std::string_view option) -> const OptionEntry* {
        // A match in another case is only remembered while the loop goes on, so an exact spelling
        // further down still wins: with a4 before A4, asking for A4 gives A4.
        const OptionEntry* folded = nullptr;
        for (const auto& e : k.uiOptions) {
            if (e.keyword == option) return &e;
            if (!folded && sameButCase(e.keyword, option)) folded = &e;
        }
        return folded;
    };
    // Also keeps the first row when the table has a keyword more than once.
    std::unordered_map<std::string_view, std::pair<std::string, bool>> paneOf; // pane, checkbox
    for (const auto& row : kPaneKeyRows)
        if (std::string(row.pane) != "dialog") // no control of its own
            paneOf.emplace(row.keyword, std::make_pair(std::string(row.pane), row.checkbox));

    for (const auto& k : model.keywords) {
        if (!k.isUI) continue;
        const std::string name(k.name), defaultOption(k.defaultOption);
        const std::string& uiFile = placeOf(k.uiFile);
        const std::string& defaultFile = placeOf(k.defaultFile);
        auto warnAt = [&](std::string msg) { warnIn(uiFile, k.uiLine, std::move(msg)); };
        if (k.uiOptions.empty()) warnAt("*" + name + " offers no option");
        if (!k.hasDefault) {
            warnAt("*" + name + " has no *Default" + name);
        } else if (const OptionEntry* e = offered(k, defaultOption)) {
            if (std::string(e->keyword) != defaultOption)
                warnIn(defaultFile, k.defaultLine,
                       "*Default" + name + " " + defaultOption + " is taken for " +
                           std::string(e->keyword) + ", spelled in another letter case");
        } else {
            warnIn(defaultFile, k.defaultLine,
                   "*Default" + name + " " + defaultOption + " is not an option of *" + name);
        }
        for (const auto& e : k.uiOptions)
            if (e.keyword == "Custom")
                warnIn(uiFile, e.line,
                       "option Custom of *" + name +
                           ": print servers take Custom for a custom value, not for this option");

        auto pane = paneOf.find(name);
        // A keyword is held to the checkbox rules when either its own type or its pane row says
        // so; a PickOne that a pane shows as a checkbox is therefore checked as well.
        const bool checkbox =
            k.uiType == UIType::Boolean || (pane != paneOf.end() && pane->second.second);
        // The count comes first: only with exactly two options does the next test run, so
        // uiOptions[0] exists there.
        if (checkbox && k.uiOptions.size() != 2)
            warnAt("*" + name + " has " + std::to_string(k.uiOptions.size()) +
                   " options; a checkbox shows exactly two");
        else if (checkbox && !isNothingOption(std::string(k.uiOptions[0].keyword)))
            warnAt("the first option of *" + name + " is " + std::string(k.uiOptions[0].keyword) +
                   "; a checkbox takes its first option for off (False, Off or None)");
        if (pane != paneOf.end()) {
            // The row alone decides the expected type here, so a PickMany keyword is reported on
            // either kind of row.
            const bool wantsBoolean = pane->second.second;
            if (k.uiType != (wantsBoolean ? UIType::Boolean : UIType::PickOne))
                warnAt("*" + name + " is " + typeName(k.uiType) + "; the " +
                       paneTitle(pane->second.first) + " pane shows it as " +
                       (wantsBoolean ? "a checkbox, which expects Boolean"
                                     : "a popup menu, which expects PickOne"));
        }
    }

    for (const auto& c : model.constraints) {
        const std::string file = fileOf(c.source);
        auto warn = [&](std::string msg) { warnIn(file, c.line, std::move(msg)); };
        auto side = [&](std::string_view keyView, std::string_view optionView) {
            const std::string key(keyView), option(optionView);
            // at() throws for an unknown name, so each keyword of a constraint needs an entry in
            // model.keywords, even one that no line of the file defines.
            const MainKeyword* k = byName.at(keyView);
            if (!k->isUI) {
                // An entry with no options of either kind and no value of its own is known only
                // from being named. Other keywords without a UI pass, and their options are not
                // checked.
                if (k->uiOptions.empty() && k->otherOptions.empty() && !k->hasOwnValue)
                    warn("constraint names *" + key + ", which the file does not have");
                return;
            }
            if (!option.empty()) {
                if (!offered(*k, option))
                    warn("constraint names " + option + ", which *" + key + " does not offer");
                return;
            }
            // The panes read a side without option as "any option but the
            // default", print servers as "any option but None, Off and False".
            const OptionEntry* def = k->hasDefault ? offered(*k, k->defaultOption) : nullptr;
            // A default that means nothing is done keeps this silent. With the default None both
            // readings leave None out; with a default such as Standard, print servers count
            // Standard itself as a match and the panes do not.
            if (!def || !isNothingOption(def->keyword))
                warn("constraint side *" + key +
                     " without option: the panes read it as any option but the default " +
                     (def ? std::string(def->keyword) : std::string("(none)")) +
                     ", print servers as any option but None, Off and False");
        };
        side(c.key1, c.option1);
        side(c.key2, c.option2);
    }
    for (const auto& rule : model.multiConstraints) {
        // Rebuilds the rule as it would be written: the terms Duplex None and Staple without an
        // option give "*Duplex None *Staple".
        std::string text;
        for (const auto& t : rule.terms)
            text += (text.empty() ? "*" : " *") + std::string(t.keyword) +
                    (t.option.empty() ? "" : " " + std::string(t.option));
        warnIn(fileOf(rule.source), rule.line,
               "*cupsUIConstraints " +
                   (rule.name.empty() ? std::string() : std::string(rule.name) + " ") + "\"" +
                   text + "\": the panes apply only *UIConstraints of two keywords, not this rule");
    }
    std::vector<uint8_t> image;
    std::string why;
    if (!compileImage(model, image, why))
        problems.push_back({Diagnostic::Severity::Error, path, 0, why});
    // Messages quote the file's bytes: read as every other view reads them.
    const Charset charset = charsetForLanguageEncoding(model.languageEncoding);
    // Done once at the end, so that the parser's messages, the warnings and a compile failure are
    // all converted alike, while the comparisons above work on the names as the model holds them.
    for (Diagnostic& d : problems)
        d.message = fileText(d.message, charset);
    return problems;
}

} // namespace ppdlib
