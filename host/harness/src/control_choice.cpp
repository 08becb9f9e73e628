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
    [](const ControlView& c, const std::string& label) { return c.id == label; },
    [](const ControlView& c, const std::string& label) { return c.label == label; },
    [](const ControlView& c, const std::string& label) { return lower(c.label) == lower(label); },
};

SInt16 checkboxValue(const std::string& item, const std::string& what) {
    const std::string state = lower(item);
    if (state == "on" || state == "1") return 1;
    if (state == "off" || state == "0") return 0;
    throw HarnessError(Outcome::Refused,
                       what + ": " + quoted(item) + " is not a checkbox state (on, off)");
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
    if (size_t number = itemNumber(item); number >= 1 && number <= items.size()) return number;
    for (size_t i = 0; i < items.size(); ++i)
        if (lower(items[i].text) == lower(item)) return i + 1;
    return 0;
}

SInt16 popupValue(const ControlView& control, const std::string& item, const std::string& what) {
    const size_t chosen = popupItem(control.items, item);
    if (chosen == 0) {
        std::vector<std::string> texts;
        for (const MenuItemView& i : control.items)
            texts.push_back(i.text);
        throw HarnessError(Outcome::Refused,
                           what + ": no item " + quoted(item) + " (" + joined(texts) + ")");
    }
    const MenuItemView& found = control.items[chosen - 1];
    if (!found.enabled)
        throw HarnessError(Outcome::Refused,
                           what + ": the item " + quoted(found.text) + " is disabled");
    return static_cast<SInt16>(chosen);
}

} // namespace

const PlacedControl& findControl(const std::vector<PlacedControl>& controls,
                                 const std::string& label, const std::string& where) {
    std::vector<const PlacedControl*> matches;
    for (ControlMatch match : kControlMatches) {
        for (const PlacedControl& c : controls)
            if (match(c.view, label)) matches.push_back(&c);
        if (!matches.empty()) break;
    }
    if (matches.empty()) {
        std::vector<std::string> labels;
        for (const PlacedControl& c : controls)
            labels.push_back(c.view.label);
        throw HarnessError(Outcome::Refused, "set " + quoted(label) + ": " + where +
                                                 " has no such control (" + joined(labels) + ")");
    }
    if (matches.size() > 1) {
        std::vector<std::string> ids;
        for (const PlacedControl* c : matches)
            ids.push_back(c->view.id);
        throw HarnessError(Outcome::Refused,
                           "set " + quoted(label) + ": " + where +
                               " has several controls of that label; name one by id (" +
                               joined(ids) + ")");
    }
    return *matches.front();
}

SInt16 choiceValue(const ControlView& control, const std::string& item, const std::string& what) {
    return control.kind == ControlKind::Checkbox ? checkboxValue(item, what)
                                                 : popupValue(control, item, what);
}

} // namespace pane_harness
