// The Printer Features: the UI keywords of the PPD that no pane shows and
// the dialog does not set itself. A print server marks every one of them
// for the job, at its default unless the job names another, and holds the
// whole job against the PPD's rules; so the dialog offers them, grouped as
// the PPD groups them, applies every rule a feature takes part in against
// the whole job, both ways, and stores them with the panes' choices so
// that print, lp and the printer code carry them.
#include <pane_harness/print_dialog.h>

#include "cf_text.h"
#include "dialog_parts.h"
#include "job_rules.h"
#include "pane_plugin.h"
#include "ppd_offer.h"
#include "wording.h"

#include <ppdlib/ppd_view.h>

#include <algorithm>

namespace pane_harness {

namespace {

bool isDialogKeyword(const std::string& keyword) {
    return dialogOptionFor(keyword) != nullptr || keyword == "PageRegion";
}

// The language the group texts are read in: the first the user prefers,
// as the PPD library reads the option texts.
std::string preferredLanguage() {
    px::CFHolder<CFArrayRef> languages(CFLocaleCopyPreferredLanguages());
    if (!languages || CFArrayGetCount(languages.get()) == 0) return {};
    return toString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(languages.get(), 0)));
}

// A group's text: the PPD's, else for General, which print servers name
// themselves, the dialog's word for it in the user's language.
std::string groupText(const std::string& name, const std::string& translation) {
    if (name == "General" && (translation.empty() || translation == name))
        return hostWords("features.general");
    return translation.empty() ? name : translation;
}

} // namespace

std::string printerFeaturesTitle() {
    return hostWords("features.title");
}

bool namesPrinterFeatures(const std::string& name) {
    return lowered(name) == lowered(kPrinterFeatures) ||
           lowered(name) == lowered(printerFeaturesTitle());
}

bool PrintDialog::isFeature(const std::string& keyword) const {
    return featureSet_.count(keyword) != 0;
}

std::string PrintDialog::featureLabel(const std::string& keyword) const {
    auto found = featureLabels_.find(keyword);
    return found == featureLabels_.end() || found->second.empty() ? keyword : found->second;
}

std::string PrintDialog::featureList() const {
    std::vector<std::string> parts;
    for (const std::string& keyword : features_) {
        const std::string label = featureLabel(keyword);
        parts.push_back(label == keyword ? keyword : keyword + " (" + label + ")");
    }
    return joined(parts);
}

std::string PrintDialog::findFeature(const std::string& written) const {
    if (const std::string keyword = ppd_->findKeyword(written); isFeature(keyword)) return keyword;
    // A feature's label as shown, else in any case, when it names one feature.
    for (bool anyCase : {false, true}) {
        std::string found;
        int count = 0;
        for (const std::string& keyword : features_) {
            const std::string label = featureLabel(keyword);
            if (anyCase ? lowered(label) == lowered(written) : label == written) {
                found = keyword;
                ++count;
            }
        }
        if (count == 1) return found;
        if (count > 1) return {};
    }
    return {};
}

void PrintDialog::findFeatures() {
    features_.clear();
    featureSet_.clear();
    featureGroups_.clear();
    featureLabels_.clear();
    std::vector<std::string> shown;
    for (size_t i = 0; i < panes_.size(); ++i) {
        if (!panes_[i]->initialized()) continue;
        for (const PlacedControl& placed : flattened(paneLines(i, false)))
            shown.push_back(placed.view.keyword);
    }
    auto offered = [&](const std::string& keyword) {
        return ppd_->has(keyword) && !isDialogKeyword(keyword) &&
               std::find(ppd_->installable().begin(), ppd_->installable().end(), keyword) ==
                   ppd_->installable().end() &&
               std::find(shown.begin(), shown.end(), keyword) == shown.end();
    };
    // The library's view has the groups and the rules of any number of
    // terms that the panes' calls do not; the dialog's own open has already
    // reported a PPD that cannot be read.
    const ppdlib::PpdViewOutcome opened = ppdlib::openPpdView(setup_.ppdPath, preferredLanguage());
    if (!opened.ppd) {
        rules_ = std::make_shared<const JobRules>();
        for (const std::string& keyword : ppd_->keywords())
            if (offered(keyword) && featureSet_.insert(keyword).second)
                features_.push_back(keyword);
        if (!features_.empty())
            featureGroups_.push_back({"General", groupText("General", ""), 0, features_.size()});
        return;
    }
    const ppdlib::PpdView& ppd = *opened.ppd;
    // Groups in order of first appearance, each keyword in file order
    // within its group; a keyword outside any group is in General, as
    // print servers place it.
    for (const ppdlib::PpdGroup& group : ppd.groups) {
        ViewGroup next{group.name, groupText(group.name, group.translation), features_.size(), 0};
        for (const ppdlib::PpdKeyword& keyword : ppd.keywords)
            if (keyword.group == group.name && offered(keyword.keyword) &&
                featureSet_.insert(keyword.keyword).second) {
                features_.push_back(keyword.keyword);
                featureLabels_[keyword.keyword] = keyword.translation;
            }
        next.count = features_.size() - next.first;
        if (next.count != 0) featureGroups_.push_back(std::move(next));
    }
    // The panes hold the rules among their own keywords; the dialog needs
    // only those a feature takes part in.
    rules_ = std::make_shared<const JobRules>(
        ppd, [this](const std::string& keyword) { return isFeature(keyword); });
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
    // A server holds a rule on the page region against the paper of the
    // job, whichever of the two the feed sends.
    if (job.count("PageRegion") != 0 && job.count("PageSize") != 0)
        job["PageRegion"] = job["PageSize"];
    return job;
}

std::vector<PrinterFeature> PrintDialog::printerFeatures() const {
    std::vector<PrinterFeature> list;
    if (!ppd_) return list;
    const std::map<std::string, std::string> job = jobState();
    for (const ViewGroup& group : featureGroups_)
        for (size_t i = group.first; i < group.first + group.count; ++i) {
            const std::string& keyword = features_[i];
            PrinterFeature feature{keyword,
                                   featureLabel(keyword),
                                   job.count(keyword) ? job.at(keyword) : "",
                                   {},
                                   group.name,
                                   group.text};
            for (const PPDOption& option : ppd_->options(keyword))
                feature.options.push_back(option.keyword);
            list.push_back(std::move(feature));
        }
    return list;
}

std::optional<Reason> PrintDialog::ruleReason(const std::string& keyword, const std::string& option,
                                              bool paneChoice, JobChoicesRef given) const {
    if (!rules_ || features_.empty()) return std::nullopt;
    const std::map<std::string, std::string> own = given != nullptr ? JobChoices{} : jobState();
    const std::map<std::string, std::string>& job = given != nullptr ? *given : own;
    // The panes hold their own rules among themselves; the host holds
    // every rule a feature takes part in.
    auto counts = [&](const JobRule& rule) {
        return std::any_of(rule.terms.begin(), rule.terms.end(),
                           [&](const RuleTerm& term) { return isFeature(term.keyword); });
    };
    // A pane's choice is told the feature that rules it out, which its
    // pane does not show.
    auto prefer = [&](const std::string& other) { return paneChoice && isFeature(other); };
    const std::optional<JobRuleHit> hit = rules_->against(job, keyword, option, counts, prefer);
    if (!hit) return std::nullopt;
    Reason reason;
    reason.ruleText = JobRules::text(*hit->rule);
    reason.file = rules_->file(*hit->rule);
    reason.line = hit->rule->line;
    reason.keyword = hit->by.keyword;
    reason.option = hit->by.option;
    reason.optionText = hit->by.option;
    reason.ruledOut = option;
    if (isFeature(hit->by.keyword)) {
        // Told as a pane's control is: its label and item as the view shows them.
        const std::string text = ppd_->translationOf(hit->by.keyword, hit->by.option);
        reason.source = ReasonSource::OtherPane;
        reason.pane = printerFeaturesTitle();
        reason.label = featureLabel(hit->by.keyword);
        if (!text.empty()) reason.optionText = text;
        reason.fix = {Fix::Kind::Choose, reason.pane, reason.label, "", reason.optionText, {}, ""};
    } else if (const char* setting = dialogOptionFor(hit->by.keyword)) {
        reason.source = ReasonSource::Dialog;
        reason.label = setting;
        reason.fix.kind = Fix::Kind::DialogOption;
        reason.fix.option = setting;
        reason.fix.avoid = hit->by.option;
    } else if (std::find(ppd_->installable().begin(), ppd_->installable().end(), hit->by.keyword) !=
               ppd_->installable().end()) {
        reason.source = ReasonSource::Equipment;
        reason.label = "--installed";
    } else {
        reason.source = ReasonSource::OtherPane;
        for (size_t i = 0; i < panes_.size() && reason.pane.empty(); ++i) {
            if (!panes_[i]->initialized()) continue;
            for (const PlacedControl& placed : flattened(paneLines(i, false)))
                if (placed.view.keyword == hit->by.keyword) {
                    reason.pane = panes_[i]->info().title;
                    reason.label = placed.view.label;
                    reason.optionText = placed.view.chosenText().empty() ? hit->by.option
                                                                         : placed.view.chosenText();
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

void PrintDialog::limitByFeatures(std::vector<std::vector<PlacedControl>>& lines,
                                  bool withReasons) const {
    // Most PPDs have no rule between a pane's keyword and a feature: the
    // job is made only when one might hold.
    if (!rules_ || features_.empty() ||
        std::none_of(features_.begin(), features_.end(),
                     [&](const std::string& keyword) { return rules_->mentions(keyword); }))
        return;
    const std::map<std::string, std::string> job = jobState();
    for (auto& line : lines)
        for (PlacedControl& placed : line) {
            ControlView& control = placed.view;
            if (control.keyword.empty() || !rules_->mentions(control.keyword)) continue;
            const std::string now = control.chosenOption();
            for (size_t i = 0; i < control.options.size(); ++i) {
                if (control.options[i] == now) continue;
                std::optional<Reason> reason =
                    ruleReason(control.keyword, control.options[i], true, &job);
                if (!reason) continue;
                // A checkbox with one state ruled out has no choice left.
                if (control.kind == ControlKind::Checkbox) {
                    control.enabled = false;
                    if (withReasons) control.reasons.push_back(std::move(*reason));
                } else if (i < control.items.size()) {
                    control.items[i].enabled = false;
                    if (withReasons) control.items[i].reasons.push_back(std::move(*reason));
                }
            }
        }
}

void PrintDialog::chooseFeature(const std::string& written, const std::string& option,
                                const std::string& asked) {
    const std::string what = asked.empty() ? "-o " + written + "=" + option : asked;
    const std::string keyword = findFeature(written);
    if (keyword.empty())
        throw HarnessError(
            Outcome::Refused,
            hostWords("features.no-keyword",
                      {{"what", what}, {"keyword", written}, {"keywords", featureList()}}));
    const std::string found = ppd_->findOption(keyword, option);
    if (found.empty())
        throw HarnessError(
            Outcome::Refused,
            hostWords("choice.no-option",
                      {{"what", what}, {"keyword", keyword}, {"options", ppd_->list(keyword)}}));
    if (std::optional<Reason> reason = ruleReason(keyword, found, false)) {
        const std::string fix = describeFix(reason->fix);
        throw HarnessError(
            Outcome::Refused,
            hostWords("features.refused",
                      {{"what", what},
                       {"reason", describeReason(*reason) + (fix.empty() ? "" : "; " + fix)}}),
            {*reason});
    }
    storeFeature(keyword, found, what);
    // The user's choice replaces the saved one.
    saved_.erase(keyword);
}

void PrintDialog::storeFeature(const std::string& keyword, const std::string& option,
                               const std::string& what) {
    CFMutableDictionaryRef dict = nullptr;
    if (PMTicketGetPPDDict(printSettings_, 0, 0, &dict) != noErr || dict == nullptr)
        throw HarnessError(Outcome::PaneFailed, hostWords("features.no-choices", {{"what", what}}));
    px::CFHolder<CFStringRef> key(makeString(keyword));
    px::CFHolder<CFStringRef> value(makeString(option));
    CFDictionarySetValue(dict, key.get(), value.get());
}

PaneView PrintDialog::featuresView() const {
    PaneView view;
    view.title = printerFeaturesTitle();
    if (!ppd_) return view;
    const std::map<std::string, std::string> job = jobState();
    for (const PrinterFeature& feature : printerFeatures()) {
        if (view.groups.empty() || view.groups.back().name != feature.group)
            view.groups.push_back({feature.group, feature.groupText, view.lines.size(), 0});
        ++view.groups.back().count;
        ControlView control;
        control.id = feature.keyword;
        control.kind = ControlKind::Popup;
        control.label = feature.label;
        control.keyword = feature.keyword;
        control.options = feature.options;
        for (size_t i = 0; i < feature.options.size(); ++i) {
            const std::string& option = feature.options[i];
            MenuItemView item;
            const std::string text = ppd_->translationOf(feature.keyword, option);
            item.text = text.empty() ? option : text;
            item.option = option;
            if (option != feature.option)
                if (std::optional<Reason> reason =
                        ruleReason(feature.keyword, option, false, &job)) {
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
    const std::string keyword = ppd_ ? findFeature(written) : std::string();
    const std::string what = hostWords("choice.why-control", {{"label", quoted(written)}});
    for (const ControlView& control : featuresView().controls()) {
        if (control.keyword != keyword) continue;
        WhyAnswer answer{printerFeaturesTitle(), control, std::nullopt, std::nullopt};
        if (item) {
            const std::string option = ppd_->findOption(keyword, *item);
            auto at = std::find(control.options.begin(), control.options.end(), option);
            if (option.empty() || at == control.options.end())
                throw HarnessError(Outcome::Refused, hostWords("choice.no-option",
                                                               {{"what", what},
                                                                {"keyword", keyword},
                                                                {"options", ppd_->list(keyword)}}));
            answer.item = static_cast<size_t>(at - control.options.begin());
            answer.option = answer.item;
        }
        return answer;
    }
    throw HarnessError(
        Outcome::Refused,
        hostWords("features.no-keyword",
                  {{"what", what}, {"keyword", written}, {"keywords", featureList()}}));
}

} // namespace pane_harness
