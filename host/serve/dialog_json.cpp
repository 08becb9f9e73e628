// The dialog as its page sees it.
#include "dialog_json.h"

namespace pane_harness::serve {
namespace {

using nlohmann::json;

// Builds the JSON that describes a dialog. dialogState gathers the whole answer from the session
// and its PrintDialog, and paneJson builds the pane on show by way of controlJson, which adds the
// reasons for whatever is disabled. Absent values are sent as null and empty lists as empty
// arrays, so the page can tell "nothing" from an empty string. Wording of reasons is left to the
// describe functions, which keeps the page and pdehost in agreement.
json orNull(const std::string& text) {
    return text.empty() ? json(nullptr) : json(text);
}

// The order is top, left, bottom, right, not x, y, width, height; the page must read it by
// position.
json rectJson(const Rect& r) {
    return json::array({r.top, r.left, r.bottom, r.right});
}

// A reason in the words pdehost uses, with the facts behind them.
json reasonJson(const Reason& reason) {
    // A line number means something only beside its file, so it is null when the file is empty.
    // text and source are plain strings because their functions return words in every case.
    return json{{"text", describeReason(reason)},
                {"from", orNull(describeSource(reason))},
                {"fix", orNull(describeFix(reason.fix))},
                {"source", sourceName(reason.source)},
                {"rule", orNull(reason.ruleText)},
                {"file", orNull(reason.file)},
                {"line", reason.file.empty() ? json(nullptr) : json(reason.line)},
                {"keyword", orNull(reason.keyword)},
                {"option", orNull(reason.option)},
                {"pane", orNull(reason.pane)},
                {"label", orNull(reason.label)}};
}

json reasonsJson(const std::vector<Reason>& reasons) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    json list = json::array();
    for (const Reason& reason : reasons)
        list.push_back(reasonJson(reason));
    return list;
}

// A kind other than Popup is reported as a checkbox, so a new ControlKind needs a case here.
json controlJson(const ControlView& control) {
    json entry{
        {"id", control.id},
        {"kind", control.kind == ControlKind::Popup ? "popup" : "checkbox"},
        {"label", control.label},
        {"keyword", orNull(control.keyword)},
        {"value", control.value},
        {"enabled", control.enabled},
        {"bounds", rectJson(control.bounds)},
        {"labelBounds", control.labelBounds ? rectJson(*control.labelBounds) : json(nullptr)},
        {"reasons", reasonsJson(control.reasons)}};
    // Only popups get an "items" key. For a checkbox the key is absent, not null, and its state is
    // in value alone.
    if (control.kind == ControlKind::Popup) {
        json items = json::array();
        for (const MenuItemView& item : control.items)
            items.push_back({{"text", item.text},
                             {"option", orNull(item.option)},
                             {"enabled", item.enabled},
                             {"reasons", reasonsJson(item.reasons)}});
        entry["items"] = std::move(items);
    }
    return entry;
}

// An optional setting that was not given becomes null, which keeps it apart from a given false or
// zero.
json dialogSettingsJson(const PrintDialog& dialog) {
    const DialogSetup& setup = dialog.dialogSetup();
    static const char* const kDuplex[] = {"none", "long-edge", "short-edge"};
    json duplex = nullptr;
    // The setting counts from 1 and the table from 0, so 2 gives kDuplex[1], "long-edge". The
    // range check guards the index; an unset or out-of-range value leaves duplex null.
    if (setup.duplex && *setup.duplex >= 1 && *setup.duplex <= 3)
        duplex = kDuplex[*setup.duplex - 1];
    json installed = json::array();
    // Units are listed whether chosen or not, with the chosen flag telling them apart.
    for (const EquipmentUnit& unit : dialog.equipment())
        installed.push_back({{"keyword", unit.keyword},
                             {"option", unit.option},
                             {"text", unit.translation},
                             {"chosen", unit.chosen}});
    return json{{"paper", setup.paper ? json(*setup.paper) : json(nullptr)},
                {"scaleToPaper", setup.scaleToPaper ? json(*setup.scaleToPaper) : json(nullptr)},
                {"duplex", duplex},
                {"collate", setup.collate ? json(*setup.collate) : json(nullptr)},
                {"feed", setup.feed ? json(*setup.feed) : json(nullptr)},
                {"installed", std::move(installed)}};
}

// Null until the session has printed. saved stays null when that Print wrote no file, and the
// settings text held in printedSettings is not sent.
json printedJson(const DialogSession& session) {
    if (!session.printed) return nullptr;
    // An explicit object, so that a Print with no PPD choices gives {} and not null.
    json ppd = json::object();
    for (const auto& [keyword, option] : session.printed->ppd)
        ppd[keyword] = option;
    return json{{"ppd", std::move(ppd)},
                {"lp", session.printed->lp},
                {"saved", session.savedTo ? json(*session.savedTo) : json(nullptr)}};
}

} // namespace

// Sends the controls once, in a flat list, and the layout apart from them as rows of ids. Lines
// holding controls 1, 2 and then 3 give three entries in controls and [[1,2],[3]] in lines, so ids
// must be unique within the pane for the page to match them up.
json paneJson(const PaneView& pane) {
    json controls = json::array();
    json lines = json::array();
    for (const auto& line : pane.lines) {
        json ids = json::array();
        for (const ControlView& control : line) {
            controls.push_back(controlJson(control));
            ids.push_back(control.id);
        }
        lines.push_back(std::move(ids));
    }
    return json{
        {"title", pane.title},   {"bundle", pane.bundleId},         {"width", pane.width},
        {"height", pane.height}, {"controls", std::move(controls)}, {"lines", std::move(lines)}};
}

json dialogState(const std::string& name, DialogSession& session,
                 const std::vector<std::string>& presets,
                 const std::optional<std::string>& saveTo) {
    // The session must hold a dialog: the pointer is followed without a test.
    PrintDialog& dialog = *session.dialog;
    json panes = json::array();
    for (const PaneInfo& info : dialog.panes())
        panes.push_back({{"name", info.name}, {"title", info.title}, {"usable", info.initialized}});
    // A negative index means that no pane is current. Both "current" and "pane" are then null, and
    // show() is not called.
    const int current = dialog.currentPane();
    json summary = json::array();
    // The summary covers the panes the dialog reports, not just the current one, and keeps its
    // order.
    for (const PaneSummary& pane : dialog.summary()) {
        json items = json::array();
        for (const SummaryItem& item : pane.items)
            items.push_back({{"title", item.title}, {"value", item.value}});
        summary.push_back({{"pane", pane.title}, {"items", std::move(items)}});
    }
    json changes = json::array();
    // Each change carries the old and new option with the cause, so the page can word the warning
    // without asking again.
    for (const SettingChange& change : dialog.changes())
        changes.push_back({{"pane", change.pane},
                           {"keyword", change.keyword},
                           {"from", change.from},
                           {"to", change.to},
                           {"why", change.why}});
    return json{{"dialog", name},
                {"panes", std::move(panes)},
                {"current", current >= 0
                                ? json(dialog.panes().at(static_cast<size_t>(current)).name)
                                : json(nullptr)},
                {"pane", current >= 0 ? paneJson(dialog.show()) : json(nullptr)},
                {"settings", dialogSettingsJson(dialog)},
                {"summary", std::move(summary)},
                {"changes", std::move(changes)},
                {"failures", dialog.failures()},
                {"presets", presets},
                {"preset", session.preset ? json(*session.preset) : json(nullptr)},
                {"saveTo", saveTo ? json(*saveTo) : json(nullptr)},
                {"printed", printedJson(session)}};
}

} // namespace pane_harness::serve
