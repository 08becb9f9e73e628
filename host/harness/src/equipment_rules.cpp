// Equipment that the PPD's rules among its units forbid: a finisher taken
// out while the punch unit that hangs on it stays, say. The PPD library
// marks a unit's option that the rest of the equipment rules out, and
// names the rules that do.
#include "equipment_rules.h"

#include <pane_harness/host_words.h>

#include "ppd_offer.h"
#include "session_ppd.h"

#include <platform/ppd_library.h>

#include <algorithm>
#include <map>
#include <optional>

namespace pane_harness {
namespace {

std::string fromPascal(const unsigned char* text) {
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

std::string fileName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// The session's PPD, asked for names by number and numbers by name.
class OpenPPD {
  public:
    explicit OpenPPD(PMTicketRef printerInfo) : opened_(printerInfo), ppd_(opened_.get()) {}
    PPDContextViel* get() const { return ppd_; }

    std::string mainKeyword(SInt16 index) const {
        Str255 text{};
        return index != 0 && ppdGetMainString(ppd_, index, text) ? fromPascal(text) : "";
    }
    std::string optionKeyword(SInt16 index) const {
        Str255 text{};
        return index != 0 && ppdGetOptionString(ppd_, index, text) ? fromPascal(text) : "";
    }
    SInt16 mainIndex(const std::string& keyword) const {
        Str255 name{};
        name[0] = static_cast<unsigned char>(std::min<size_t>(keyword.size(), 255));
        std::copy_n(keyword.begin(), name[0], name + 1);
        return ppdGetMainIndex(ppd_, name);
    }

  private:
    SessionPPD opened_;
    PPDContextViel* ppd_;
};

// One unit's option ruled out by a rule whose first keyword is another unit.
struct Conflict {
    std::string unit, option; // ruled out
    std::string by;           // the unit whose option rules it out
    SInt32 rule = 0;
};

// "*NonUIConstraints: *Finisher None *HolePunchUnit 2_4Hole (R4400.ppd:3042)"
std::string ruleText(const OpenPPD& ppd, SInt32 rule, const SInt16* numbers) {
    const char* file = nullptr;
    SInt32 line = 0;
    Boolean nonUI = false;
    const bool placed = PXPPDGetConstraintSource(ppd.get(), rule, &file, &line, &nonUI);
    std::string text = nonUI ? "*NonUIConstraints:" : "*UIConstraints:";
    for (int side = 0; side < 2; ++side) {
        text += " *" + ppd.mainKeyword(numbers[2 * side]);
        const std::string option = ppd.optionKeyword(numbers[2 * side + 1]);
        if (!option.empty()) text += " " + option;
    }
    if (placed && file != nullptr) text += " (" + fileName(file) + ":" + std::to_string(line) + ")";
    return text;
}

} // namespace

void checkEquipmentRules(PMTicketRef printerInfo, const DialogSetup& setup, const PPDOffer& offer) {
    if (setup.installed.empty()) return;
    OpenPPD ppd(printerInfo);
    Handle handle = ppd.get() != nullptr ? getUIConstraintListH(ppd.get()) : nullptr;
    if (handle == nullptr) return;
    const auto* rules = reinterpret_cast<const UIConstraintList*>(*handle);
    auto given = [&](const std::string& unit) { return setup.installed.count(unit) != 0; };
    auto held = [&](const std::string& unit) {
        auto found = setup.installed.find(unit);
        return found != setup.installed.end() ? found->second : offer.defaultOf(unit);
    };

    // The user's own unit named as the one that rules out is the clearer
    // answer; a rule the other way round is kept in case there is none.
    std::optional<Conflict> found;
    for (const std::string& unit : offer.installable()) {
        const SInt16 main = ppd.mainIndex(unit);
        const std::string option = held(unit);
        for (SInt16 position = 0; position < ppdCountUIOptions(ppd.get(), main); ++position) {
            PPDOptionRecord record{};
            if (!ppdGetIndUIOption(ppd.get(), main, position, &record) || record.state == 0 ||
                ppd.optionKeyword(record.optionIndex) != option)
                continue;
            SInt32 by[16];
            const SInt32 count = PXPPDGetInstallableRules(ppd.get(), main, position, by, 16);
            for (SInt32 i = 0; i < count && i < 16; ++i) {
                if (by[i] < 0 || by[i] >= rules->count) continue;
                // The library reads a rule both ways, as print servers do;
                // the unit that rules this one out is the rule's other side.
                // A rule whose other side is no unit speaks of choices the
                // panes make, not of equipment that cannot go together.
                const SInt16* numbers = &rules->rules[4 * by[i]];
                const std::string other =
                    ppd.mainKeyword(numbers[0] == main ? numbers[2] : numbers[0]);
                if (std::find(offer.installable().begin(), offer.installable().end(), other) ==
                    offer.installable().end())
                    continue;
                if (!given(unit) && !given(other)) continue;
                if (!found || (given(other) && !given(found->by)))
                    found = Conflict{unit, option, other, by[i]};
            }
        }
    }
    if (!found) return;
    auto named = [&](const std::string& unit) {
        return unit + "=" + held(unit) + (given(unit) ? "" : " (the PPD's default)");
    };
    throw HarnessError(Outcome::BadInput,
                       "installed " + named(found->by) + " rules out " + named(found->unit) + ": " +
                           ruleText(ppd, found->rule, &rules->rules[4 * found->rule]));
}

void checkDialogRules(PMTicketRef printerInfo, const DialogSetup& setup,
                      const std::vector<DialogSetting>& settings, const PPDOffer& offer) {
    struct Held {
        std::string option;
        std::string words; // how the user would name it
        bool given = false;
        bool dialog = false;
    };
    std::map<std::string, Held> held;
    for (const std::string& unit : offer.installable()) {
        auto found = setup.installed.find(unit);
        const bool given = found != setup.installed.end();
        const std::string option = given ? found->second : offer.defaultOf(unit);
        const std::string words =
            hostWords("choice.installed", {{"keyword", unit}, {"option", option}});
        held[unit] = {option, given ? words : hostWords("choice.the-default", {{"what", words}}),
                      given, false};
    }
    for (const DialogSetting& setting : settings) {
        if (setting.keyword.empty() || setting.option.empty()) continue;
        const bool given = setting.source == SettingSource::Given;
        std::string words =
            hostWords("choice.setting", {{"setting", hostWords("setting." + setting.name)},
                                         {"value", setting.value}});
        if (setting.source == SettingSource::Saved)
            words = hostWords("choice.saved", {{"what", words}});
        else if (setting.source == SettingSource::PPDDefault)
            words = hostWords("choice.the-default", {{"what", words}});
        held[setting.keyword] = {setting.option, words, given, true};
    }
    OpenPPD ppd(printerInfo);
    Handle handle = ppd.get() != nullptr ? getUIConstraintListH(ppd.get()) : nullptr;
    if (handle == nullptr) return;
    const auto* rules = reinterpret_cast<const UIConstraintList*>(*handle);
    auto holds = [&](SInt16 main, SInt16 option) -> const Held* {
        auto found = held.find(ppd.mainKeyword(main));
        if (found == held.end()) return nullptr;
        const std::string wanted = ppd.optionKeyword(option);
        const std::string& has = found->second.option;
        if (!wanted.empty()) return has == wanted ? &found->second : nullptr;
        return has == "None" || has == "False" || has == "Off" ? nullptr : &found->second;
    };
    for (SInt32 rule = 0; rule < rules->count; ++rule) {
        const SInt16* numbers = &rules->rules[4 * rule];
        const Held* first = holds(numbers[0], numbers[1]);
        const Held* second = first != nullptr ? holds(numbers[2], numbers[3]) : nullptr;
        if (second == nullptr || first == second) continue;
        if (!first->dialog && !second->dialog) continue; // the equipment's own rules
        if (!first->given && !second->given) continue;
        // The one the user gave is named first: it is what is refused.
        const Held* refused = second->given && !first->given ? second : first;
        const Held* other = refused == first ? second : first;
        throw HarnessError(Outcome::Refused,
                           hostWords("choice.together", {{"refused", refused->words},
                                                         {"other", other->words},
                                                         {"rule", ruleText(ppd, rule, numbers)}}));
    }
}

} // namespace pane_harness
