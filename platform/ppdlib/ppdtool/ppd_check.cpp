// Collecting the problems of a PPD for `ppdtool check`.
#include "ppd_check.h"

#include "ppd_compiler.h"
#include "ppd_parser.h"

#include <algorithm>
#include <unordered_map>

namespace ppdlib {

std::vector<Diagnostic> checkPpd(const std::string& path) {
    ParseResult parsed = parsePpdFile(path);
    std::vector<Diagnostic> problems = std::move(parsed.problems);
    if (!parsed.model) return problems;
    const PpdModel& model = *parsed.model;
    auto warn = [&](int line, std::string msg) {
        problems.push_back({Diagnostic::Severity::Warning, path, line, std::move(msg)});
    };

    std::unordered_map<std::string, const MainKeyword*> byName;
    for (const auto& k : model.keywords)
        byName.emplace(k.name, &k);
    auto offers = [](const MainKeyword& k, const std::string& option) {
        return std::any_of(k.uiOptions.begin(), k.uiOptions.end(),
                           [&](const OptionEntry& e) { return e.keyword == option; });
    };
    for (const auto& k : model.keywords) {
        if (!k.isUI) continue;
        auto warnAt = [&](std::string msg) {
            problems.push_back({Diagnostic::Severity::Warning, k.uiFile, k.uiLine, std::move(msg)});
        };
        if (k.uiOptions.empty()) warnAt("*" + k.name + " offers no option");
        if (!k.hasDefault)
            warnAt("*" + k.name + " has no *Default" + k.name);
        else if (!offers(k, k.defaultOption))
            warnAt("*Default" + k.name + " " + k.defaultOption + " is not an option of *" + k.name);
    }
    for (const auto& c : model.constraints) {
        auto side = [&](const std::string& key, const std::string& option) {
            const MainKeyword* k = byName.at(key);
            if (!k->isUI) {
                if (k->uiOptions.empty() && k->otherOptions.empty() && !k->hasOwnValue)
                    warn(c.line, "constraint names *" + key + ", which the file does not have");
                return;
            }
            if (!option.empty() && !offers(*k, option))
                warn(c.line, "constraint names " + option + ", which *" + key + " does not offer");
        };
        side(c.key1, c.option1);
        side(c.key2, c.option2);
    }
    std::vector<uint8_t> image;
    std::string why;
    if (!compileImage(model, image, why))
        problems.push_back({Diagnostic::Severity::Error, path, 0, why});
    return problems;
}

} // namespace ppdlib
