// What the dialog shows, as JSON: the one writer of controls, their items
// and reasons, the summary and a Print's PPD choices, for pdehost's lines
// for scripts and for the page the server feeds. Each adds only what is
// its own around these.
#ifndef VIEW_JSON_VIEW_JSON_H
#define VIEW_JSON_VIEW_JSON_H

#include <pane_harness/print_dialog.h>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pane_harness::view_json {

// Who reads the JSON. A script is given the facts of a reason, and reasons
// only where something is disabled; the page is also given each reason in
// pdehost's words, an empty list where nothing is disabled, and where each
// control's label is drawn.
enum class Reader { Script, Page };

// null for an empty text, else the text.
nlohmann::json orNull(const std::string& text);
// null when unset, else the value.
template <typename T> nlohmann::json orNull(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// One reason: the rule, its file and line, the keyword and option it names,
// its source, pane and label, where its state comes from and what would
// lift it, in the words the terminal shows (null where it has none); for
// the page also its text.
nlohmann::json reasonJson(const Reason& reason, Reader reader);
// A refused choice: {"error": the message, "reasons": [every reason that blocks it]}.
nlohmann::json refusalJson(const std::string& error, const std::vector<Reason>& reasons);
// A list of reasons, in order.
nlohmann::json reasonsJson(const std::vector<Reason>& reasons, Reader reader);
// One control with its bounds and, for a popup, every item.
nlohmann::json controlJson(const ControlView& control, Reader reader);
// The groups of a grouped view (the Printer Features): [{"name", "text",
// "keywords": [the keyword of each of its lines, in order]}...].
nlohmann::json groupsJson(const PaneView& view);
// Every pane's summary: [{"pane": title, "items": [{"title", "value"}...]}...].
nlohmann::json summaryJson(const std::vector<PaneSummary>& panes);
// The dialog's own settings: {"paper": {"value", "keyword", "option",
// "source"}, "duplex": ..., "collate": ..., "feed": ...}, null for a
// keyword or option the PPD lacks; a feed only when the PPD has one.
nlohmann::json dialogSettingsJson(const std::vector<DialogSetting>& settings);
// The PPD choices of a Print as an object, keyword to option.
nlohmann::json ppdChoicesJson(const std::map<std::string, std::string>& ppd);

} // namespace pane_harness::view_json

#endif
