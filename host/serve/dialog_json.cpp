// The dialog as its page sees it.
#include "dialog_json.h"

#include <view_json/view_json.h>

namespace pane_harness::serve {
namespace {

using nlohmann::json;
using view_json::orNull;
using view_json::Reader;

// Null until the session holds a Print. After that, "current" compares the revision stored with
// the Print to the session's present one: printed at 4 with the session now at 5 gives false,
// while the rest of the record still describes the old Print.
json printedJson(const DialogSession& session) {
    if (!session.printed) return nullptr;
    return json{{"ppd", view_json::ppdChoicesJson(session.printed->ppd)},
                {"lp", session.printed->lp},
                {"saved", orNull(session.savedTo)},
                {"current", session.printedAt == session.revision},
                {"job", orNull(session.job)}};
}

} // namespace

// Controls go into one flat array and the layout into "lines", which names them by id only. A pane
// with a line of two controls and a line of one gives three controls and lines such as [[a, b],
// [c]], so ids must match between the two.
json paneJson(const PaneView& pane) {
    json controls = json::array();
    json lines = json::array();
    for (const auto& line : pane.lines) {
        json ids = json::array();
        for (const ControlView& control : line) {
            controls.push_back(view_json::controlJson(control, Reader::Page));
            ids.push_back(control.id);
        }
        lines.push_back(std::move(ids));
    }
    return json{
        {"title", pane.title},   {"bundle", pane.bundleId},         {"width", pane.width},
        {"height", pane.height}, {"controls", std::move(controls)}, {"lines", std::move(lines)}};
}

// A group holds no controls itself, only a range of indexes into features.lines.
json featuresJson(const PaneView& features) {
    if (features.lines.empty()) return nullptr;
    json groups = json::array();
    for (const ViewGroup& group : features.groups) {
        json controls = json::array();
        for (size_t i = group.first; i < group.first + group.count && i < features.lines.size();
             ++i)
            for (const ControlView& control : features.lines[i])
                controls.push_back(view_json::controlJson(control, Reader::Page));
        groups.push_back(
            {{"name", group.name}, {"text", group.text}, {"controls", std::move(controls)}});
    }
    return json{{"title", features.title}, {"groups", std::move(groups)}};
}

json changeJson(const SettingChange& change) {
    return json{{"pane", change.pane},
                {"keyword", change.keyword},
                {"from", change.from},
                {"to", change.to},
                {"why", change.why},
                {"reason", change.reason ? view_json::reasonJson(*change.reason, Reader::Page)
                                         : json(nullptr)}};
}

// The session must already own a dialog, since it is dereferenced without a check.
json dialogState(const std::string& name, DialogSession& session, const DialogOptions& options,
                 const std::vector<std::string>& presets, const std::optional<std::string>& saveTo,
                 const std::optional<std::string>& queue) {
    PrintDialog& dialog = *session.dialog;
    json panes = json::array();
    for (const PaneInfo& info : dialog.panes())
        panes.push_back({{"name", info.name}, {"title", info.title}, {"usable", info.initialized}});
    // A negative index means no pane is current; "current" and "pane" are then null and show() is
    // not called.
    const int current = dialog.currentPane();
    json changes = json::array();
    for (const SettingChange& change : session.earlierChanges)
        changes.push_back(changeJson(change));
    // Changes kept from earlier come first, and the dialog's own follow only if they are not among
    // those, so the same change is not listed from both sources.
    for (const SettingChange& change : dialog.changes())
        if (!alreadyTold(session.earlierChanges, change)) changes.push_back(changeJson(change));
    return json{{"dialog", name},
                {"panes", std::move(panes)},
                {"current", current >= 0
                                ? json(dialog.panes().at(static_cast<size_t>(current)).name)
                                : json(nullptr)},
                {"pane", current >= 0 ? paneJson(dialog.show()) : json(nullptr)},
                {"features", featuresJson(dialog.featuresView())},
                {"scaleToPaper", orNull(dialog.dialogSetup().scaleToPaper)},
                {"options", options.json(session)},
                {"summary", view_json::summaryJson(dialog.summary())},
                {"changes", std::move(changes)},
                {"failures", dialog.failures()},
                {"presets", presets},
                {"preset", orNull(session.preset)},
                {"saveTo", orNull(saveTo)},
                {"queue", orNull(queue)},
                {"printed", printedJson(session)}};
}

} // namespace pane_harness::serve
