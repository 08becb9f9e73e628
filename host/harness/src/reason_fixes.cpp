// What lifts a reason, and where its state is shown.
#include "reason_fixes.h"

#include <pane_harness/host_words.h>

#include "equipment_probe.h"
#include "ppd_offer.h"

namespace pane_harness {
namespace {

// Reads the names that sourceName writes. Any other name, the empty one included, ends as Choices,
// so a new source needs a line here as well as a case there; otherwise describeReason words it as
// too few choices and never mentions its rule.
ReasonSource sourceOf(const std::string& name) {
    if (name == "pane") return ReasonSource::Pane;
    if (name == "other-pane") return ReasonSource::OtherPane;
    if (name == "assumed") return ReasonSource::Assumed;
    if (name == "dialog") return ReasonSource::Dialog;
    if (name == "equipment") return ReasonSource::Equipment;
    return ReasonSource::Choices;
}

// A checkbox's state in the language in force, as `set` also takes it.
std::string checkboxState(bool on) {
    return hostWords(on ? "checkbox.on" : "checkbox.off");
}

// A control's words for one of its options: a popup's item text, a
// checkbox's on or off; "" when it does not offer the option.
std::string shownAs(const ControlView& control, const std::string& option) {
    for (size_t k = 0; k < control.options.size(); ++k) {
        if (control.options[k] != option) continue;
        // A checkbox's options are ordered: index 0 is off and index 1 is on. chooseFix relies on
        // the same order.
        if (control.kind == ControlKind::Checkbox) return checkboxState(k == 1);
        // Items run parallel to options. An option past the last item has no text of its own, so
        // its name stands in.
        return k < control.items.size() ? control.items[k].text : option;
    }
    return {};
}

bool choosable(const ControlView& control, const std::string& option) {
    // The walk ends with the shorter of the two lists, so an option without an item counts as one
    // that cannot be chosen.
    for (size_t k = 0; k < control.options.size() && k < control.items.size(); ++k)
        if (control.options[k] == option) return control.items[k].enabled;
    return false;
}

// Another option of a control: for a rule of one option, the default when
// that is another and can be chosen (else any other than the rule's
// option); for a rule of any option but the default, the default.
Fix chooseFix(const PaneReason& given, const ShownKeyword& where) {
    Fix fix;
    fix.kind = Fix::Kind::Choose;
    fix.pane = where.pane;
    fix.label = where.control.label;
    const ControlView& control = where.control;
    if (control.kind == ControlKind::Checkbox) {
        // An empty ruleOption marks a rule on any option but the default; the option held now is
        // then the one to leave.
        const std::string& avoided =
            given.ruleOption.empty() ? given.constrainingOption : given.ruleOption;
        // With two states, leaving one means taking the other. With options False and True, a rule
        // on False makes this true and the fix says on; a rule on True makes it false and the fix
        // says off.
        const bool offIsAvoided = !control.options.empty() && control.options[0] == avoided;
        if (given.ruleOption.empty() && !given.defaultOption.empty())
            fix.item = shownAs(control, given.defaultOption);
        else
            fix.item = checkboxState(offIsAvoided);
        return fix;
    }
    // The default, unless the control cannot take it now.
    if (!given.defaultOption.empty() && given.defaultOption != given.ruleOption &&
        choosable(control, given.defaultOption))
        fix.item = shownAs(control, given.defaultOption);
    // The item is still empty when the default is missing, is the rule's own option or is
    // disabled. If Tray2 is held and the default Tray1 is disabled, avoid gets Tray2's text, and
    // describeFix asks for any other choice.
    if (fix.item.empty()) fix.avoid = shownAs(control, given.constrainingOption);
    // The control offers neither option, so there is nothing to name and no fix is given.
    if (fix.item.empty() && fix.avoid.empty()) fix.kind = Fix::Kind::None;
    return fix;
}

// Builds the fix as command-line text. When avoid stays empty, option is complete and describeFix
// returns it as it is; when avoid is set, option is only the switch, to be given any value but
// that one.
Fix dialogFix(const PaneReason& given, const PPDOffer& offer) {
    Fix fix;
    fix.kind = Fix::Kind::DialogOption;
    const std::string& held = given.constrainingOption;
    const bool anyOption = given.ruleOption.empty();
    const std::string& keyword = given.constrainingKeyword;
    auto otherThan = [&](const std::string& option) {
        fix.option = option;
        fix.avoid = held;
    };
    // With default A4 and a rule on Letter this gives "--paper A4". If the default is itself the
    // rule's option, it gives "--paper" with the held option to avoid.
    auto defaultOr = [&](const std::string& option, const std::string& fallback) {
        if (!given.defaultOption.empty() && given.defaultOption != given.ruleOption)
            fix.option = option + " " + given.defaultOption;
        else
            otherThan(fallback);
    };
    if (keyword == "PageSize") {
        defaultOr("--paper", "--paper");
    } else if (keyword == "InputSlot") {
        defaultOr("--feed", "--feed");
    } else if (keyword == "Collate") {
        const std::string wanted =
            anyOption ? given.defaultOption : (held == "True" ? "False" : "True");
        // A rule on one option is lifted by the opposite state: held True gives "--collate off". A
        // rule on any option but the default goes back to the default.
        fix.option = std::string("--collate ") + (wanted == "True" ? "on" : "off");
    } else if (keyword == "Duplex") {
        fix.option = !anyOption && held == "No" ? "--duplex long-edge" : "--duplex none";
    } else if (keyword == "ManualFeed") {
        // ManualFeed has no switch of its own; --feed carries it. Turning it off means naming a
        // slot instead, so the PPD's default InputSlot is used, or, where there is none, any feed
        // but manual.
        if (held != "True") {
            fix.option = "--feed manual";
        } else if (!offer.defaultOf("InputSlot").empty()) {
            fix.option = "--feed " + offer.defaultOf("InputSlot");
        } else {
            fix.option = "--feed";
            fix.avoid = "manual";
        }
    } else {
        fix.kind = Fix::Kind::None;
    }
    return fix;
}

// InputSlot and ManualFeed share --feed, which is also the answer for a keyword not listed here.
std::string dialogOption(const std::string& keyword) {
    if (keyword == "PageSize") return "--paper";
    if (keyword == "Collate") return "--collate";
    if (keyword == "Duplex") return "--duplex";
    return "--feed";
}

} // namespace

Reason completeReason(const PaneReason& given, const ShownKeywords& shown, const PPDOffer& offer,
                      EquipmentProbe& equipment) {
    Reason reason;
    reason.source = sourceOf(given.source);
    reason.rule = given.rule;
    reason.ruleText = given.ruleText;
    reason.file = given.file;
    reason.line = given.line;
    // Two options travel together: ruledOut is the choice that is disabled, while option is the
    // state elsewhere that disables it.
    reason.ruledOut = given.option;
    reason.keyword = given.constrainingKeyword;
    reason.option = given.constrainingOption;
    reason.assumedDefault = given.assumed == "default";

    switch (reason.source) {
    case ReasonSource::Pane:
    case ReasonSource::OtherPane:
    case ReasonSource::Assumed: {
        auto where = shown.find(reason.keyword);
        // No pane shows the keyword, so the PPD's translation supplies the words. Pane and label
        // stay empty, which describeSource tests to pick its wording, and no control can be named
        // in a fix.
        if (where == shown.end()) {
            reason.optionText = offer.translationOf(reason.keyword, reason.option);
            break;
        }
        reason.pane = where->second.pane;
        reason.label = where->second.control.label;
        reason.optionText = shownAs(where->second.control, reason.option);
        reason.fix = chooseFix(given, where->second);
        break;
    }
    case ReasonSource::Dialog:
        reason.label = dialogOption(reason.keyword);
        reason.optionText = offer.translationOf(reason.keyword, reason.option);
        reason.fix = dialogFix(given, offer);
        break;
    case ReasonSource::Equipment:
        reason.label = "--installed";
        reason.optionText = offer.translationOf(reason.keyword, reason.option);
        // The probe is asked what equipment would free this one option, so it needs both the
        // constraining keyword and the option ruled out.
        if (!reason.keyword.empty() && !given.option.empty()) {
            reason.fix.equipment =
                equipment.liftingOptions(offer, reason.keyword, given.keyword, given.option);
            // The kind becomes Install only when there is equipment to name, since describeFix
            // would otherwise list nothing.
            if (!reason.fix.equipment.empty()) reason.fix.kind = Fix::Kind::Install;
        }
        break;
    case ReasonSource::Choices: {
        // Here the keyword is the disabled control's own, not a constraining one, because no rule
        // stands behind the reason.
        reason.keyword = given.keyword;
        auto where = shown.find(given.keyword);
        if (where != shown.end()) {
            reason.pane = where->second.pane;
            reason.label = where->second.control.label;
        }
        break;
    }
    }
    return reason;
}

} // namespace pane_harness
