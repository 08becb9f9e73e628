// The saved choices a pane did not keep as saved, each told once with
// the reason the pane gave; and the saved Printer Features the rules do
// not allow beside what was taken back before them.
#include <pane_harness/print_dialog.h>

#include "dialog_parts.h"
#include "job_rules.h"
#include "pane_plugin.h"
#include "ppd_offer.h"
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

// The panes take their saved choices back as they start, and know nothing
// of the Printer Features; the features come back after them, one by one
// in the view's order, each against the job made so far: the panes'
// choices, the dialog's settings, the equipment and the features before
// it (those after it still at their defaults). A saved option the PPD does
// not offer, or that a rule rules out against that job, is not kept, so
// that the job never brings back a conflict a print server would refuse:
// the feature takes its default, else its first option the rules allow,
// and the change is told with the rule that forbids the saved one.
void PrintDialog::checkSavedFeatures() {
    if (saved_.empty() || features_.empty()) return;
    JobChoices job = jobState();
    for (const std::string& keyword : features_)
        if (saved_.count(keyword) != 0) job[keyword] = ppd_->defaultOf(keyword);
    for (const std::string& keyword : features_) {
        auto saved = saved_.find(keyword);
        if (saved == saved_.end()) continue;
        const std::vector<PPDOption>& options = ppd_->options(keyword);
        std::vector<std::string> offered;
        for (const PPDOption& option : options)
            offered.push_back(option.keyword);
        const bool known =
            std::find(offered.begin(), offered.end(), saved->second) != offered.end();
        std::optional<Reason> reason;
        if (known) reason = ruleReason(keyword, saved->second, false, &job);
        if (known && !reason) {
            job[keyword] = saved->second;
            continue;
        }
        std::vector<std::string> candidates;
        if (!ppd_->defaultOf(keyword).empty()) candidates.push_back(ppd_->defaultOf(keyword));
        candidates.insert(candidates.end(), offered.begin(), offered.end());
        if (candidates.empty()) continue;
        // With no option allowed, the job is in conflict whatever stands:
        // the PPD's default does then.
        std::string now = candidates.front();
        for (const std::string& candidate : candidates)
            if (candidate != saved->second && !ruleReason(keyword, candidate, false, &job)) {
                now = candidate;
                break;
            }
        SettingChange change{printerFeaturesTitle(), keyword, saved->second, now, "", reason};
        change.why = reason ? describeReason(*reason)
                            : hostWords("change.no-option", {{"options", joined(offered)}});
        storeFeature(keyword, now, keyword + "=" + now);
        job[keyword] = now;
        saved->second = now;
        changes_.push_back(std::move(change));
    }
}

} // namespace pane_harness
