// The dialog's views as JSON, one line each, for scripts.
#include "views.h"

#include <nlohmann/json.hpp>

namespace pane_harness::pdehost {
namespace {

using nlohmann::json;

// Lets a script tell an absent text from a real one by null; the key itself stays in the object.
json orNull(const std::string& text) {
    return text.empty() ? json(nullptr) : json(text);
}

// The line number counts only together with a file: without one it is null, whatever number the
// reason carries. The source is given for every reason.
json reasonJson(const Reason& reason) {
    return json{{"rule", orNull(reason.ruleText)},
                {"file", orNull(reason.file)},
                {"line", reason.file.empty() ? json(nullptr) : json(reason.line)},
                {"keyword", orNull(reason.keyword)},
                {"option", orNull(reason.option)},
                {"source", sourceName(reason.source)},
                {"pane", orNull(reason.pane)},
                {"label", orNull(reason.label)}};
}

// Starting from array() makes an empty list come out as [] rather than null.
json reasonsJson(const std::vector<Reason>& reasons) {
    json list = json::array();
    for (const Reason& reason : reasons)
        list.push_back(reasonJson(reason));
    return list;
}

// Reasons appear only on a disabled control or item, and items only on a popup, so readers must
// test for these keys. An empty value stays "", unlike an empty keyword, which becomes null.
// Bounds are an array in the order top, left, bottom, right.
json controlJson(const ControlView& control) {
    json entry{
        {"id", control.id},
        {"kind", control.kind == ControlKind::Popup ? "popup" : "checkbox"},
        {"label", control.label},
        {"keyword", orNull(control.keyword)},
        {"value", control.value},
        {"enabled", control.enabled},
        {"bounds",
         {control.bounds.top, control.bounds.left, control.bounds.bottom, control.bounds.right}}};
    if (!control.enabled) entry["reasons"] = reasonsJson(control.reasons);
    if (control.kind == ControlKind::Popup) {
        json items = json::array();
        for (const auto& item : control.items) {
            json one{
                {"text", item.text}, {"option", orNull(item.option)}, {"enabled", item.enabled}};
            if (!item.enabled) one["reasons"] = reasonsJson(item.reasons);
            items.push_back(std::move(one));
        }
        entry["items"] = std::move(items);
    }
    return entry;
}

// Every view ends here. Line breaks inside strings are escaped, so the result is one line, without
// a final newline: the caller adds it. Invalid UTF-8 is replaced instead of throwing.
std::string line(const json& view) {
    return view.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

// This json type sorts its keys, so the line starts with "bundle", not with "pane" as written
// here.
std::string paneJson(const PaneView& pane) {
    json controls = json::array();
    for (const auto& control : pane.controls())
        controls.push_back(controlJson(control));
    return line(json{{"pane", pane.title},
                     {"bundle", pane.bundleId},
                     {"width", pane.width},
                     {"height", pane.height},
                     {"controls", std::move(controls)}});
}

std::string summaryJson(const std::vector<PaneSummary>& panes) {
    json list = json::array();
    for (const auto& pane : panes) {
        json items = json::array();
        for (const auto& item : pane.items)
            items.push_back({{"title", item.title}, {"value", item.value}});
        list.push_back({{"pane", pane.title}, {"items", std::move(items)}});
    }
    return line(json{{"panes", std::move(list)}});
}

std::string printJson(const PrintResult& printed, const std::optional<std::string>& saved,
                      const std::optional<std::string>& preset) {
    // An object from the start, so a job without PPD choices gives {} and not null. Should a
    // keyword come twice, the later option stays.
    json ppd = json::object();
    for (const auto& [keyword, option] : printed.ppd)
        ppd[keyword] = option;
    // Null means that nothing goes to that place, either because it was not asked for or because
    // the run had already failed.
    return line(json{{"ppd", std::move(ppd)},
                     {"lp", printed.lp},
                     {"saved", saved ? json(*saved) : json(nullptr)},
                     {"preset", preset ? json(*preset) : json(nullptr)}});
}

// The item is an index into the answer's own control; at() throws if it is out of range. Only its
// text is given here, since its state and reasons are already among the control's items.
std::string whyJson(const WhyAnswer& answer) {
    const json item =
        answer.item ? json(answer.control.items.at(*answer.item).text) : json(nullptr);
    return line(
        json{{"pane", answer.pane}, {"control", controlJson(answer.control)}, {"item", item}});
}

} // namespace pane_harness::pdehost
