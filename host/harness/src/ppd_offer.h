// What the printer's PPD offers, read through the PPD library once: every
// keyword with options, its options and its default. The dialog checks its
// own settings against it, and words its answers with it.
#ifndef PANE_HARNESS_PPD_OFFER_H
#define PANE_HARNESS_PPD_OFFER_H

#include <platform/ppd_library.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pane_harness {

struct PPDOption {
    std::string keyword;
    std::string translation;
};

struct PPDKeyword {
    std::vector<PPDOption> options; // in the PPD's order
    std::string defaultOption;      // "" when the PPD names none
    bool installable = false;       // a unit of the InstallableOptions group
};

// The option of pdehost that sets a keyword the dialog sets itself
// ("--paper" for PageSize); nullptr for a keyword the panes show.
const char* dialogOptionFor(const std::string& keyword);

class PPDOffer {
  public:
    // Opens the PPD named by the printer-info ticket; throws
    // HarnessError(BadInput) naming the file and the reason.
    PPDOffer(PMTicketRef printerInfo, const std::string& ppdPath);

    bool has(const std::string& keyword) const { return keywords_.count(keyword) != 0; }
    // Every keyword with options, in order of their names.
    std::vector<std::string> keywords() const;
    // The options of a keyword; none for a keyword the PPD lacks.
    const std::vector<PPDOption>& options(const std::string& keyword) const;
    std::string defaultOf(const std::string& keyword) const;
    // The translation of an option of the keyword; "" when it has none.
    std::string translationOf(const std::string& keyword, const std::string& option) const;
    // "None (Not Installed), StapleFinisher (Staple Finisher)": each option
    // keyword with its name where the two differ.
    std::string list(const std::string& keyword) const;

    // The keyword as the PPD spells it: the one written so, else the one
    // that equals it in any case when only one does; "" when none does.
    std::string findKeyword(const std::string& written) const;
    // The same among the installable units only.
    std::string findInstallable(const std::string& written) const;
    // The installable units, in the PPD's order.
    const std::vector<std::string>& installable() const { return installable_; }

    // The values of *Manufacturer and *ModelName; unset when the PPD has none.
    const std::optional<std::string>& maker() const { return maker_; }
    const std::optional<std::string>& model() const { return model_; }
    // The option of keyword that `written` names: its keyword, else its
    // translation, else either of them in any case when only one option
    // does; "" when none does (or several do).
    std::string findOption(const std::string& keyword, const std::string& written,
                           bool byTranslation = true) const;

  private:
    std::map<std::string, PPDKeyword> keywords_;
    std::vector<std::string> installable_;
    std::optional<std::string> maker_, model_;
};

} // namespace pane_harness

#endif
