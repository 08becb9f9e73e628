// The language the page shows a dialog in: one of those the pane bundles
// are localized in, chosen in the page or asked for by the browser.
#ifndef PDEHOST_SERVE_PAGE_LANGUAGE_H
#define PDEHOST_SERVE_PAGE_LANGUAGE_H

#include <string>
#include <vector>

namespace pane_harness::serve {

// The English of the panes' development region, as the page names it.
inline constexpr const char* kPaneEnglish = "en";

// The canonical names of the localizations of the bundles in pluginDir
// ("fr", "de_CH"), English first and the rest sorted; just English when the
// folder has none to offer.
std::vector<std::string> paneLanguages(const std::string& pluginDir);

// The best of offered for an Accept-Language header ("de-CH, fr;q=0.8"):
// the wanted languages by weight, each matched by the same name, else its
// language alone, else another region of it; English when none matches.
std::string acceptedLanguage(const std::string& header, const std::vector<std::string>& offered);

// The language as the dialog's setup takes it: "" for English, which asks
// for the panes' own.
std::string setupLanguage(const std::string& language);

} // namespace pane_harness::serve

#endif
