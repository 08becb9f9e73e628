// Preferred languages and the best fit among a bundle's localizations, as
// the desktop platform chooses them: the user's languages in order, each
// matched exactly, then by its language alone, then by another region of
// that language, before anything is left to the bundle's development region.
#include "corefoundation/localization.h"

#include <platform/ascii_text.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unistd.h>

namespace {

// The folder names of the platform's first localizations, which bundles
// still carry.
struct OldName {
    const char* name;
    const char* language;
};
constexpr OldName kOldNames[] = {
    {"english", "en"}, {"french", "fr"},  {"german", "de"},    {"japanese", "ja"},
    {"spanish", "es"}, {"italian", "it"}, {"dutch", "nl"},     {"swedish", "sv"},
    {"danish", "da"},  {"finnish", "fi"}, {"norwegian", "nb"}, {"portuguese", "pt"},
    {"korean", "ko"},  {"polish", "pl"},  {"russian", "ru"},   {"chinese", "zh"},
};

std::string lowered(std::string text) {
    for (char& c : text)
        c = PXASCIILower(c);
    return text;
}

bool allOf(const std::string& text, int (*test)(char)) {
    return std::all_of(text.begin(), text.end(), [test](char c) { return test(c) != 0; });
}

std::string languageOf(const std::string& canonical) {
    return canonical.substr(0, canonical.find('_'));
}

struct Preferred {
    std::mutex mutex;
    std::optional<std::vector<std::string>> languages;
    // The environment's languages, and the variables they were read from.
    std::optional<std::vector<std::string>> fromEnvironment;
    std::string environment[4];
    bool environmentSet[4] = {};
};

[[gnu::hot]] Preferred& preferred() {
    static auto* instance = new Preferred;
    return *instance;
}

// The variables the environment's languages are read from.
struct LocaleVariable {
    const char* name;
    size_t length;
};
constexpr LocaleVariable kLocaleVariables[] = {
    {"LC_ALL", 6}, {"LC_MESSAGES", 11}, {"LANG", 4}, {"LANGUAGE", 8}};

// Their values, as getenv gives them (the first of a name), found in one
// pass over the environment rather than one for each: all four begin with
// 'L', so other entries are passed over at their first byte.
[[gnu::hot]] void localeVariables(const char* (&values)[std::size(kLocaleVariables)]) {
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* text = *entry;
        if (text[0] != 'L') continue;
        for (size_t i = 0; i < std::size(kLocaleVariables); ++i) {
            const LocaleVariable& variable = kLocaleVariables[i];
            if (!values[i] && std::strncmp(text, variable.name, variable.length) == 0 &&
                text[variable.length] == '=')
                values[i] = text + variable.length + 1;
        }
    }
}

[[gnu::hot]] const char* setVariable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

[[gnu::hot]] bool isCLocale(const std::string& locale) {
    return locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0;
}

void addOnce(std::vector<std::string>& list, const std::optional<std::string>& name) {
    if (name && std::find(list.begin(), list.end(), *name) == list.end()) list.push_back(*name);
}

} // namespace

std::optional<std::string> px::canonicalLanguage(const std::string& text) {
    // A bare language code in lower case, the name of most folders and
    // tables, is its own canonical name: no old name is that short.
    if (text.size() >= 2 && text.size() <= 3 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return text;
    std::string name = text.substr(0, text.find_first_of(".@"));
    if (name.empty()) return std::nullopt;
    const std::string low = lowered(name);
    for (const OldName& old : kOldNames)
        if (low == old.name) return std::string(old.language);

    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = name.find_first_of("_-", start);
        parts.push_back(name.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (parts.size() > 3) return std::nullopt;
    std::string language = lowered(parts[0]);
    if (language.size() < 2 || language.size() > 3 || !allOf(language, PXIsASCIILetter))
        return std::nullopt;
    std::string result = language;
    bool haveScript = false, haveRegion = false;
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string part = lowered(parts[i]);
        if (!haveScript && !haveRegion && part.size() == 4 && allOf(part, PXIsASCIILetter)) {
            part[0] = static_cast<char>(part[0] - 'a' + 'A');
            haveScript = true;
        } else if (!haveRegion && part.size() == 2 && allOf(part, PXIsASCIILetter)) {
            for (char& c : part)
                c = static_cast<char>(c - 'a' + 'A');
            haveRegion = true;
        } else if (!haveRegion && part.size() == 3 && allOf(part, PXIsASCIIDigit)) {
            haveRegion = true;
        } else {
            return std::nullopt;
        }
        result += "_" + part;
    }
    return result;
}

[[gnu::hot]] std::vector<std::string> px::environmentLanguages() {
    const char* locale = setVariable("LC_ALL");
    if (!locale) locale = setVariable("LC_MESSAGES");
    if (!locale) locale = setVariable("LANG");
    std::vector<std::string> languages;
    if (!locale || isCLocale(locale)) return languages;
    if (const char* list = setVariable("LANGUAGE")) {
        std::string text = list;
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find(':', start);
            if (end == std::string::npos) end = text.size();
            std::string entry = text.substr(start, end - start);
            if (!entry.empty() && !isCLocale(entry)) addOnce(languages, canonicalLanguage(entry));
            start = end + 1;
        }
    }
    addOnce(languages, canonicalLanguage(locale));
    return languages;
}

[[gnu::hot]] std::vector<std::string> px::preferredLanguages() {
    Preferred& p = preferred();
    std::lock_guard lock(p.mutex);
    if (p.languages) return *p.languages;
    // A bundle asks at every lookup of a text, and the environment seldom
    // changes: its languages are read again only when a variable did.
    const char* values[std::size(kLocaleVariables)] = {};
    localeVariables(values);
    bool same = p.fromEnvironment.has_value();
    for (size_t i = 0; i < std::size(kLocaleVariables); ++i) {
        const char* value = values[i];
        const bool set = value != nullptr;
        if (set != p.environmentSet[i] || (set && p.environment[i] != value)) {
            same = false;
            p.environmentSet[i] = set;
            p.environment[i] = set ? value : "";
        }
    }
    if (!same) p.fromEnvironment = environmentLanguages();
    return *p.fromEnvironment;
}

void px::setPreferredLanguages(std::optional<std::vector<std::string>> languages) {
    Preferred& p = preferred();
    std::lock_guard lock(p.mutex);
    p.languages = std::move(languages);
}

std::optional<size_t> px::bestLocalization(const std::vector<std::string>& available,
                                           const std::vector<std::string>& wanted) {
    std::vector<std::string> names;
    for (const std::string& folder : available)
        names.push_back(canonicalLanguage(folder).value_or(""));
    // Of the folders that fit, one spelled as the canonical name wins over
    // an old name of the same language ("fr" over "French").
    auto find = [&](auto fits) -> std::optional<size_t> {
        std::optional<size_t> found;
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i].empty() || !fits(names[i])) continue;
            if (available[i] == names[i]) return i;
            if (!found) found = i;
        }
        return found;
    };
    for (const std::string& language : wanted) {
        const std::string bare = languageOf(language);
        if (auto i = find([&](const std::string& n) { return n == language; })) return i;
        if (auto i = find([&](const std::string& n) { return n == bare; })) return i;
        if (auto i = find([&](const std::string& n) { return languageOf(n) == bare; })) return i;
    }
    return std::nullopt;
}
