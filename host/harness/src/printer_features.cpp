// The Printer Features: the UI keywords of the PPD that no pane shows and
// the dialog does not set itself. A print server marks every one of them
// for the job, at its default unless the job names another, and holds the
// whole job against the PPD's rules; so the dialog offers them, applies
// the rules between them and the rest of the job both ways, and stores
// them with the panes' choices so that print, lp and the printer code
// carry them.
#include <pane_harness/print_dialog.h>

#include "cf_text.h"
#include "dialog_parts.h"
#include "equipment_rules.h"
#include "pane_plugin.h"
#include "ppd_offer.h"
#include "wording.h"

#include <algorithm>

namespace pane_harness {

namespace {

constexpr const char* kFeaturesTitle = kPrinterFeatures;

bool isDialogKeyword(const std::string& keyword) {
    return dialogOptionFor(keyword) != nullptr || keyword == "PageRegion";
}

} // namespace

void PrintDialog::findFeatures() {
    features_.clear();
    std::vector<std::string> shown;
    for (size_t i = 0; i < panes_.size(); ++i) {
        if (!panes_[i]->initialized()) continue;
        for (const PlacedControl& placed : flattened(paneLines(i, false)))
            shown.push_back(placed.view.keyword);
    }
    for (const std::string& keyword : ppd_->keywords()) {
        if (isDialogKeyword(keyword) ||
            std::find(ppd_->installable().begin(), ppd_->installable().end(), keyword) !=
                ppd_->installable().end() ||
            std::find(shown.begin(), shown.end(), keyword) != shown.end())
            continue;
        features_.push_back(keyword);
    }
}

std::map<std::string, std::string> PrintDialog::jobState() const {
    std::map<std::string, std::string> job;
    for (const std::string& keyword : ppd_->keywords())
        job[keyword] = ppd_->defaultOf(keyword);
    for (const EquipmentUnit& unit : equipment())
        job[unit.keyword] = unit.option;
    for (const auto& [keyword, option] : ppdDictionary())
        if (job.count(keyword) != 0) job[keyword] = option;
    // A pane holds its choices in its controls until it stores them.
    for (size_t i = 0; i < panes_.size(); ++i) {
        if (!panes_[i]->initialized()) continue;
        for (const PlacedControl& placed : flattened(paneLines(i, false)))
            if (const std::string now = placed.view.chosenOption();
                !now.empty() && job.count(placed.view.keyword) != 0)
                job[placed.view.keyword] = now;
    }
    for (const DialogSetting& setting : dialogSettings_)
        if (!setting.keyword.empty()) job[setting.keyword] = setting.option;
    // The manual feed takes the place of the slot, as on a server.
    for (const DialogSetting& setting : dialogSettings_)
        if (setting.keyword == "ManualFeed" && setting.option == "True") job.erase("InputSlot");
    return job;
}

std::vector<PrinterFeature> PrintDialog::printerFeatures() const {
    std::vector<PrinterFeature> list;
    if (!ppd_) return list;
    const std::map<std::string, std::string> job = jobState();
    for (const std::string& keyword : features_) {
        PrinterFeature feature{keyword, job.count(keyword) ? job.at(keyword) : "", {}};
        for (const PPDOption& option : ppd_->options(keyword))
            feature.options.push_back(option.keyword);
        list.push_back(std::move(feature));
    }
    return list;
}

std::optional<Reason> PrintDialog::ruleReason(const std::string& keyword, const std::string& option,
                                              bool featuresOnly) const {
    auto isFeature = [&](const std::string& k) {
        return std::find(features_.begin(), features_.end(), k) != features_.end();
    };
    const std::optional<RuleHit> hit =
        ruleAgainst(printerInfo_, jobState(), keyword, option,
                    [&](const std::string& other) { return !featuresOnly || isFeature(other); });
    if (!hit) return std::nullopt;
    Reason reason;
    reason.ruleText = hit->text;
    reason.file = hit->file;
    reason.line = hit->line;
    reason.keyword = hit->keyword;
    reason.option = hit->option;
    reason.optionText = hit->option;
    reason.ruledOut = option;
    if (isFeature(hit->keyword)) {
        reason.source = ReasonSource::OtherPane;
        reason.pane = kFeaturesTitle;
        reason.label = hit->keyword;
        reason.fix = {Fix::Kind::Choose, kFeaturesTitle, hit->keyword, "", hit->option, {}, ""};
    } else if (const char* setting = dialogOptionFor(hit->keyword)) {
        reason.source = ReasonSource::Dialog;
        reason.label = setting;
        reason.fix.kind = Fix::Kind::DialogOption;
        reason.fix.option = setting;
        reason.fix.avoid = hit->option;
    } else if (std::find(ppd_->installable().begin(), ppd_->installable().end(), hit->keyword) !=
               ppd_->installable().end()) {
        reason.source = ReasonSource::Equipment;
        reason.label = "--installed";
    } else {
        reason.source = ReasonSource::OtherPane;
        for (size_t i = 0; i < panes_.size() && reason.pane.empty(); ++i) {
            if (!panes_[i]->initialized()) continue;
            for (const PlacedControl& placed : flattened(paneLines(i, false)))
                if (placed.view.keyword == hit->keyword) {
                    reason.pane = panes_[i]->info().title;
                    reason.label = placed.view.label;
                    reason.optionText =
                        placed.view.chosenText().empty() ? hit->option : placed.view.chosenText();
                    reason.fix = {Fix::Kind::Choose,
                                  reason.pane,
                                  reason.label,
                                  "",
                                  reason.optionText,
                                  {},
                                  ""};
                    break;
                }
        }
    }
    return reason;
}

void PrintDialog::chooseFeature(const std::string& written, const std::string& option) {
    const std::string what = "-o " + written + "=" + option;
    const std::string keyword = ppd_->findKeyword(written);
    if (keyword.empty() ||
        std::find(features_.begin(), features_.end(), keyword) == features_.end())
        throw HarnessError(Outcome::Refused, what + ": no " + std::string(kFeaturesTitle) +
                                                 " keyword " + written + " (" + joined(features_) +
                                                 ")");
    const std::string found = ppd_->findOption(keyword, option);
    if (found.empty())
        throw HarnessError(Outcome::Refused, what + ": " + keyword + " offers no such option (" +
                                                 ppd_->list(keyword) + ")");
    if (std::optional<Reason> reason = ruleReason(keyword, found, false)) {
        const std::string fix = describeFix(reason->fix);
        throw HarnessError(Outcome::Refused,
                           what + ": " + describeReason(*reason) + (fix.empty() ? "" : "; " + fix),
                           {*reason});
    }
    CFMutableDictionaryRef dict = nullptr;
    if (PMTicketGetPPDDict(printSettings_, 0, 0, &dict) != noErr || dict == nullptr)
        throw HarnessError(Outcome::PaneFailed, what + ": the print settings hold no PPD choices");
    px::CFHolder<CFStringRef> key(makeString(keyword));
    px::CFHolder<CFStringRef> value(makeString(found));
    CFDictionarySetValue(dict, key.get(), value.get());
}

PaneView PrintDialog::featuresView() const {
    PaneView view;
    view.title = kFeaturesTitle;
    if (!ppd_) return view;
    for (const PrinterFeature& feature : printerFeatures()) {
        ControlView control;
        control.id = feature.keyword;
        control.kind = ControlKind::Popup;
        control.label = feature.keyword;
        control.keyword = feature.keyword;
        control.options = feature.options;
        for (size_t i = 0; i < feature.options.size(); ++i) {
            const std::string& option = feature.options[i];
            MenuItemView item;
            const std::string text = ppd_->translationOf(feature.keyword, option);
            item.text = text.empty() ? option : text;
            item.option = option;
            if (option != feature.option)
                if (std::optional<Reason> reason = ruleReason(feature.keyword, option, false)) {
                    item.enabled = false;
                    item.reasons.push_back(std::move(*reason));
                }
            if (option == feature.option) control.value = static_cast<int>(i) + 1;
            control.items.push_back(std::move(item));
        }
        view.lines.push_back({std::move(control)});
    }
    return view;
}

WhyAnswer PrintDialog::whyFeature(const std::string& written,
                                  const std::optional<std::string>& item) const {
    const std::string keyword = ppd_ ? ppd_->findKeyword(written) : std::string();
    for (const ControlView& control : featuresView().controls()) {
        if (control.keyword != keyword) continue;
        WhyAnswer answer{kFeaturesTitle, control, std::nullopt, std::nullopt};
        if (item) {
            const std::string option = ppd_->findOption(keyword, *item);
            auto at = std::find(control.options.begin(), control.options.end(), option);
            if (option.empty() || at == control.options.end())
                throw HarnessError(Outcome::Refused, "why " + quoted(written) + ": " + keyword +
                                                         " offers no such option (" +
                                                         ppd_->list(keyword) + ")");
            answer.item = static_cast<size_t>(at - control.options.begin());
            answer.option = answer.item;
        }
        return answer;
    }
    throw HarnessError(Outcome::Refused, "why " + quoted(written) + ": no " +
                                             std::string(kFeaturesTitle) + " keyword " + written +
                                             " (" + joined(features_) + ")");
}

} // namespace pane_harness
