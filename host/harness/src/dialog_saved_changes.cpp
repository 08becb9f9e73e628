// The saved choices a pane did not keep as saved, each told once with
// the reason the pane gave.
#include <pane_harness/print_dialog.h>

#include "dialog_parts.h"
#include "pane_plugin.h"
#include "wording.h"

#include <algorithm>

namespace pane_harness {

void PrintDialog::noteSavedChoices() {
    if (!setup_.settingsFile) return;
    // The ticket was empty before the file: whatever it holds now is saved.
    for (const auto& [keyword, option] : ppdDictionary())
        saved_[keyword] = option;
}

// A saved choice that a pane shows otherwise than saved was changed by the
// pane: it does not offer the option, or the pass moved it off an option
// the equipment or the rules took away. Each change is reported once; a
// keyword the user chose since is the user's.
void PrintDialog::checkSavedChoices() {
    if (saved_.empty()) return;
    for (size_t i = 0; i < panes_.size(); ++i) {
        if (!panes_[i]->initialized()) continue;
        bool changed = false;
        for (const PlacedControl& placed : flattened(paneLines(i, false))) {
            auto saved = saved_.find(placed.view.keyword);
            const std::string now = placed.view.chosenOption();
            changed = changed || (saved != saved_.end() && !now.empty() && now != saved->second);
        }
        if (!changed) continue;
        for (const PlacedControl& placed : flattened(paneLines(i, true))) {
            const ControlView& control = placed.view;
            auto saved = saved_.find(control.keyword);
            const std::string now = control.chosenOption();
            if (saved == saved_.end() || now.empty() || now == saved->second) continue;
            SettingChange change{
                panes_[i]->info().title, control.keyword, saved->second, now, "", std::nullopt};
            auto at = std::find(control.options.begin(), control.options.end(), saved->second);
            if (at == control.options.end()) {
                change.why = hostWords("change.no-option", {{"options", joined(control.options)}});
            } else {
                const size_t position = static_cast<size_t>(at - control.options.begin());
                const std::vector<Reason>& reasons =
                    control.kind == ControlKind::Popup && position < control.items.size()
                        ? control.items[position].reasons
                        : control.reasons;
                // A checkbox names the reason that ruled out the saved option.
                auto reason = std::find_if(reasons.begin(), reasons.end(), [&](const Reason& r) {
                    return r.ruledOut == saved->second;
                });
                if (reason == reasons.end() && !reasons.empty()) reason = reasons.begin();
                if (reason != reasons.end()) {
                    change.why = describeReason(*reason);
                    change.reason = *reason;
                } else {
                    change.why = hostWords("change.pane-changed");
                }
            }
            saved->second = now;
            changes_.push_back(std::move(change));
        }
    }
}

} // namespace pane_harness
