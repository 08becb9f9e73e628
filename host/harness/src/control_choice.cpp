// Reading a choice against the pane's controls.
#include "control_choice.h"

#include "wording.h"

#include <algorithm>

namespace pane_harness {
namespace {

// Matches tried in order, each over every control: the first that finds
// anything decides, so an id or an exact label is never ambiguous with a
// label that differs only in case.
using ControlMatch = bool (*)(const ControlView& control, const std::string& label);

constexpr ControlMatch kControlMatches[] = {
    [](const ControlView& c, const std::string& label) { return lowered(c.id) == lowered(label); },
    [](const ControlView& c, const std::string& label) { return c.label == label; },
    [](const ControlView& c, const std::string& label) {
        return !c.keyword.empty() && c.keyword == label;
    },
    [](const ControlView& c, const std::string& label) {
        return lowered(c.label) == lowered(label);
    },
    [](const ControlView& c, const std::string& label) {
        return !c.keyword.empty() && lowered(c.keyword) == lowered(label);
    },
};

// "Off, 2 Holes; Punch offers None, 2Hole": what a person can type for
// each option, the texts first.
std::string offered(const ControlView& control) {
    std::vector<std::string> texts;
    if (control.kind == ControlKind::Checkbox) {
        // The states in the language in force first, where they are not
        // the English ones.
        const std::string on = hostWords("checkbox.on"), off = hostWords("checkbox.off");
        if (lowered(on) != "on" || lowered(off) != "off") texts = {on, off};
        for (const char* state : {"on", "off", "true", "false", "yes", "no", "1", "0"})
            texts.push_back(state);
    } else {
        for (const MenuItemView& item : control.items)
            texts.push_back(item.text);
    }
    std::string text = joined(texts);
    if (!control.options.empty())
        text += "; " + (control.keyword.empty()
                            ? hostWords("choice.it-offers", {{"options", joined(control.options)}})
                            : hostWords("choice.offers", {{"keyword", control.keyword},
                                                          {"options", joined(control.options)}}));
    return text;
}

SInt16 checkboxValue(const ControlView& control, const std::string& item, const std::string& what) {
    const std::string state = lowered(item);
    if (state == "on" || state == "true" || state == "yes" || state == "1") return 1;
    if (state == "off" || state == "false" || state == "no" || state == "0") return 0;
    // The states as the dialog writes them in the language in force, so
    // that a fix it gives can be typed back.
    if (state == lowered(hostWords("checkbox.on"))) return 1;
    if (state == lowered(hostWords("checkbox.off"))) return 0;
    for (size_t k = 0; k < control.options.size() && k < 2; ++k)
        if (lowered(control.options[k]) == state) return static_cast<SInt16>(k);
    throw HarnessError(
        Outcome::Refused,
        hostWords("choice.not-a-state",
                  {{"what", what}, {"item", quoted(item)}, {"offered", offered(control)}}));
}

// An item number as a person types it: a few digits, and nothing else, so
// that "2 Holes" is a text and no number is too long to read.
size_t itemNumber(const std::string& item) {
    if (item.empty() || item.size() >= 6 ||
        !std::all_of(item.begin(), item.end(), [](unsigned char c) { return std::isdigit(c); }))
        return 0;
    return std::stoul(item);
}

// The 1-based item that the text names; 0 when none does.
size_t popupItem(const std::vector<MenuItemView>& items, const std::string& item) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].text == item) return i + 1;
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].option.empty() && items[i].option == item) return i + 1;
    if (size_t number = itemNumber(item); number >= 1 && number <= items.size()) return number;
    for (size_t i = 0; i < items.size(); ++i)
        if (lowered(items[i].text) == lowered(item)) return i + 1;
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].option.empty() && lowered(items[i].option) == lowered(item)) return i + 1;
    return 0;
}

} // namespace

std::vector<const PlacedControl*> matchControls(const std::vector<PlacedControl>& controls,
                                                const std::string& label) {
    std::vector<const PlacedControl*> matches;
    for (ControlMatch match : kControlMatches) {
        for (const PlacedControl& c : controls)
            if (match(c.view, label)) matches.push_back(&c);
        if (!matches.empty()) break;
    }
    return matches;
}

const PlacedControl& findControl(const std::vector<PlacedControl>& controls,
                                 const std::string& label, const std::string& where) {
    std::vector<const PlacedControl*> matches = matchControls(controls, label);
    if (matches.empty()) {
        std::vector<std::string> labels;
        for (const PlacedControl& c : controls)
            labels.push_back(c.view.label);
        throw HarnessError(
            Outcome::Refused,
            hostWords("choice.no-control",
                      {{"label", quoted(label)}, {"where", where}, {"labels", joined(labels)}}));
    }
    if (matches.size() > 1) {
        std::vector<std::string> ids;
        for (const PlacedControl* c : matches)
            ids.push_back(c->view.id);
        throw HarnessError(
            Outcome::Refused,
            hostWords("choice.several-controls",
                      {{"label", quoted(label)}, {"where", where}, {"ids", joined(ids)}}));
    }
    return *matches.front();
}

SInt16 choiceValue(const ControlView& control, const std::string& item, const std::string& what) {
    if (control.kind == ControlKind::Checkbox) return checkboxValue(control, item, what);
    const size_t chosen = popupItem(control.items, item);
    if (chosen == 0)
        throw HarnessError(
            Outcome::Refused,
            hostWords("choice.no-item",
                      {{"what", what}, {"item", quoted(item)}, {"offered", offered(control)}}));
    return static_cast<SInt16>(chosen);
}

} // namespace pane_harness
