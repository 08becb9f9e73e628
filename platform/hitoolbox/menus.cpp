// Menus: the item texts and enable flags of a popup button's menu.
#include "toolbox_objects.h"

#include <cstddef>
#include <memory>

using px::toolbox::isLiveMenu;
using px::toolbox::registry;

namespace px::toolbox {

// The menu is registered before the unique_ptr lets go, so a failed insertion throws without
// leaking it. The caller then owns the menu and ends it with destroyMenu.
MenuRef newMenu(SInt16 menuID) {
    auto menu = std::make_unique<OpaqueMenuRef>();
    menu->menuID = menuID;
    registry().menus.insert(menu.get());
    return menu.release();
}

// Gives back the reference that each item took on its text when it was appended.
void destroyMenu(MenuRef menu) {
    for (auto& item : menu->items)
        CFRelease(item.text);
    registry().menus.erase(menu);
    delete menu;
}

} // namespace px::toolbox

namespace {

// A control value is 16 bits; a popup cannot show more items than it can name.
constexpr size_t kMaxMenuItems = 32767;

// Items count from 1, so item 1 is items[0] and item 0 gives null. The pointer is good only until
// the item list next changes.
OpaqueMenuRef::Item* itemAt(MenuRef menu, MenuItemIndex item) {
    if (!isLiveMenu(menu) || item < 1 || item > menu->items.size()) return nullptr;
    return &menu->items[item - 1];
}

} // namespace

extern "C" {

UInt16 CountMenuItems(MenuRef menu) {
    return isLiveMenu(menu) ? static_cast<UInt16>(menu->items.size()) : 0;
}

// Leaves the range of the popup's control alone; whoever shortens a menu must also set the new
// maximum.
OSStatus DeleteMenuItems(MenuRef menu, MenuItemIndex firstItem, ItemCount count) {
    if (!isLiveMenu(menu)) return paramErr;
    if (count == 0) return noErr;
    if (firstItem < 1 || firstItem > menu->items.size()) return paramErr;
    size_t first = firstItem - 1;
    // A count that runs past the end is cut to it. With five items, firstItem 4 and count 10 give
    // first 3 and last 5, so two items go.
    size_t last = first + count < menu->items.size() ? first + count : menu->items.size();
    // The items hold plain references that erasing would not release, so the texts are released
    // first.
    for (size_t i = first; i < last; ++i)
        CFRelease(menu->items[i].text);
    menu->items.erase(menu->items.begin() + static_cast<std::ptrdiff_t>(first),
                      menu->items.begin() + static_cast<std::ptrdiff_t>(last));
    return noErr;
}

OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text,
                                        MenuItemAttributes attributes, MenuCommand commandID,
                                        MenuItemIndex* newItem) try {
    if (newItem) *newItem = 0;
    if (!isLiveMenu(menu) || !text || CFGetTypeID(text) != CFStringGetTypeID()) return paramErr;
    // This limit also lets CountMenuItems and the loader narrow an item count to 16 bits without
    // loss.
    if (menu->items.size() >= kMaxMenuItems) return memFullErr;
    // Retained only once the item has its place.
    menu->items.push_back({text, true, commandID, attributes});
    CFRetain(text);
    if (newItem) *newItem = static_cast<MenuItemIndex>(menu->items.size());
    return noErr;
} catch (...) {
    return memFullErr;
}

// The caller receives a reference of its own and must release it; deleting the item later does not
// affect it.
OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item, CFStringRef* text) {
    if (!text) return paramErr;
    *text = nullptr;
    auto* entry = itemAt(menu, item);
    if (!entry) return paramErr;
    *text = static_cast<CFStringRef>(CFRetain(entry->text));
    return noErr;
}

void EnableAllMenuItems(MenuRef menu) {
    if (!isLiveMenu(menu)) return;
    for (auto& item : menu->items)
        item.enabled = true;
}

void EnableMenuItem(MenuRef menu, MenuItemIndex item) {
    if (auto* entry = itemAt(menu, item)) entry->enabled = true;
}

void DisableMenuItem(MenuRef menu, MenuItemIndex item) {
    if (auto* entry = itemAt(menu, item)) entry->enabled = false;
}

// A missing item counts as disabled. PXSimulateControlHit relies on this to refuse a popup value
// that names no item.
Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item) {
    auto* entry = itemAt(menu, item);
    return entry && entry->enabled;
}

} // extern "C"
