// The dialog's views as JSON, one line each, for scripts.
#include "views.h"

#include <nlohmann/json.hpp>

namespace pane_harness::pdehost {

using nlohmann::json;

std::string paneJson(const PaneView& pane) {
    json controls = json::array();
    for (const auto& control : pane.controls()) {
        json entry{{"id", control.id},
                   {"kind", control.kind == ControlKind::Popup ? "popup" : "checkbox"},
                   {"label", control.label},
                   {"value", control.value},
                   {"enabled", control.enabled},
                   {"bounds",
                    {control.bounds.top, control.bounds.left, control.bounds.bottom,
                     control.bounds.right}}};
        if (control.kind == ControlKind::Popup) {
            json items = json::array();
            for (const auto& item : control.items)
                items.push_back({{"text", item.text}, {"enabled", item.enabled}});
            entry["items"] = std::move(items);
        }
        controls.push_back(std::move(entry));
    }
    json view{{"pane", pane.title},
              {"bundle", pane.bundleId},
              {"width", pane.width},
              {"height", pane.height},
              {"controls", std::move(controls)}};
    return view.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string summaryJson(const std::vector<PaneSummary>& panes) {
    json list = json::array();
    for (const auto& pane : panes) {
        json items = json::array();
        for (const auto& item : pane.items)
            items.push_back({{"title", item.title}, {"value", item.value}});
        list.push_back({{"pane", pane.title}, {"items", std::move(items)}});
    }
    return json{{"panes", std::move(list)}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string printJson(const PrintResult& printed, const std::optional<std::string>& saved) {
    json ppd = json::object();
    for (const auto& [keyword, option] : printed.ppd)
        ppd[keyword] = option;
    return json{{"ppd", std::move(ppd)}, {"saved", saved ? json(*saved) : json(nullptr)}}.dump(
        -1, ' ', false, json::error_handler_t::replace);
}

} // namespace pane_harness::pdehost
