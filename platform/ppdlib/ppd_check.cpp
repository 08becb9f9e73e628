// The problems of a PPD that `ppdtool check` reports: what the parser
// finds, what only shows once the whole file is read, and where the print
// panes and print servers would read the same file differently. Each check
// is a function of its own, beside the reason it exists.
#include "ppd_compiler.h"
#include "ppd_encoding.h"
#include "ppd_installable.h"
#include "ppd_parser.h"

#include <ppdlib/ppd_view.h>

#include <unordered_map>

namespace ppdlib {
namespace {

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

// The option a default or a rule names: spelled alike, else in another case.
const OptionEntry* offered(const MainKeyword& k, std::string_view option) {
    const OptionEntry* folded = nullptr;
    for (const auto& e : k.uiOptions) {
        if (e.keyword == option) return &e;
        if (!folded && sameButCase(e.keyword, option)) folded = &e;
    }
    return folded;
}

class Checker {
  public:
    Checker(const std::string& path, const PpdModel& model, const std::vector<ShownKeyword>& shown,
            std::vector<PpdProblem>& problems)
        : path_(path), model_(model), problems_(problems) {
        for (const auto& k : model.keywords)
            byName_.emplace(k.name, &k);
        for (const auto& s : shown)
            shown_.emplace(s.keyword, &s);
    }

    void keyword(const MainKeyword& k) {
        if (!k.isUI) return;
        if (k.uiOptions.empty()) warnAtUI(k, "*" + std::string(k.name) + " offers no option");
        defaultOf(k);
        customOption(k);
        checkbox(k);
        paneType(k);
    }
    void rule(const Constraint& c) {
        side(c, c.key1, c.option1);
        side(c, c.key2, c.option2);
    }
    void multiRule(const MultiConstraint& rule);

  private:
    // Where a keyword's *OpenUI or *Default is: the file as the parser named it.
    const std::string& placeOf(uint32_t file) const {
        return file < model_.fileNames.size() ? model_.fileNames[file] : path_;
    }
    // Rules keep the file they were written in: the PPD as named, or an include.
    const std::string& fileOf(size_t source) const {
        return source == 0 || source >= model_.sources.size() ? path_ : model_.sources[source].path;
    }
    void warnIn(const std::string& file, int line, std::string message) {
        problems_.push_back({PpdProblem::Severity::Warning, file, line, std::move(message)});
    }
    void warnAtUI(const MainKeyword& k, std::string message) {
        warnIn(placeOf(k.uiFile), k.uiLine, std::move(message));
    }
    const ShownKeyword* shownAs(const MainKeyword& k) const {
        auto found = shown_.find(k.name);
        return found == shown_.end() ? nullptr : found->second;
    }

    // A keyword without a default, or with one it does not offer, starts
    // the dialog on nothing; one in another letter case is taken, but the
    // author should know.
    void defaultOf(const MainKeyword& k) {
        const std::string name(k.name), option(k.defaultOption);
        if (!k.hasDefault) return warnAtUI(k, "*" + name + " has no *Default" + name);
        const std::string& file = placeOf(k.defaultFile);
        if (const OptionEntry* e = offered(k, option)) {
            if (std::string(e->keyword) != option)
                warnIn(file, k.defaultLine,
                       "*Default" + name + " " + option + " is taken for " +
                           std::string(e->keyword) + ", spelled in another letter case");
        } else {
            warnIn(file, k.defaultLine,
                   "*Default" + name + " " + option + " is not an option of *" + name);
        }
    }
    // Print servers read Custom as a request for a custom value.
    void customOption(const MainKeyword& k) {
        for (const auto& e : k.uiOptions)
            if (e.keyword == "Custom")
                warnIn(placeOf(k.uiFile), e.line,
                       "option Custom of *" + std::string(k.name) +
                           ": print servers take Custom for a custom value, not for this option");
    }
    // A checkbox has two states, and its first option is the unticked one.
    void checkbox(const MainKeyword& k) {
        const ShownKeyword* shown = shownAs(k);
        if (k.uiType != UIType::Boolean && !(shown && shown->checkbox)) return;
        const std::string name(k.name);
        if (k.uiOptions.size() != 2)
            warnAtUI(k, "*" + name + " has " + std::to_string(k.uiOptions.size()) +
                            " options; a checkbox shows exactly two");
        else if (!isNothingOption(std::string(k.uiOptions[0].keyword)))
            warnAtUI(k, "the first option of *" + name + " is " +
                            std::string(k.uiOptions[0].keyword) +
                            "; a checkbox takes its first option for off (False, Off or None)");
    }
    // A pane's control expects the UI type that matches it.
    void paneType(const MainKeyword& k) {
        const ShownKeyword* shown = shownAs(k);
        if (!shown || k.uiType == (shown->checkbox ? UIType::Boolean : UIType::PickOne)) return;
        warnAtUI(k, "*" + std::string(k.name) + " is " + typeName(k.uiType) + "; the " +
                        shown->pane + " pane shows it as " +
                        (shown->checkbox ? "a checkbox, which expects Boolean"
                                         : "a popup menu, which expects PickOne"));
    }
    // A rule that names what the file lacks never applies; a side without
    // option means one thing to the panes and another to print servers.
    void side(const Constraint& c, std::string_view keyView, std::string_view optionView) {
        const std::string& file = fileOf(c.source);
        const std::string key(keyView), option(optionView);
        const MainKeyword* k = byName_.at(keyView);
        if (!k->isUI) {
            if (k->uiOptions.empty() && k->otherOptions.empty() && !k->hasOwnValue)
                warnIn(file, c.line, "constraint names *" + key + ", which the file does not have");
            return;
        }
        if (!option.empty()) {
            if (!offered(*k, option))
                warnIn(file, c.line,
                       "constraint names " + option + ", which *" + key + " does not offer");
            return;
        }
        // The panes read a side without option as "any option but the
        // default", print servers as "any option but None, Off and False".
        const OptionEntry* def = k->hasDefault ? offered(*k, k->defaultOption) : nullptr;
        if (!def || !isNothingOption(def->keyword))
            warnIn(file, c.line,
                   "constraint side *" + key +
                       " without option: the panes read it as any option but the default " +
                       (def ? std::string(def->keyword) : std::string("(none)")) +
                       ", print servers as any option but None, Off and False");
    }

    const std::string& path_;
    const PpdModel& model_;
    std::vector<PpdProblem>& problems_;
    std::unordered_map<std::string_view, const MainKeyword*> byName_;
    std::unordered_map<std::string_view, const ShownKeyword*> shown_;
};

// The panes apply only rules of two keywords.
void Checker::multiRule(const MultiConstraint& rule) {
    std::string text;
    for (const auto& t : rule.terms)
        text += (text.empty() ? "*" : " *") + std::string(t.keyword) +
                (t.option.empty() ? "" : " " + std::string(t.option));
    warnIn(fileOf(rule.source), rule.line,
           "*cupsUIConstraints " +
               (rule.name.empty() ? std::string() : std::string(rule.name) + " ") + "\"" + text +
               "\": the panes apply only *UIConstraints of two keywords, not this rule");
}

} // namespace

std::vector<PpdProblem> checkPpd(const std::string& path, const std::vector<ShownKeyword>& shown) {
    ParseResult parsed = parsePpdFile(path);
    std::vector<PpdProblem> problems;
    for (auto& d : parsed.problems)
        problems.push_back({d.severity == Diagnostic::Severity::Error
                                ? PpdProblem::Severity::Error
                                : PpdProblem::Severity::Warning,
                            std::move(d.file), d.line, std::move(d.message)});
    if (!parsed.model) return problems;
    const PpdModel& model = *parsed.model;
    Checker checker(path, model, shown, problems);
    for (const auto& k : model.keywords)
        checker.keyword(k);
    for (const auto& c : model.constraints)
        checker.rule(c);
    for (const auto& rule : model.multiConstraints)
        checker.multiRule(rule);
    std::vector<uint8_t> image;
    std::string why;
    if (!compileImage(model, image, why))
        problems.push_back({PpdProblem::Severity::Error, path, 0, why});
    // Messages quote the file's bytes: read as every other view reads them.
    const Charset charset = charsetForLanguageEncoding(model.languageEncoding);
    for (auto& problem : problems)
        problem.message = fileText(problem.message, charset);
    return problems;
}

} // namespace ppdlib
