// What the dialog's page is told: the dialog as it stands after each
// request, as JSON. The page draws everything from this and keeps nothing
// of its own.
#ifndef PDEHOST_SERVE_DIALOG_JSON_H
#define PDEHOST_SERVE_DIALOG_JSON_H

#include "dialog_options.h"
#include "dialog_sessions.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace pane_harness::serve {

// The current pane with every control, its items and the reasons of each
// disabled one; the panes of the dialog; the Printer Features; its own options, each with its
// choices; the summary; the warnings of saved choices changed; the
// presets; and the last Print, marked out of date once anything changed
// since. saveTo is where Print writes the settings, when anywhere; queue the
// queue Print may send a document to, when there is one.
nlohmann::json dialogState(const std::string& name, DialogSession& session,
                           const DialogOptions& options, const std::vector<std::string>& presets,
                           const std::optional<std::string>& saveTo,
                           const std::optional<std::string>& queue = std::nullopt);

// A saved choice changed, as the page lists it.
nlohmann::json changeJson(const SettingChange& change);

// One pane as the page draws it.
nlohmann::json paneJson(const PaneView& pane);

// The Printer Features as the page draws them: {"title", "groups": [{"name",
// "text", "controls": [each keyword's popup]}]}; null when there are none.
nlohmann::json featuresJson(const PaneView& features);

} // namespace pane_harness::serve

#endif
