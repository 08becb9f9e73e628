// Looking up the PPD's translations into another language in its image.
#include "ppd_localize.h"
#include "ppd_model.h"

#include <platform/ascii_text.h>

namespace ppdlib {
namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = PXASCIILower(c);
    return out;
}

} // namespace

// A name that already has an underscore comes back unchanged. A bare one goes through the table
// first, then the doubling rule below.
std::string localeOf(std::string_view language) {
    std::string ll(language.substr(0, language.find('_')));
    if (ll.size() != language.size()) return std::string(language);
    // Languages whose country code is not the language code repeated: without its entry, "sv"
    // would become "sv_SV" instead of "sv_SE".
    static constexpr std::pair<const char*, const char*> kCountries[] = {
        {"cs", "cs_CZ"}, {"en", "en_US"}, {"ja", "ja_JP"}, {"sv", "sv_SE"}, {"zh", "zh_CN"}};
    for (const auto& [bare, locale] : kCountries)
        if (ll == bare) return locale;
    if (ll.size() != 2) return ll;
    // Doubles the code, so "de" gives "de_DE"; the arithmetic holds only for lowercase ASCII
    // letters.
    return ll + "_" + static_cast<char>(ll[0] - 'a' + 'A') + static_cast<char>(ll[1] - 'a' + 'A');
}

std::vector<std::string> languagesOf(const ImageView& image) {
    std::vector<std::string> languages;
    const int main = image.findMain("cupsLanguages");
    if (!main) return languages;
    const std::string_view value = image.str(image.main(main).value);
    size_t start = 0;
    while (start < value.size()) {
        size_t end = value.find_first_of(" \t\r\n", start);
        if (end == std::string_view::npos) end = value.size();
        // Two separators in a row, or one at the start, give an empty piece, which is skipped.
        if (end > start) languages.emplace_back(value.substr(start, end - start));
        start = end + 1;
    }
    return languages;
}

// The caller's order decides, not the PPD's: each preferred language is tried against the whole
// list before the next one. An empty result means that nothing matched.
[[gnu::hot]] std::string localeFor(const ImageView& image,
                                   const std::vector<std::string>& preferred) {
    if (preferred.empty()) return "";
    std::vector<std::string> listed = languagesOf(image);
    // A PPD that lists none speaks the languages it has statements in.
    const bool fromStatements = listed.empty();
    for (int i = 1; fromStatements && i <= image.mainCount(); ++i) {
        const std::string_view name = image.str(image.main(i).name);
        if (!isLocalizationKeyword(name)) continue;
        // The language is what stands before the first dot, and many keywords share it, so it is
        // listed once.
        std::string language(name.substr(0, name.find('.')));
        bool known = false;
        for (const std::string& seen : listed)
            known = known || seen == language;
        if (!known) listed.push_back(std::move(language));
    }
    for (const std::string& language : preferred) {
        const std::string ll = language.substr(0, language.find('_'));
        for (const std::string& offered : listed) {
            const std::string name = lowered(offered);
            if (name == lowered(language)) return language;
            // A PPD that offers only "de" serves "de_AT", and the caller gets "de_AT" back; one
            // that offers only "de_DE" does not match it.
            if (name == ll) return localeOf(language);
        }
    }
    return "";
}

[[gnu::hot]] Localizer::Localizer(const ImageView& image, std::string_view locale)
    : image_(image), locale_(locale) {
    if (locale_.empty()) return;
    const std::string ofLocale = lowered(locale_) + ".";
    // The dot keeps "de." from also taking keywords that start with "de_at.". For a bare "de" both
    // prefixes are equal, and everything lands in the first list.
    const std::string ofLanguage = lowered(locale_.substr(0, 2)) + ".";
    for (int i = 1; i <= image.mainCount(); ++i) {
        const std::string_view name = image.str(image.main(i).name);
        if (!isLocalizationKeyword(name)) continue;
        const std::string low = lowered(name);
        if (low.rfind(ofLocale, 0) == 0)
            ofLocale_.emplace_back(low.substr(ofLocale.size()), i);
        else if (low.rfind(ofLanguage, 0) == 0)
            ofLanguage_.emplace_back(low.substr(ofLanguage.size()), i);
    }
}

std::optional<std::string_view> Localizer::text(std::string_view keyword,
                                                std::string_view entry) const {
    const std::string wanted = lowered(keyword);
    // Statements for the exact locale come before those for the language alone. A keyword found
    // without the entry doesn't end the search, so "de" can fill what "de_AT" leaves out.
    for (const auto* list : {&ofLocale_, &ofLanguage_})
        for (const auto& [name, main] : *list) {
            if (name != wanted) continue;
            for (const OptionRecord& o : image_.otherOptions(image_.main(main)))
                if (o.option && sameButCase(image_.optionKeyword(o.option), entry))
                    return image_.str(o.translation);
        }
    return std::nullopt;
}

} // namespace ppdlib
