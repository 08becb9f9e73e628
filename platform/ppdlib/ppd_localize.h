// The PPD's own translations into other languages, as print servers read
// them: *cupsLanguages names the languages; *ll_CC.Translation Name/Text
// gives a keyword's (or a group's) text, *ll_CC.Keyword Option/Text an
// option's. A text is looked up under the locale ll_CC, then under its
// language ll; without either, the PPD's own text stands. An empty text is
// a text. Localized statements are ordinary keywords of the image, compiled
// with their bytes read as UTF-8.
#pragma once

#include "ppd_image.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ppdlib {

// True for a statement that translates into another language: a keyword
// "ll.Name" or "ll_CC.Name" (two lower-case letters, optionally "_" and two
// letters of either case).
inline bool isLocalizationKeyword(std::string_view name) {
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return false;
    auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    auto letter = [&](char c) { return lower(c) || (c >= 'A' && c <= 'Z'); };
    if (dot == 2) return lower(name[0]) && lower(name[1]);
    return dot == 5 && lower(name[0]) && lower(name[1]) && name[2] == '_' && letter(name[3]) &&
           letter(name[4]);
}

// The locale print servers look texts up under for a language name: "fr_CA"
// stays, a bare language takes its main country ("fr" is "fr_FR", "en"
// "en_US", "ja" "ja_JP", "zh" "zh_CN", "sv" "sv_SE", "cs" "cs_CZ").
std::string localeOf(std::string_view language);

// The languages *cupsLanguages lists, as written, in order.
std::vector<std::string> languagesOf(const ImageView& image);

// The locale this image speaks for the preferred languages (canonical
// names, most wanted first): that of the first one *cupsLanguages lists,
// as ll_CC or as ll; when the PPD lists none, the languages it has
// statements in stand for the list. "" (the PPD's own texts) when none
// fits.
std::string localeFor(const ImageView& image, const std::vector<std::string>& preferred);

// The translations of one image into one locale. Print servers match the
// statements' names and options in any letter case (*zh_tw.Translation
// serves zh_TW), so the localized keywords are gathered once, by name.
class Localizer {
  public:
    // locale "" translates nothing.
    Localizer(const ImageView& image, std::string_view locale);
    // The text of `entry` under *<locale>.<keyword>, else *<ll>.<keyword>;
    // nothing when the PPD translates neither.
    std::optional<std::string_view> text(std::string_view keyword, std::string_view entry) const;
    const std::string& locale() const { return locale_; }

  private:
    const ImageView& image_;
    std::string locale_;
    // Lower-cased keyword (after the dot) -> main index, for the locale and
    // for its language.
    std::vector<std::pair<std::string, int>> ofLocale_, ofLanguage_;
};

} // namespace ppdlib
