// Which languages the pane bundles speak, and which of them a browser's
// Accept-Language asks for.
#include "page_language.h"

#include <pane_harness/ascii_words.h>
#include <platform/ascii_text.h>
#include <platform/cf_holder.h>
#include <platform/core_objects.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace pane_harness::serve {
namespace {

// The canonical name of a language or locale name; "" when it is none.
std::string canonicalName(const std::string& text) {
    px::CFHolder<CFStringRef> given(
        CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8));
    // CFStringCreateWithCString gives null for bytes that are not valid UTF-8, which a client's
    // header may hold.
    if (!given) return {};
    px::CFHolder<CFStringRef> name(PXCopyCanonicalLanguageName(given.get()));
    return name ? PXStringGetUTF8(name.get()) : std::string();
}

// "de_CH" gives "de"; without an underscore find returns npos and the whole name stays.
std::string languageAlone(const std::string& name) {
    return name.substr(0, name.find('_'));
}

// A weight as the header writes it ("0.8", "1"); below zero when it is
// not one, so that the entry is left out.
double weightOf(const std::string& text) {
    // Five characters hold the longest weight with three decimals, "0.125". As only digits and one
    // point pass, strtod never meets a sign, an exponent or "inf"; a lone "." comes out as 0,
    // which the caller drops like -1.
    if (text.empty() || text.size() > 5) return -1;
    bool point = false;
    for (char c : text) {
        if (c == '.' && !point)
            point = true;
        else if (!PXIsASCIIDigit(c))
            return -1;
    }
    const double weight = std::strtod(text.c_str(), nullptr);
    return weight <= 1 ? weight : -1;
}

struct Wanted {
    std::string language;
    double weight;
};

std::vector<Wanted> wantedLanguages(const std::string& header) {
    std::vector<Wanted> wanted;
    size_t at = 0;
    // With no comma left, at ends one past the header's size, which stops the loop. An empty
    // header or a trailing comma gives one empty entry, skipped below.
    while (at <= header.size()) {
        size_t comma = header.find(',', at);
        if (comma == std::string::npos) comma = header.size();
        const std::string entry = header.substr(at, comma - at);
        at = comma + 1;
        const size_t semicolon = entry.find(';');
        const std::string tag = trimmed(entry.substr(0, semicolon));
        double weight = 1;
        if (semicolon != std::string::npos) {
            const std::string parameter = trimmed(entry.substr(semicolon + 1));
            // Any other parameter drops the entry instead of counting as weight 1: "fr;q=", "fr;q
            // = 0.8" and "fr;level=1" all get -1.
            weight =
                parameter.size() > 2 && PXASCIILower(parameter[0]) == 'q' && parameter[1] == '='
                    ? weightOf(parameter.substr(2))
                    : -1;
        }
        // "*" asks for any language, which English is.
        if (tag.empty() || tag == "*" || weight <= 0) continue;
        const std::string name = canonicalName(tag);
        if (!name.empty()) wanted.push_back({name, weight});
    }
    // Stable, so languages of equal weight keep the header's order: "fr, de" tries fr first.
    std::stable_sort(wanted.begin(), wanted.end(),
                     [](const Wanted& a, const Wanted& b) { return a.weight > b.weight; });
    return wanted;
}

} // namespace

std::vector<std::string> paneLanguages(const std::string& pluginDir) {
    // The set merges a language that several bundles share and keeps the names sorted.
    std::set<std::string> found;
    // With an error code, a folder that cannot be opened gives an empty iteration instead of an
    // exception; the same holds for a bundle without Resources.
    std::error_code error;
    for (const auto& bundle : std::filesystem::directory_iterator(pluginDir, error)) {
        const std::filesystem::path resources = bundle.path() / "Contents" / "Resources";
        std::error_code inner;
        for (const auto& folder : std::filesystem::directory_iterator(resources, inner))
            if (folder.path().extension() == ".lproj")
                if (std::string name = canonicalName(folder.path().stem().string()); !name.empty())
                    found.insert(name);
    }
    // Taken out here so that English, put first below, is not listed twice.
    found.erase(kPaneEnglish);
    std::vector<std::string> languages{kPaneEnglish};
    languages.insert(languages.end(), found.begin(), found.end());
    return languages;
}

std::string acceptedLanguage(const std::string& header, const std::vector<std::string>& offered) {
    // A wanted language goes through all three passes before the next is tried, so a looser match
    // of a heavier one wins: for de_CH, then fr, an offer of en, fr, de_AT returns de_AT.
    for (const Wanted& wanted : wantedLanguages(header)) {
        const std::string alone = languageAlone(wanted.language);
        // The same name first, then the language alone, then any region of it.
        for (int pass = 0; pass < 3; ++pass)
            for (const std::string& offer : offered)
                if (pass == 0   ? offer == wanted.language
                    : pass == 1 ? offer == alone
                                : languageAlone(offer) == alone)
                    return offer;
    }
    return kPaneEnglish;
}

// The state sent to the page turns the empty name back into "en".
std::string setupLanguage(const std::string& language) {
    return language == kPaneEnglish ? std::string() : language;
}

} // namespace pane_harness::serve
