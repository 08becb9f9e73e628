// What the dialog holds of its own: the installed equipment as the PPD
// names it, and the PPD choices of its print-settings ticket.
#include <pane_harness/print_dialog.h>

#include "cf_text.h"
#include "ppd_offer.h"

namespace pane_harness {

// Reads two things the dialog holds: the state of each installable unit, and the PPD choices in
// its print-settings ticket. A unit takes the option given in setup_.installed, else the PPD's
// default, and its chosen flag tells which. Both results are built anew on each call, and are
// empty when there is no PPD or no PPD dictionary.
std::vector<EquipmentUnit> PrintDialog::equipment() const {
    std::vector<EquipmentUnit> units;
    if (!ppd_) return units;
    for (const std::string& keyword : ppd_->installable()) {
        EquipmentUnit unit;
        unit.keyword = keyword;
        const auto given = setup_.installed.find(keyword);
        unit.chosen = given != setup_.installed.end();
        unit.option = unit.chosen ? given->second : ppd_->defaultOf(keyword);
        unit.translation = ppd_->translationOf(keyword, unit.option);
        units.push_back(std::move(unit));
    }
    return units;
}

std::map<std::string, std::string> PrintDialog::ppdDictionary() const {
    std::map<std::string, std::string> entries;
    CFMutableDictionaryRef dict = nullptr;
    if (PMTicketGetPPDDict(printSettings_, 0, 0, &dict) != noErr || dict == nullptr) return entries;
    CFIndex count = CFDictionaryGetCount(dict);
    std::vector<const void*> keys(static_cast<size_t>(count));
    std::vector<const void*> values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    for (size_t i = 0; i < keys.size(); ++i) {
        // The casts below hold only for strings, so an entry whose key or value is of another type
        // is left out.
        if (CFGetTypeID(keys[i]) != CFStringGetTypeID() ||
            CFGetTypeID(values[i]) != CFStringGetTypeID())
            continue;
        entries[toString(static_cast<CFStringRef>(keys[i]))] =
            toString(static_cast<CFStringRef>(values[i]));
    }
    return entries;
}

} // namespace pane_harness
