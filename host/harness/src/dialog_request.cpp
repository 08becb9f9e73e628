// Every -o of a command as one request, applied as lp applies its options.
// lp hands a job's options over all at once, and a print server marks them
// together: the order they are written in says nothing. The panes, though,
// take one click at a time, and a control stays disabled until the choice
// that allows it is made. So the request is applied in passes: each pass
// chooses every option whose control and item allow it now, until all are
// chosen or a pass changes nothing; what is left is refused, each with all
// that blocks it.
#include <pane_harness/host_words.h>
#include <pane_harness/print_dialog.h>

#include "control_choice.h"
#include "dialog_parts.h"
#include "pane_plugin.h"
#include "ppd_offer.h"

#include <algorithm>

namespace pane_harness {

namespace {

struct Pending {
    std::string keyword;
    std::string option;
    size_t pane = 0;
    std::string id; // "" for a Printer Features keyword
    std::string what() const { return "-o " + keyword + "=" + option; }
};

std::string listed(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : "; ") + part;
    return text;
}

} // namespace

void PrintDialog::chooseKeywords(const std::vector<std::pair<std::string, std::string>>& choices) {
    if (current_ < 0) throw HarnessError(Outcome::PaneFailed, hostWords("choice.no-pane"));
    std::vector<Pending> pending;
    for (const auto& [keyword, option] : choices) {
        Pending next{keyword, option, 0, {}};
        const std::string known = ppd_->findKeyword(keyword);
        if (isFeature(known)) {
            const std::string found = ppd_->findOption(known, option);
            if (found.empty())
                throw HarnessError(Outcome::Refused,
                                   hostWords("choice.no-option", {{"what", next.what()},
                                                                  {"keyword", known},
                                                                  {"options", ppd_->list(known)}}));
            next.keyword = known;
            next.option = found;
        } else {
            std::tie(next.pane, next.id) = keywordControl(keyword, next.what());
            // What cannot be chosen in any state of the panes is refused first.
            const std::vector<PlacedControl> controls = flattened(paneLines(next.pane, false));
            (void)choiceValue(findControl(controls, next.id, "").view, option, next.what());
        }
        // The last word of a keyword stands, as on lp's command line.
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [&](const Pending& p) {
                                         return p.id.empty() ? p.keyword == next.keyword
                                                             : p.id == next.id;
                                     }),
                      pending.end());
        pending.push_back(std::move(next));
    }
    const std::vector<Pending> requested = pending;

    // Each pass chooses at least one more option, so there are at most as
    // many passes as options.
    for (bool changed = true; changed && !pending.empty();) {
        changed = false;
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->id.empty()) {
                if (ruleReason(it->keyword, it->option, false)) {
                    ++it;
                } else {
                    chooseFeature(it->keyword, it->option);
                    it = pending.erase(it);
                    changed = true;
                }
                continue;
            }
            // A choice that a feature rules out waits, as one the panes
            // disable does, for a feature of the request to change.
            std::vector<std::vector<PlacedControl>> lines = paneLines(it->pane, false);
            limitByFeatures(lines, false);
            const std::vector<PlacedControl> controls = flattened(lines);
            const ControlView& control = findControl(controls, it->id, "").view;
            const SInt16 value = choiceValue(control, it->option, it->what());
            const bool itemEnabled = control.kind != ControlKind::Popup ||
                                     control.items.at(static_cast<size_t>(value) - 1).enabled;
            if (control.value == value) {
                it = pending.erase(it);
            } else if (control.enabled && itemEnabled) {
                switchTo(panes_[it->pane]->info().name);
                choose(it->id, it->option);
                it = pending.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
    }

    // A choice made early may have been moved off by a later one.
    for (const Pending& choice : requested) {
        if (choice.id.empty() || std::any_of(pending.begin(), pending.end(),
                                             [&](const Pending& p) { return p.id == choice.id; }))
            continue;
        const std::vector<PlacedControl> controls = flattened(paneLines(choice.pane, false));
        const ControlView& control = findControl(controls, choice.id, "").view;
        if (control.value != choiceValue(control, choice.option, choice.what()))
            pending.push_back(choice);
    }
    if (pending.empty()) return;

    std::vector<std::string> refusals;
    std::vector<Reason> reasons;
    for (const Pending& blocked : pending) {
        if (blocked.id.empty()) {
            const std::optional<Reason> rule = ruleReason(blocked.keyword, blocked.option, false);
            const std::string fix = rule ? describeFix(rule->fix) : "";
            refusals.push_back(blocked.what() + ": " +
                               (rule ? describeReason(*rule) + (fix.empty() ? "" : " (" + fix + ")")
                                     : hostWords("choice.rules-moved-it")));
            if (rule) reasons.push_back(*rule);
            continue;
        }
        std::vector<std::vector<PlacedControl>> lines = paneLines(blocked.pane, true);
        limitByFeatures(lines, true);
        const std::vector<PlacedControl> controls = flattened(lines);
        const ControlView& control = findControl(controls, blocked.id, "").view;
        const SInt16 value = choiceValue(control, blocked.option, blocked.what());
        std::vector<Reason> own = control.reasons;
        if (control.kind == ControlKind::Popup) {
            const MenuItemView& item = control.items.at(static_cast<size_t>(value) - 1);
            own.insert(own.end(), item.reasons.begin(), item.reasons.end());
        }
        std::vector<std::string> said;
        for (const Reason& reason : own) {
            const std::string fix = describeFix(reason.fix);
            said.push_back(describeReason(reason) + (fix.empty() ? "" : " (" + fix + ")"));
        }
        if (said.empty()) said.push_back(hostWords("choice.panes-moved-it"));
        refusals.push_back(blocked.what() + ": " + listed(said));
        reasons.insert(reasons.end(), own.begin(), own.end());
    }
    throw HarnessError(Outcome::Refused,
                       hostWords(pending.size() == 1 ? "choice.no-job-one" : "choice.no-job-many",
                                 {{"refusals", listed(refusals)}}),
                       std::move(reasons));
}

} // namespace pane_harness
