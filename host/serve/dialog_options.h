// The dialog's own options as the page shows and changes them: the paper,
// two-sided printing, collation, the paper feed and each installable unit,
// each with what the PPD offers for it and where its value comes from.
#ifndef PDEHOST_SERVE_DIALOG_OPTIONS_H
#define PDEHOST_SERVE_DIALOG_OPTIONS_H

#include "dialog_sessions.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace pane_harness::serve {

struct OptionChoice {
    std::string value; // as the request names it: "long-edge", "A4", "2_3Hole"
    std::string text;  // as the page shows it
};

// One option the page can change.
struct DialogOptionOffer {
    std::string id;          // "paper", "duplex", "collate", "feed", "installed:Finisher"
    std::string group;       // "Dialog" or "Installed Options"
    std::string label;       // "Paper", "Finisher"
    std::string keyword;     // the PPD keyword it sets
    std::string commandLine; // the option of pdehost that sets it: "--paper"
    std::vector<OptionChoice> choices;
    // The value a print server assumes when the job names none: the PPD's
    // default, as a value of choices; "" when the PPD names none.
    std::string ppdDefault;
};

class DialogOptions {
  public:
    // What the PPD at ppdPath offers; throws HarnessError(BadInput) naming
    // the file when it cannot be read.
    explicit DialogOptions(const std::string& ppdPath);

    // The offers with the PPD's texts in language ("fr"; "" for its own),
    // read once for each language asked. Throws as the constructor does.
    const std::vector<DialogOptionOffer>& offersIn(const std::string& language) const;
    // Every option with the value the session's dialog runs with and where
    // that comes from: "page" (changed in the page), "given" (pdehost's
    // options), "saved" (the settings loaded), "default" (the PPD's), or
    // "unset" with a null value; and the PPD's default.
    nlohmann::json json(const DialogSession& session) const;
    // setup with the option `id` set to `value`, as pdehost's option sets
    // it. Throws HarnessError(BadInput) for an option or value not offered.
    DialogSetup changed(const DialogSetup& setup, const std::string& id,
                        const std::string& value) const;

    // The change as pdehost's option is written: "--collate off",
    // "--installed Finisher=None".
    std::string describe(const std::string& id, const std::string& value) const;

  private:
    const DialogOptionOffer& offer(const std::string& id) const;

    std::string ppdPath_;
    mutable std::map<std::string, std::vector<DialogOptionOffer>> offers_;
};

} // namespace pane_harness::serve

#endif
