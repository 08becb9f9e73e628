// Reading a pane's controls off its user pane, as a person reads the pane.
#include "pane_view.h"

#include "cf_text.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace pane_harness {
namespace {

// Takes the four bytes from the highest down, so 0x50414745 reads "PAGE". One byte outside
// printable ASCII turns the whole code into eight hex digits instead: 1 reads "00000001".
std::string signatureText(OSType signature) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((signature >> shift) & 0xFF);
        // Where char is signed, bytes from 0x80 up are negative and the first test catches them;
        // where it is unsigned, the second one does.
        if (c < 0x20 || c > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%08X", signature);
            return hex;
        }
        text += c;
    }
    return text;
}

std::string controlIdText(ControlRef control) {
    // Starts at zero so that an ID that is not filled in still gives a fixed text, "00000000:0".
    ControlID id{0, 0};
    GetControlID(control, &id);
    return signatureText(id.signature) + ":" + std::to_string(id.id);
}

// The copied title belongs to the caller: the holder releases it on return, after its text has
// been copied out. A title that cannot be read gives "".
std::string titleOf(ControlRef control) {
    CFStringRef title = nullptr;
    if (CopyControlTitleAsCFString(control, &title) != noErr) return {};
    px::CFHolder<CFStringRef> owned(title);
    return toString(title);
}

// Labels carry a ":" for display; people name them without it.
std::string bareLabel(std::string text) {
    // Takes off any mix of trailing spaces and colons, so "Paper Size : " becomes "Paper Size". A
    // text of nothing else ends empty, and readPaneControls then falls back on the control's ID.
    while (!text.empty() && (text.back() == ' ' || text.back() == ':'))
        text.pop_back();
    return text;
}

// Walks the tree depth first, each control ahead of its own children. A parent whose children
// cannot be counted adds none; a child that cannot be fetched is passed over with its subtree.
void collect(ControlRef parent, std::vector<ControlRef>& out) {
    UInt16 count = 0;
    if (CountSubControls(parent, &count) != noErr) return;
    // Subcontrols are numbered from 1.
    for (UInt16 i = 1; i <= count; ++i) {
        ControlRef sub = nullptr;
        if (GetIndexedSubControl(parent, i, &sub) != noErr || sub == nullptr) continue;
        out.push_back(sub);
        collect(sub, out);
    }
}

// Edges that merely touch do not overlap: 10 to 20 and 20 to 30 are two lines.
bool overlapsVertically(const Rect& a, const Rect& b) {
    return a.top < b.bottom && b.top < a.bottom;
}

// A popup's label is the static text on its line that ends nearest to its
// left edge; failing that, any static text on its line.
const std::pair<ControlRef, Rect>* labelFor(const Rect& popup,
                                            const std::vector<std::pair<ControlRef, Rect>>& texts) {
    // Points into `texts`, so the result holds only while that vector is left unchanged.
    const std::pair<ControlRef, Rect>* best = nullptr;
    for (const auto& text : texts) {
        if (!overlapsVertically(popup, text.second) || text.second.left >= popup.left) continue;
        // The comparison is strict, so of two texts ending at the same place the first found
        // stays.
        if (best == nullptr || text.second.right > best->second.right) best = &text;
    }
    if (best != nullptr) return best;
    for (const auto& text : texts)
        if (overlapsVertically(popup, text.second)) return &text;
    return nullptr;
}

void readMenu(ControlRef control, ControlView& view) {
    MenuRef menu = GetControlPopupMenuHandle(control);
    if (menu == nullptr) return;
    UInt16 count = CountMenuItems(menu);
    // One entry per menu item, in menu order: item n is items[n - 1]. chosenText and choose count
    // on this, so no item may be left out here.
    for (UInt16 item = 1; item <= count; ++item) {
        CFStringRef text = nullptr;
        CopyMenuItemTextAsCFString(menu, item, &text);
        px::CFHolder<CFStringRef> owned(text);
        MenuItemView entry;
        entry.text = toString(text);
        entry.enabled = IsMenuItemEnabled(menu, item) != 0;
        view.items.push_back(std::move(entry));
    }
}

} // namespace

std::vector<std::vector<PlacedControl>> readPaneControls(ControlRef userPane) {
    std::vector<ControlRef> all;
    collect(userPane, all);
    // Labels are matched in a second pass, as a static text may come after its popup in the tree.
    std::vector<std::pair<ControlRef, Rect>> texts;
    std::vector<PlacedControl> placed;
    for (ControlRef control : all) {
        Rect bounds{};
        GetControlBounds(control, &bounds);
        PXControlKind kind = PXGetControlKind(control);
        if (kind == kPXControlKindStaticText) {
            texts.emplace_back(control, bounds);
        } else if (kind == kPXControlKindPopupButton || kind == kPXControlKindCheckBox) {
            PlacedControl entry;
            entry.control = control;
            entry.view.id = controlIdText(control);
            entry.view.kind =
                kind == kPXControlKindPopupButton ? ControlKind::Popup : ControlKind::Checkbox;
            entry.view.value = GetControlValue(control);
            entry.view.enabled = IsControlEnabled(control) != 0;
            entry.view.bounds = bounds;
            placed.push_back(std::move(entry));
        }
    }
    for (PlacedControl& entry : placed) {
        if (entry.view.kind == ControlKind::Checkbox) {
            entry.view.label = bareLabel(titleOf(entry.control));
            entry.view.labelBounds = entry.view.bounds;
        } else {
            if (auto label = labelFor(entry.view.bounds, texts)) {
                entry.view.label = bareLabel(titleOf(label->first));
                entry.view.labelBounds = label->second;
            }
            readMenu(entry.control, entry.view);
        }
        // A control always ends with a label, so it can be listed and named even where the pane
        // gives it no text.
        if (entry.view.label.empty()) entry.view.label = entry.view.id;
    }

    // Ordering by top first lets the next loop build rows in one pass.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const PlacedControl& a, const PlacedControl& b) {
                         if (a.view.bounds.top != b.view.bounds.top)
                             return a.view.bounds.top < b.view.bounds.top;
                         return a.view.bounds.left < b.view.bounds.left;
                     });
    // Controls of one row sit at slightly different tops (a checkbox lies
    // two pixels below a popup): a row is whatever overlaps its first control.
    std::vector<std::vector<PlacedControl>> lines;
    SInt16 lineBottom = 0;
    // With a first control from 100 to 120, one at 102 joins its row and one at 120 opens the
    // next. Only the first control sets the limit; a taller one later in the row does not stretch
    // it.
    for (PlacedControl& entry : placed) {
        if (lines.empty() || entry.view.bounds.top >= lineBottom) {
            lines.emplace_back();
            lineBottom = entry.view.bounds.bottom;
        }
        // Each entry, with its menu's items, is moved into its line, not copied.
        lines.back().push_back(std::move(entry));
    }
    for (auto& line : lines)
        std::stable_sort(line.begin(), line.end(),
                         [](const PlacedControl& a, const PlacedControl& b) {
                             // Within a row the small differences in top no longer count: a popup
                             // at top 100 on the right had sorted ahead of a checkbox at 102 on
                             // the left.
                             return a.view.bounds.left < b.view.bounds.left;
                         });
    return lines;
}

} // namespace pane_harness
