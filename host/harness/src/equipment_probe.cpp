// Asking the PPD library what other equipment would allow.
#include "equipment_probe.h"

#include "cf_text.h"
#include "ppd_offer.h"

#include <platform/ppd_library.h>

#include <algorithm>

namespace pane_harness {
namespace {

void toPascal(const std::string& text, Str255 out) {
    size_t length = std::min<size_t>(text.size(), 255);
    out[0] = static_cast<unsigned char>(length);
    std::copy(text.begin(), text.begin() + static_cast<long>(length), out + 1);
}

} // namespace

EquipmentProbe::EquipmentProbe(PMPrintSession session, std::string ppdPath,
                               std::map<std::string, std::string> installed)
    : session_(session), ppdPath_(std::move(ppdPath)), installed_(std::move(installed)) {}

bool EquipmentProbe::available(const std::map<std::string, std::string>& installed,
                               const std::string& keyword, const std::string& option) {
    // One ticket of the session serves every question; it goes with the
    // session.
    if (ticket_ == kPMNoTicket) {
        if (PXSessionCreateTicket(session_, kPMPrinterInfoTicketType, &ticket_) != noErr)
            return false;
        CFHolder<CFStringRef> path(makeString(ppdPath_));
        PMTicketSetCFString(ticket_, kPXPrinterInfoPPDPathKey, path.get());
    }
    CFHolder<CFMutableDictionaryRef> units(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    for (const auto& [unit, installedOption] : installed) {
        CFHolder<CFStringRef> k(makeString(unit));
        CFHolder<CFStringRef> v(makeString(installedOption));
        CFDictionarySetValue(units.get(), k.get(), v.get());
    }
    if (PMTicketSetItem(ticket_, kPXPrinterInfoInstalledOptionsKey, units.get()) != noErr)
        return false;

    PPDContextViel* ppd = nullptr;
    PPDFileRecord file{};
    if (ppdOpenCompiledPPDFromTicket(ticket_, &ppd, &file) != noErr || ppd == nullptr) {
        if (ppd != nullptr) ppdCloseCompiledPPDFromTicket(ppd, &file);
        return false;
    }
    Str255 name{};
    toPascal(keyword, name);
    const SInt16 mainIndex = ppdGetMainIndex(ppd, name);
    bool free = false;
    for (SInt16 p = 0; mainIndex != 0 && p < ppdCountUIOptions(ppd, mainIndex); ++p) {
        PPDOptionRecord record{};
        Str255 text{};
        if (!ppdGetIndUIOption(ppd, mainIndex, p, &record) ||
            !ppdGetOptionString(ppd, record.optionIndex, text))
            continue;
        if (std::string(reinterpret_cast<const char*>(text + 1), text[0]) == option) {
            free = record.state == 0;
            break;
        }
    }
    ppdCloseCompiledPPDFromTicket(ppd, &file);
    return free;
}

std::vector<std::string> EquipmentProbe::liftingOptions(const PPDOffer& offer,
                                                        const std::string& unit,
                                                        const std::string& keyword,
                                                        const std::string& option) {
    const auto key = std::make_tuple(unit, keyword, option);
    if (auto known = known_.find(key); known != known_.end()) return known->second;
    std::vector<std::string> lifting;
    const auto now = installed_.find(unit);
    const std::string current = now != installed_.end() ? now->second : offer.defaultOf(unit);
    for (const PPDOption& candidate : offer.options(unit)) {
        if (candidate.keyword == current) continue;
        std::map<std::string, std::string> other = installed_;
        other[unit] = candidate.keyword;
        if (available(other, keyword, option)) lifting.push_back(unit + "=" + candidate.keyword);
    }
    known_[key] = lifting;
    return lifting;
}

} // namespace pane_harness
