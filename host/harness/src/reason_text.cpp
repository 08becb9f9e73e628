// The words pdehost uses for a reason, its source and its fix.
#include <pane_harness/reasons.h>

#include "wording.h"

namespace pane_harness {
namespace {

std::string fileName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// The dialog's own settings in words.
std::string dialogSetting(const Reason& reason) {
    const std::string shown = reason.optionText.empty() ? reason.option : reason.optionText;
    if (reason.keyword == "PageSize") return "the paper is " + shown;
    if (reason.keyword == "Collate") return "collation is " + lowered(shown);
    if (reason.keyword == "Duplex") return "two-sided printing is " + shown;
    if (reason.keyword == "InputSlot") return "the paper feed is " + shown;
    if (reason.keyword == "ManualFeed")
        return reason.option == "True" ? "the paper is fed by hand"
                                       : "the paper is not fed by hand";
    return "the dialog's " + reason.keyword + " is " + shown;
}

} // namespace

std::string sourceName(ReasonSource source) {
    switch (source) {
    case ReasonSource::Pane:
        return "pane";
    case ReasonSource::OtherPane:
        return "other-pane";
    case ReasonSource::Assumed:
        return "assumed";
    case ReasonSource::Dialog:
        return "dialog";
    case ReasonSource::Equipment:
        return "equipment";
    case ReasonSource::Choices:
        break;
    }
    return "choices";
}

std::string describeReason(const Reason& reason) {
    if (reason.source == ReasonSource::Choices) return "fewer than two choices are left";
    if (reason.keyword.empty()) return "the installed equipment rules it out";
    std::string text = reason.keyword + "=" + reason.option + " rules it out";
    if (!reason.file.empty())
        text += " (" + fileName(reason.file) + ":" + std::to_string(reason.line) + ")";
    return text;
}

std::string describeSource(const Reason& reason) {
    const std::string shown = reason.optionText.empty() ? reason.option : reason.optionText;
    switch (reason.source) {
    case ReasonSource::Pane:
    case ReasonSource::OtherPane:
        if (reason.pane.empty()) return reason.keyword + " is " + reason.option;
        return reason.label + " is " + shown + " in the " + reason.pane + " pane";
    case ReasonSource::Assumed:
        return "the " + (reason.pane.empty() ? std::string("other") : reason.pane) +
               " pane has stored nothing yet, so its " +
               (reason.label.empty() ? reason.keyword : reason.label) + " is taken to be " + shown +
               (reason.assumedDefault ? " (its default)" : " (the last option available)");
    case ReasonSource::Dialog:
        return dialogSetting(reason);
    case ReasonSource::Equipment:
        if (reason.keyword.empty()) return "the installed equipment";
        return "the installed equipment has " + reason.keyword + "=" + reason.option;
    case ReasonSource::Choices:
        break;
    }
    return "its other items are disabled";
}

std::string describeFix(const Fix& fix) {
    switch (fix.kind) {
    case Fix::Kind::Choose:
        if (!fix.item.empty()) return "choose " + fix.label + " " + fix.item + " in " + fix.pane;
        return "choose " + fix.label + " other than " + fix.avoid + " in " + fix.pane;
    case Fix::Kind::Install: {
        std::string units;
        for (size_t i = 0; i < fix.equipment.size(); ++i)
            units += (i == 0 ? "" : " or ") + fix.equipment[i];
        return "with " + units + " installed";
    }
    case Fix::Kind::DialogOption:
        return fix.avoid.empty() ? fix.option : fix.option + " other than " + fix.avoid;
    case Fix::Kind::None:
        break;
    }
    return {};
}

} // namespace pane_harness
