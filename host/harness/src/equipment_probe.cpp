// Asking the PPD library what other equipment would allow.
#include "equipment_probe.h"

#include "cf_text.h"
#include "ppd_offer.h"
#include "session_ppd.h"

#include <platform/ppd_library.h>

#include <algorithm>

namespace pane_harness {

// Finds out what a change of equipment would make possible by putting the question to the PPD
// library. liftingOptions swaps one unit's option at a time, and available looks the result up in
// the set that availableWith builds for that equipment. Sets and answers are both kept, so the PPD
// is opened once for each combination. The session must stay valid as long as the probe is used,
// since the ticket is created in it.
EquipmentProbe::EquipmentProbe(PMPrintSession session, std::string ppdPath,
                               std::map<std::string, std::string> installed)
    : session_(session), ppdPath_(std::move(ppdPath)), installed_(std::move(installed)) {}

const EquipmentProbe::Available*
EquipmentProbe::availableWith(const std::map<std::string, std::string>& installed) {
    if (auto known = availableWith_.find(installed); known != availableWith_.end())
        return known->second.get();
    // The entry exists from here on, still null. If a step below fails, the null stays, and the
    // same question later returns it at once without another try.
    std::unique_ptr<Available>& answer = availableWith_[installed];
    // One ticket of the session serves every question; it goes with the
    // session.
    if (ticket_ == kPMNoTicket) {
        if (PXSessionCreateTicket(session_, kPMPrinterInfoTicketType, &ticket_) != noErr)
            return nullptr;
        px::CFHolder<CFStringRef> path(makeString(ppdPath_));
        PMTicketSetCFString(ticket_, kPXPrinterInfoPPDPathKey, path.get());
    }
    px::CFHolder<CFMutableDictionaryRef> units(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    for (const auto& [unit, installedOption] : installed) {
        px::CFHolder<CFStringRef> k(makeString(unit));
        px::CFHolder<CFStringRef> v(makeString(installedOption));
        CFDictionarySetValue(units.get(), k.get(), v.get());
    }
    // The whole dictionary replaces the one of the question before, so no unit of it lingers in
    // the shared ticket. This must happen before the PPD is opened from the ticket.
    if (PMTicketSetItem(ticket_, kPXPrinterInfoInstalledOptionsKey, units.get()) != noErr)
        return nullptr;

    SessionPPD opened(ticket_);
    if (!opened) return nullptr;
    PPDContextViel* ppd = opened.get();
    // Every UI keyword's options that this equipment leaves available.
    answer = std::make_unique<Available>();
    Str255 name{};
    // Main keywords count from 1 and the loop ends at the first index without a name. The bound
    // keeps the SInt16 from overflowing.
    for (SInt16 mainIndex = 1; mainIndex < 32767 && ppdGetMainString(ppd, mainIndex, name);
         ++mainIndex) {
        const SInt16 count = ppdCountUIOptions(ppd, mainIndex);
        if (count <= 0) continue;
        // Str255 holds its length in byte 0 and the text after it.
        const std::string keyword(reinterpret_cast<const char*>(name + 1), name[0]);
        std::set<std::string> seen;
        for (SInt16 p = 0; p < count; ++p) {
            PPDOptionRecord record{};
            Str255 text{};
            if (!ppdGetIndUIOption(ppd, mainIndex, p, &record) ||
                !ppdGetOptionString(ppd, record.optionIndex, text))
                continue;
            // The first option of a name decides, as a lookup by name finds it.
            const std::string option(reinterpret_cast<const char*>(text + 1), text[0]);
            // The insert comes first, so an unavailable first entry also blocks a later one of the
            // same name.
            if (seen.insert(option).second && record.state == 0)
                answer->insert(keyword + "\t" + option);
        }
    }
    return answer.get();
}

bool EquipmentProbe::available(const std::map<std::string, std::string>& installed,
                               const std::string& keyword, const std::string& option) {
    const Available* available = availableWith(installed);
    // The key must be joined with a tab exactly as availableWith stores it. When the PPD could not
    // be asked, the answer is no.
    return available != nullptr && available->count(keyword + "\t" + option) != 0;
}

std::vector<std::string> EquipmentProbe::liftingOptions(const PPDOffer& offer,
                                                        const std::string& unit,
                                                        const std::string& keyword,
                                                        const std::string& option) {
    // The key holds neither the offer nor installed_, so one probe serves one PPD and one set of
    // equipment.
    const auto key = std::make_tuple(unit, keyword, option);
    if (auto known = known_.find(key); known != known_.end()) return known->second;
    std::vector<std::string> lifting;
    const auto now = installed_.find(unit);
    // A unit that was not given stands at the PPD's default; that option is skipped below, as
    // choosing it would change nothing.
    const std::string current = now != installed_.end() ? now->second : offer.defaultOf(unit);
    for (const PPDOption& candidate : offer.options(unit)) {
        if (candidate.keyword == current) continue;
        std::map<std::string, std::string> other = installed_;
        // Only this unit differs from the present equipment. With a unit U at False, U=True is
        // tried and listed if the option is then available; an option that needs two units changed
        // gets no entry.
        other[unit] = candidate.keyword;
        if (available(other, keyword, option)) lifting.push_back(unit + "=" + candidate.keyword);
    }
    known_[key] = lifting;
    return lifting;
}

} // namespace pane_harness
