// The dialog's views as JSON, one line each, for scripts.
#include "views.h"

#include <view_json/view_json.h>

namespace pane_harness::pdehost {
namespace {

using nlohmann::json;
using view_json::orNull;
using view_json::Reader;

// Builds one JSON object for each kind of answer the dialog gives and writes it as a single line
// without a final newline. The public functions put the object together, mostly from view_json's
// parts, and hand it to line. There, -1 means no indentation, non-ASCII text stays as UTF-8, and
// invalid bytes become U+FFFD instead of throwing.
std::string line(const json& view) {
    return view.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

std::string paneJson(const PaneView& pane, const std::vector<DialogSetting>& dialog) {
    json controls = json::array();
    for (const auto& control : pane.controls())
        controls.push_back(view_json::controlJson(control, Reader::Script));
    json view{{"pane", pane.title},
              {"bundle", pane.bundleId},
              {"width", pane.width},
              {"height", pane.height},
              {"dialog", view_json::dialogSettingsJson(dialog)},
              {"controls", std::move(controls)}};
    // The key is left out when the pane has no groups, so a script must test for it.
    if (!pane.groups.empty()) view["groups"] = view_json::groupsJson(pane);
    return line(view);
}

std::string summaryJson(const std::vector<PaneSummary>& panes) {
    return line(json{{"panes", view_json::summaryJson(panes)}});
}

std::string printJson(const PrintResult& printed, const std::vector<DialogSetting>& dialog,
                      const std::optional<std::string>& saved,
                      const std::optional<std::string>& preset,
                      const std::optional<std::string>& job) {
    // insert does not overwrite: a keyword found in both maps keeps its value from printed.ppd.
    std::map<std::string, std::string> choices = printed.ppd;
    choices.insert(printed.features.begin(), printed.features.end());
    return line(json{{"ppd", view_json::ppdChoicesJson(choices)},
                     {"dialog", view_json::dialogSettingsJson(dialog)},
                     {"lp", printed.lp},
                     {"saved", orNull(saved)},
                     {"preset", orNull(preset)},
                     {"job", orNull(job)}});
}

std::string whyJson(const WhyAnswer& answer) {
    // No item named gives null; an index past the control's items makes at throw
    // std::out_of_range.
    const json item =
        answer.item ? json(answer.control.items.at(*answer.item).text) : json(nullptr);
    return line(json{{"pane", answer.pane},
                     {"control", view_json::controlJson(answer.control, Reader::Script)},
                     {"item", item}});
}

std::string refusalJson(const HarnessError& refusal) {
    return line(view_json::refusalJson(refusal.what(), refusal.reasons()));
}

} // namespace pane_harness::pdehost
