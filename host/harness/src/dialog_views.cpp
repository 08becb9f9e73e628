// What the dialog shows: a pane's controls with their PPD keywords and
// the reasons of what is disabled, and every pane's summary.
#include <pane_harness/print_dialog.h>

#include "dialog_parts.h"
#include "equipment_probe.h"
#include "pane_plugin.h"
#include "pane_view.h"
#include "ppd_offer.h"
#include "reason_fixes.h"

namespace pane_harness {

namespace {

// The PPD keyword and options of a control, from its pane.
void addKeywords(const PanePlugIn& plugIn, PlacedControl& placed) {
    ControlView& view = placed.view;
    // When the pane knows no keyword for the control, its menu items get no option either.
    if (!plugIn.keywordsOf(placed.control, view.keyword, view.options)) return;
    // Items and options are matched by position, and the loop stops at the shorter list, so
    // further items keep no option.
    for (size_t k = 0; k < view.items.size() && k < view.options.size(); ++k)
        view.items[k].option = view.options[k];
}

} // namespace

// A popup counts its value from 1, other controls from 0: popup value 2 and checkbox value 1 both
// give options[1]. A popup at 0, or a value past the options, gives an empty string, which
// checkSavedChoices takes as nothing to compare.
std::string ControlView::chosenOption() const {
    const int position = kind == ControlKind::Popup ? value - 1 : value;
    if (position < 0 || static_cast<size_t>(position) >= options.size()) return {};
    return options[static_cast<size_t>(position)];
}

// Only a popup has item texts; for other controls, and for a value outside 1 to the number of
// items, the text is empty.
std::string ControlView::chosenText() const {
    if (kind != ControlKind::Popup || value < 1 || static_cast<size_t>(value) > items.size())
        return {};
    return items[static_cast<size_t>(value) - 1].text;
}

std::vector<ControlView> PaneView::controls() const {
    std::vector<ControlView> all;
    for (const auto& line : lines)
        all.insert(all.end(), line.begin(), line.end());
    return all;
}

// The first control in line order whose label or id matches is returned. The pointer leads into
// this view's own lines, so it must not outlive the view or a change to them.
const ControlView* PaneView::find(const std::string& label) const {
    for (const auto& line : lines)
        for (const ControlView& control : line)
            if (control.label == label || control.id == label) return &control;
    return nullptr;
}

std::vector<std::vector<PlacedControl>> PrintDialog::paneLines(size_t paneIndex,
                                                               bool withReasons) const {
    const PanePlugIn& plugIn = pane(paneIndex);
    std::vector<std::vector<PlacedControl>> lines = readPaneControls(plugIn.userPane());
    // Keywords come before reasons, because addReasons finds the controls of a reason by their
    // keyword.
    for (auto& line : lines)
        for (PlacedControl& placed : line)
            addKeywords(plugIn, placed);
    if (withReasons) addReasons(paneIndex, lines);
    return lines;
}

// The pane's reasons, each on the control or items it disabled, made whole
// with where its state is shown and what lifts it.
void PrintDialog::addReasons(size_t paneIndex,
                             std::vector<std::vector<PlacedControl>>& lines) const {
    std::vector<PaneReason> given;
    // A pane that fails to give reasons is treated like one that has none: its controls are shown
    // without them.
    if (pane(paneIndex).reasons(given) != noErr || given.empty()) return;
    ShownKeywords shown;
    for (size_t i = 0; i < panes_.size(); ++i) {
        if (!panes_[i]->initialized()) continue;
        // Reasons must stay off here: paneLines with reasons calls addReasons, and the two would
        // call each other without end.
        for (const PlacedControl& placed : flattened(paneLines(i, false)))
            if (!placed.view.keyword.empty())
                shown.emplace(placed.view.keyword,
                              ShownKeyword{panes_[i]->info().title, placed.view});
    }
    for (const PaneReason& reason : given) {
        for (auto& line : lines) {
            for (PlacedControl& placed : line) {
                ControlView& control = placed.view;
                // There is no stop at the first match, so each control that shows the keyword gets
                // the reason.
                if (control.keyword != reason.keyword) continue;
                Reason made = completeReason(reason, shown, *ppd_, *equipment_);
                // A reason whose source is "choices" goes to the control as a whole, even on a
                // popup. Any other goes to the popup's items.
                const bool onItems =
                    control.kind == ControlKind::Popup && reason.source != "choices";
                if (!onItems) {
                    control.reasons.push_back(std::move(made));
                } else if (reason.position < 0) {
                    // A negative position means the reason holds for the whole menu, so each item
                    // gets its own copy.
                    for (MenuItemView& item : control.items)
                        item.reasons.push_back(made);
                } else if (static_cast<size_t>(reason.position) < control.items.size()) {
                    // Positions count from 0, unlike the popup's value; one past the last item is
                    // dropped.
                    control.items[static_cast<size_t>(reason.position)].reasons.push_back(made);
                }
            }
        }
    }
}

PaneView PrintDialog::view(size_t paneIndex, bool withReasons) const {
    const PanePlugIn& plugIn = pane(paneIndex);
    PaneView view;
    view.title = plugIn.info().title;
    view.bundleId = plugIn.info().bundleId;
    view.width = plugIn.width();
    view.height = plugIn.height();
    std::vector<std::vector<PlacedControl>> lines = paneLines(paneIndex, withReasons);
    // Works on the finished lines, after the pane's own reasons, and before the placed controls
    // are reduced to plain views.
    limitByFeatures(lines, withReasons);
    for (const auto& line : lines) {
        view.lines.emplace_back();
        for (const PlacedControl& placed : line)
            view.lines.back().push_back(placed.view);
    }
    return view;
}

// A negative current_ means that there is no pane to show.
PaneView PrintDialog::show(bool withReasons) const {
    if (current_ < 0) throw HarnessError(Outcome::PaneFailed, "no pane could be initialised");
    return view(static_cast<size_t>(current_), withReasons);
}

std::vector<PaneSummary> PrintDialog::summary() {
    std::vector<PaneSummary> all;
    for (const auto& plugIn : panes_) {
        if (!plugIn->initialized()) continue;
        PaneSummary summary;
        summary.title = plugIn->info().title;
        OSStatus status = plugIn->summary(summary);
        // A failure is noted in failures_, which is why this method is not const. The pane still
        // gets its entry, with its title and whatever items it filled in.
        if (status != noErr)
            failures_.push_back("the " + summary.title +
                                " pane gave no summary: " + describeStatus(status));
        all.push_back(std::move(summary));
    }
    // The Printer Features the job does not leave at the PPD's defaults.
    PaneSummary features{printerFeaturesTitle(), {}};
    for (const PrinterFeature& feature : printerFeatures())
        if (feature.option != ppd_->defaultOf(feature.keyword)) {
            // An option without a translation is shown by its keyword, so that the item is never
            // blank.
            const std::string text = ppd_->translationOf(feature.keyword, feature.option);
            features.items.push_back({feature.label, text.empty() ? feature.option : text});
        }
    if (!features.items.empty()) all.push_back(std::move(features));
    return all;
}

} // namespace pane_harness
