// The dialog's views as JSON, for scripts and for the page.
#include <view_json/view_json.h>

namespace pane_harness::view_json {

using nlohmann::json;

json orNull(const std::string& text) {
    // Both branches are made json because a conditional needs one common type.
    return text.empty() ? json(nullptr) : json(text);
}

namespace {

json rectJson(const Rect& r) {
    // The order is top, left, bottom, right: edges, not a width and height. Readers tell them
    // apart by position alone.
    return json::array({r.top, r.left, r.bottom, r.right});
}

// Where a control or an item shows its reasons: a script is told them only
// when it is disabled.
void addReasons(json& entry, bool enabled, const std::vector<Reason>& reasons, Reader reader) {
    // For a script the key is absent on an enabled entry, rather than null or an empty list.
    if (reader == Reader::Page || !enabled) entry["reasons"] = reasonsJson(reasons, reader);
}

} // namespace

json refusalJson(const std::string& error, const std::vector<Reason>& reasons) {
    // Reasons go out in the script's form, so they carry no "text", whoever asked for the choice.
    return json{{"error", error}, {"reasons", reasonsJson(reasons, Reader::Script)}};
}

json reasonJson(const Reason& reason, Reader reader) {
    // The "from" and "fix" sentences are worded here, in the language in force, while "source"
    // keeps its fixed name. The line is null without a file, since a number alone would point
    // nowhere.
    json entry{{"rule", orNull(reason.ruleText)},
               {"file", orNull(reason.file)},
               {"line", reason.file.empty() ? json(nullptr) : json(reason.line)},
               {"keyword", orNull(reason.keyword)},
               {"option", orNull(reason.option)},
               {"source", sourceName(reason.source)},
               {"pane", orNull(reason.pane)},
               {"label", orNull(reason.label)},
               {"from", orNull(describeSource(reason))},
               {"fix", orNull(describeFix(reason.fix))}};
    if (reader == Reader::Page) entry["text"] = describeReason(reason);
    return entry;
}

json reasonsJson(const std::vector<Reason>& reasons, Reader reader) {
    // Starting from an array makes an empty list come out as [] and not as null.
    json list = json::array();
    for (const Reason& reason : reasons)
        list.push_back(reasonJson(reason, reader));
    return list;
}

json controlJson(const ControlView& control, Reader reader) {
    // Any kind but Popup is written as a checkbox, so a further kind of control needs its own name
    // here.
    json entry{{"id", control.id},
               {"kind", control.kind == ControlKind::Popup ? "popup" : "checkbox"},
               {"label", control.label},
               {"keyword", orNull(control.keyword)},
               {"value", control.value},
               {"enabled", control.enabled},
               {"bounds", rectJson(control.bounds)}};
    // The page finds this key on every control, null when no label bounds are set; a script never
    // gets it.
    if (reader == Reader::Page)
        entry["labelBounds"] = control.labelBounds ? rectJson(*control.labelBounds) : json(nullptr);
    addReasons(entry, control.enabled, control.reasons, reader);
    // A checkbox has no "items" key at all, while a popup without items has an empty list.
    if (control.kind == ControlKind::Popup) {
        json items = json::array();
        for (const MenuItemView& item : control.items) {
            json one{
                {"text", item.text}, {"option", orNull(item.option)}, {"enabled", item.enabled}};
            // An item can be disabled within an enabled control, so its own state decides, not the
            // control's.
            addReasons(one, item.enabled, item.reasons, reader);
            items.push_back(std::move(one));
        }
        entry["items"] = std::move(items);
    }
    return entry;
}

json groupsJson(const PaneView& view) {
    json groups = json::array();
    for (const ViewGroup& group : view.groups) {
        json keywords = json::array();
        for (size_t i = group.first; i < group.first + group.count && i < view.lines.size(); ++i)
            for (const ControlView& control : view.lines[i])
                keywords.push_back(control.keyword);
        groups.push_back(
            {{"name", group.name}, {"text", group.text}, {"keywords", std::move(keywords)}});
    }
    return groups;
}

json summaryJson(const std::vector<PaneSummary>& panes) {
    json list = json::array();
    for (const PaneSummary& pane : panes) {
        json items = json::array();
        for (const SummaryItem& item : pane.items)
            items.push_back({{"title", item.title}, {"value", item.value}});
        // The pairs in braces become an object with two keys, and the list of items is moved since
        // it is not used again.
        list.push_back({{"pane", pane.title}, {"items", std::move(items)}});
    }
    return list;
}

json dialogSettingsJson(const std::vector<DialogSetting>& settings) {
    // Settings are keyed by name, so a repeated name would keep only its last entry. The JSON
    // object sorts its keys, so the order of the settings passed in is not kept.
    json block = json::object();
    for (const DialogSetting& setting : settings)
        block[setting.name] = {{"value", setting.value},
                               {"keyword", orNull(setting.keyword)},
                               {"option", orNull(setting.option)},
                               {"source", settingSourceName(setting.source)}};
    return block;
}

json ppdChoicesJson(const std::map<std::string, std::string>& ppd) {
    // Made an object at the start so that a Print without PPD choices gives {} and not null.
    json choices = json::object();
    for (const auto& [keyword, option] : ppd)
        choices[keyword] = option;
    return choices;
}

} // namespace pane_harness::view_json
