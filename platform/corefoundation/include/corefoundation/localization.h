// The user's preferred languages and the choice of a bundle's localization.
// Internal to the platform library (the PPD library reads the languages too);
// the C calls are in core_objects.h.
//
// A localization name is canonical as "ll", "ll_CC" or "ll_Ssss_CC": the
// language in lower case, a script in title case, a region in upper case
// (or three digits). The old English names of folders ("French.lproj")
// stand for their language.
#ifndef PLATFORM_COREFOUNDATION_LOCALIZATION_H
#define PLATFORM_COREFOUNDATION_LOCALIZATION_H

#include <optional>
#include <string>
#include <vector>

namespace px {

// The canonical name of text ("fr-ca" and "fr_CA.UTF-8" give "fr_CA",
// "French" gives "fr"); nothing when text is no language name.
std::optional<std::string> canonicalLanguage(const std::string& text);

// The preferred languages in force, canonical, most wanted first: those set
// for the process, else the environment's (see environmentLanguages).
std::vector<std::string> preferredLanguages();

// LANGUAGE's list, then the locale named by the first of LC_ALL,
// LC_MESSAGES and LANG that is set. As gettext reads them: while that locale
// is C or POSIX (or none is set) nothing is preferred, LANGUAGE included.
std::vector<std::string> environmentLanguages();

// Replaces the preferred languages for the whole process; nothing goes back
// to the environment's.
void setPreferredLanguages(std::optional<std::vector<std::string>> languages);

// The position in `available` (localization names as folders spell them)
// that fits `preferred` best: for each preferred language in turn, the same
// name, else its language alone, else the same language of another region;
// nothing when no preferred language fits.
std::optional<size_t> bestLocalization(const std::vector<std::string>& available,
                                       const std::vector<std::string>& preferred);

} // namespace px

#endif
