// Choosing in the dialog as a click would, by label or by PPD keyword,
// the refusals of what cannot be chosen, and why a control is disabled.
#include <pane_harness/print_dialog.h>

#include "control_choice.h"
#include "dialog_parts.h"
#include "pane_plugin.h"
#include "ppd_offer.h"
#include "wording.h"

#include <algorithm>

namespace pane_harness {

namespace {

std::string withFix(const Reason& reason) {
    const std::string fix = describeFix(reason.fix);
    return describeReason(reason) + (fix.empty() ? "" : "; " + fix);
}

// ": <the first reason>; <its fix>" for a disabled control or item, ""
// when the pane gave none. A control greyed for want of choices is
// answered with the first reason of an item that was taken away: the one
// asked for (`wanted`), when it was.
std::string firstReason(const ControlView& control, const MenuItemView* item,
                        const MenuItemView* wanted = nullptr) {
    const std::vector<Reason>& reasons = item != nullptr ? item->reasons : control.reasons;
    if (reasons.empty()) return {};
    if (reasons.front().source != ReasonSource::Choices) return ": " + withFix(reasons.front());
    std::vector<const MenuItemView*> candidates;
    if (wanted != nullptr) candidates.push_back(wanted);
    for (const MenuItemView& other : control.items)
        candidates.push_back(&other);
    for (const MenuItemView* other : candidates)
        if (!other->enabled && !other->reasons.empty())
            return ": " + describeReason(reasons.front()) + "; " + quoted(other->text) + ": " +
                   withFix(other->reasons.front());
    return ": " + describeReason(reasons.front());
}

} // namespace

void PrintDialog::choose(const std::string& label, const std::string& item) {
    if (current_ < 0) throw HarnessError(Outcome::PaneFailed, hostWords("choice.no-pane"));
    const PanePlugIn& shown = pane(static_cast<size_t>(current_));
    const std::string where = hostWords("choice.where", {{"pane", shown.info().title}});
    std::vector<std::vector<PlacedControl>> lines = paneLines(static_cast<size_t>(current_), true);
    // The panes know nothing of the Printer Features: the rules a feature
    // takes part in are held here, as a server holds them against the job.
    limitByFeatures(lines, true);
    const std::vector<PlacedControl> controls = flattened(lines);

    if (matchControls(controls, label).empty()) {
        // A person who names a control of another pane is told where it is.
        for (size_t i = 0; i < panes_.size(); ++i) {
            if (static_cast<int>(i) == current_ || !panes_[i]->initialized()) continue;
            if (!matchControls(flattened(paneLines(i, false)), label).empty())
                throw HarnessError(Outcome::Refused, hostWords("choice.other-pane",
                                                               {{"label", quoted(label)},
                                                                {"where", where},
                                                                {"pane", panes_[i]->info().title},
                                                                {"name", panes_[i]->info().name}}));
        }
    }
    const PlacedControl& target = findControl(controls, label, where);
    const std::string what =
        hostWords("choice.set", {{"label", quoted(target.view.label)}, {"where", where}});
    if (!target.view.enabled) {
        const MenuItemView* wanted = nullptr;
        try {
            if (target.view.kind == ControlKind::Popup)
                wanted = &target.view.items.at(
                    static_cast<size_t>(choiceValue(target.view, item, what)) - 1);
        } catch (const HarnessError&) {
            // An item the control lacks: the control's own reason is enough.
        }
        std::vector<Reason> reasons = target.view.reasons;
        if (wanted != nullptr)
            reasons.insert(reasons.end(), wanted->reasons.begin(), wanted->reasons.end());
        throw HarnessError(Outcome::Refused,
                           hostWords("choice.control-disabled", {{"what", what}}) +
                               firstReason(target.view, nullptr, wanted),
                           std::move(reasons));
    }
    const SInt16 value = choiceValue(target.view, item, what);
    if (target.view.kind == ControlKind::Popup) {
        const MenuItemView& found = target.view.items[static_cast<size_t>(value) - 1];
        if (!found.enabled)
            throw HarnessError(
                Outcome::Refused,
                hostWords("choice.item-disabled", {{"what", what}, {"item", quoted(found.text)}}) +
                    firstReason(target.view, &found),
                found.reasons);
    }
    OSStatus status = PXSimulateControlHit(target.control, value);
    if (status == paramErr)
        throw HarnessError(Outcome::Refused, hostWords("choice.refused", {{"what", what}}));
    if (status != noErr && status != eventNotHandledErr)
        throw HarnessError(Outcome::PaneFailed, what + ": " + describeStatus(status));
    // The user's choice replaces the saved one.
    saved_.erase(target.view.keyword);
    checkSavedChoices();
}

void PrintDialog::chooseKeyword(const std::string& keyword, const std::string& option) {
    const std::string what = "-o " + keyword + "=" + option;
    if (current_ < 0) throw HarnessError(Outcome::PaneFailed, hostWords("choice.no-pane"));
    const std::string known = ppd_->findKeyword(keyword);
    if (isFeature(known)) return chooseFeature(keyword, option);
    const auto [paneIndex, id] = keywordControl(keyword, what);
    switchTo(panes_[paneIndex]->info().name);
    choose(id, option);
}

std::pair<size_t, std::string> PrintDialog::keywordControl(const std::string& keyword,
                                                           const std::string& what) const {
    // The keyword as written, else in any case when only one control has it.
    struct Found {
        size_t pane;
        std::string id;
    };
    std::vector<Found> exact, anyCase;
    for (size_t i = 0; i < panes_.size(); ++i) {
        if (!panes_[i]->initialized()) continue;
        for (const PlacedControl& placed : flattened(paneLines(i, false))) {
            if (placed.view.keyword == keyword) exact.push_back({i, placed.view.id});
            if (lowered(placed.view.keyword) == lowered(keyword))
                anyCase.push_back({i, placed.view.id});
        }
    }
    const std::vector<Found>& found = !exact.empty() ? exact : anyCase;
    if (found.size() == 1) return {found.front().pane, found.front().id};
    const std::string known = ppd_->findKeyword(keyword);
    if (const char* dialogOption = dialogOptionFor(known))
        throw HarnessError(
            Outcome::Refused,
            hostWords("choice.dialog-sets",
                      {{"what", what}, {"keyword", known}, {"option", dialogOption}}));
    if (known.empty())
        throw HarnessError(Outcome::Refused,
                           hostWords("choice.no-keyword", {{"what", what}, {"keyword", keyword}}));
    throw HarnessError(Outcome::Refused,
                       hostWords("choice.no-pane-shows", {{"what", what}, {"keyword", known}}));
}

WhyAnswer PrintDialog::why(const std::string& label, const std::optional<std::string>& item) const {
    if (current_ < 0) throw HarnessError(Outcome::PaneFailed, hostWords("choice.no-pane"));
    // The current pane first, then the others in folder order.
    std::vector<size_t> order{static_cast<size_t>(current_)};
    for (size_t i = 0; i < panes_.size(); ++i)
        if (static_cast<int>(i) != current_ && panes_[i]->initialized()) order.push_back(i);
    for (size_t i : order) {
        std::vector<std::vector<PlacedControl>> lines = paneLines(i, true);
        limitByFeatures(lines, true);
        const std::vector<PlacedControl> controls = flattened(lines);
        if (matchControls(controls, label).empty()) continue;
        const std::string where = hostWords("choice.where", {{"pane", panes_[i]->info().title}});
        const PlacedControl& target = findControl(controls, label, where);
        WhyAnswer answer{panes_[i]->info().title, target.view, std::nullopt, std::nullopt};
        if (item && target.view.kind == ControlKind::Popup) {
            answer.item = static_cast<size_t>(choiceValue(
                              target.view, *item,
                              hostWords("choice.why", {{"label", quoted(target.view.label)},
                                                       {"where", where}}))) -
                          1;
            answer.option = answer.item;
        } else if (item) {
            // A checkbox's value is the position of its option: 0 off, 1 on.
            answer.option = static_cast<size_t>(choiceValue(
                target.view, *item,
                hostWords("choice.why-control", {{"label", quoted(target.view.label)}})));
        }
        return answer;
    }
    std::vector<std::string> labels;
    for (const PlacedControl& c : flattened(paneLines(static_cast<size_t>(current_), false)))
        labels.push_back(c.view.label);
    throw HarnessError(
        Outcome::Refused,
        hostWords("choice.why-no-control", {{"label", quoted(label)}, {"labels", joined(labels)}}));
}

} // namespace pane_harness
