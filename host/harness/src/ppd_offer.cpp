// Reading the printer's PPD through the PPD library: every keyword that
// offers options, with its options and its default.
#include "ppd_offer.h"

#include "session_ppd.h"
#include "wording.h"

#include <pane_harness/print_dialog.h>

#include <algorithm>
#include <cstring>

namespace pane_harness {
namespace {

// A Pascal string keeps its length in the first byte and has no terminator, so the length is
// passed on explicitly.
std::string fromPascal(const unsigned char* text) {
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

PPDKeyword readKeyword(PPDContextViel* ppd, SInt16 mainIndex) {
    PPDKeyword keyword;
    SInt16 count = ppdCountUIOptions(ppd, mainIndex);
    // `position` only counts through the keyword's options; the record it yields holds the
    // optionIndex by which the option's strings are fetched.
    for (SInt16 position = 0; position < count; ++position) {
        PPDOptionRecord record{};
        if (!ppdGetIndUIOption(ppd, mainIndex, position, &record)) continue;
        // Both buffers start empty on each turn, so no text of the option before can carry over.
        Str255 option{};
        Str255 alias{};
        ppdGetOptionString(ppd, record.optionIndex, option);
        ppdGetOptionAlias(ppd, mainIndex, record.optionIndex, alias);
        keyword.options.push_back({fromPascal(option), fromPascal(alias)});
    }
    PPDUIHeader header{};
    // Option index 0 stands for no default here, and leaves defaultOption empty.
    if (ppdGetUIHeader(ppd, mainIndex, &header) == noErr && header.defaultOption != 0) {
        Str255 option{};
        ppdGetOptionString(ppd, header.defaultOption, option);
        keyword.defaultOption = fromPascal(option);
    }
    return keyword;
}

// The value of a keyword without options, as *ModelName: unset when the
// PPD lacks it.
std::optional<std::string> valueOf(PPDContextViel* ppd, const char* keyword) {
    Str255 name{};
    // The length has to fit in one byte, so a keyword may have at most 255 characters.
    // "Manufacturer" gives 12, followed by its letters without a terminator.
    name[0] = static_cast<unsigned char>(std::strlen(keyword));
    std::memcpy(name + 1, keyword, name[0]);
    const SInt16 mainIndex = ppdGetMainIndex(ppd, name);
    Str255 value{};
    // Index 0 means the PPD lacks the keyword. An unset result stays distinct from a value that is
    // there but empty.
    if (mainIndex == 0 || ppdGetInvocationString(ppd, mainIndex, 0, value, sizeof value) != noErr)
        return std::nullopt;
    return fromPascal(value);
}

// The one candidate that `matches`, or "" for none or several.
template <typename Candidates, typename Matches>
std::string theOnly(const Candidates& candidates, Matches matches) {
    std::string found;
    for (const auto& candidate : candidates) {
        if (!matches(candidate)) continue;
        // An empty `found` means no match so far, so candidates must have non-empty keywords. The
        // second match ends the search, because a choice between two would be a guess.
        if (!found.empty()) return {};
        found = candidate.keyword;
    }
    return found;
}

} // namespace

const char* dialogOptionFor(const std::string& keyword) {
    if (keyword == "PageSize") return "--paper";
    if (keyword == "Collate") return "--collate";
    if (keyword == "Duplex") return "--duplex";
    // Both keywords belong to paper feed, so one option answers for the two.
    if (keyword == "InputSlot" || keyword == "ManualFeed") return "--feed";
    return nullptr;
}

PPDOffer::PPDOffer(PMTicketRef printerInfo, const std::string& ppdPath) {
    // The PPD is open only for the length of the constructor. All that the later lookups need is
    // copied into the members here.
    SessionPPD opened(printerInfo);
    if (!opened) throw HarnessError(Outcome::BadInput, "PPD " + opened.failure(ppdPath));
    PPDContextViel* ppd = opened.get();
    Str255 name{};
    // Main indices start at 1 and end at the first one without a string. The upper bound keeps the
    // SInt16 counter from overflowing.
    for (SInt16 main = 1; main < 32767 && ppdGetMainString(ppd, main, name); ++main) {
        // Keywords without options never enter the map; has() is false for them. That is why maker
        // and model are read separately through valueOf.
        if (ppdCountUIOptions(ppd, main) == 0) continue;
        PPDKeyword& keyword = keywords_[fromPascal(name)] = readKeyword(ppd, main);
        keyword.installable = PXPPDIsInstallableKeyword(ppd, main);
        // The map sorts its keys by name, so the PPD's own order of the units is kept in this
        // list.
        if (keyword.installable) installable_.push_back(fromPascal(name));
    }
    maker_ = valueOf(ppd, "Manufacturer");
    model_ = valueOf(ppd, "ModelName");
}

std::vector<std::string> PPDOffer::keywords() const {
    std::vector<std::string> names;
    for (const auto& [name, keyword] : keywords_)
        names.push_back(name);
    return names;
}

const std::vector<PPDOption>& PPDOffer::options(const std::string& keyword) const {
    // Static, so that the reference returned for an unknown keyword stays valid after the call.
    static const std::vector<PPDOption> none;
    auto found = keywords_.find(keyword);
    return found == keywords_.end() ? none : found->second.options;
}

std::string PPDOffer::defaultOf(const std::string& keyword) const {
    auto found = keywords_.find(keyword);
    return found == keywords_.end() ? std::string() : found->second.defaultOption;
}

std::string PPDOffer::translationOf(const std::string& keyword, const std::string& option) const {
    for (const PPDOption& o : options(keyword))
        if (o.keyword == option) return o.translation;
    return {};
}

std::string PPDOffer::list(const std::string& keyword) const {
    std::vector<std::string> parts;
    // The translation is left out where it is empty or merely repeats the keyword.
    for (const PPDOption& option : options(keyword))
        parts.push_back(option.translation.empty() || option.translation == option.keyword
                            ? option.keyword
                            : option.keyword + " (" + option.translation + ")");
    return joined(parts);
}

std::string PPDOffer::findKeyword(const std::string& written) const {
    if (has(written)) return written;
    std::string found;
    for (const auto& [keyword, offer] : keywords_) {
        if (lowered(keyword) != lowered(written)) continue;
        // Two keywords that differ only in case leave the name undecided, and the answer is "" as
        // if there were none.
        if (!found.empty()) return {};
        found = keyword;
    }
    return found;
}

std::string PPDOffer::findInstallable(const std::string& written) const {
    auto exact = keywords_.find(written);
    // An exact spelling settles it: when it names a keyword that is no unit, no other unit is
    // tried in any case.
    if (exact != keywords_.end()) return exact->second.installable ? written : std::string();
    std::string found;
    for (const std::string& unit : installable_) {
        if (lowered(unit) != lowered(written)) continue;
        if (!found.empty()) return {};
        found = unit;
    }
    return found;
}

std::string PPDOffer::findOption(const std::string& keyword, const std::string& written,
                                 bool byTranslation) const {
    const std::vector<PPDOption>& offered = options(keyword);
    // Exact keywords are tried over all options before any translation, so an option whose
    // translation equals another option's keyword cannot take its place.
    for (const PPDOption& o : offered)
        if (o.keyword == written) return o.keyword;
    if (byTranslation) {
        // Of several options of that name, the last: the panes read a paper
        // name the same way.
        std::string named;
        for (const PPDOption& o : offered)
            if (o.translation == written) named = o.keyword;
        if (!named.empty()) return named;
    }
    const std::string wanted = lowered(written);
    // An option that matches by both keyword and translation is one candidate and counts once;
    // only two different options make the name ambiguous.
    return theOnly(offered, [&](const PPDOption& o) {
        return lowered(o.keyword) == wanted || (byTranslation && lowered(o.translation) == wanted);
    });
}

} // namespace pane_harness
