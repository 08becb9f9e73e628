// The printed job in lp's options. The dialog's own settings are read from
// its tickets as the panes read them, so that the job says what they saw.
#include "lp_options.h"

#include "cf_text.h"
#include "dialog_defaults.h"
#include "ppd_offer.h"

namespace pane_harness {
namespace {

// Yields an empty string when the read fails, finds nothing, or finds a value that is not a
// string. The callers take an empty result to mean the ticket does not say and go on to their next
// source.
std::string ticketString(PMTicketRef ticket, CFStringRef key) {
    CFStringRef value = nullptr;
    if (PMTicketGetCFString(ticket, 0, 0, key, &value) != noErr || value == nullptr ||
        CFGetTypeID(value) != CFStringGetTypeID())
        return {};
    return toString(value);
}

// The paper's name as the tickets give it: the paper pages are scaled to,
// else the page format's.
std::string paperName(PMTicketRef printSettings, PMTicketRef pageFormat) {
    SInt32 mapping = 0;
    CFNumberRef number = nullptr;
    if (PMTicketGetCFNumber(printSettings, 0, 0, kPMPageToPaperMappingTypeKey, &number) == noErr &&
        number != nullptr && CFGetTypeID(number) == CFNumberGetTypeID())
        CFNumberGetValue(number, kCFNumberSInt32Type, &mapping);
    // The scaled paper counts only when the ticket names it: a mapping of 2 with an empty media
    // name falls through to the page format. So does a mapping that is missing or no number, since
    // it stays 0.
    if (mapping == 2) {
        std::string scaled = ticketString(printSettings, kPMPageToPaperMappingMediaNameKey);
        if (!scaled.empty()) return scaled;
    }
    PMTicketRef paperInfo = kPMNoTicket;
    if (PMTicketGetTicket(pageFormat, kPMPaperInfoTicketType, 0, &paperInfo) != noErr) return {};
    std::string name = ticketString(paperInfo, kPMPPDPaperNameKey);
    // The PPD's name comes first because paperOption() compares the result with the PPD's own
    // translations and keywords.
    return name.empty() ? ticketString(paperInfo, kPMPaperNameKey) : name;
}

// The PageSize option of that name as the panes find it: by translation
// (the last of several), then by option keyword, else the PPD's default.
std::string paperOption(const PPDOffer& offer, const std::string& name) {
    // There is no break on a match: if two options in turn, A4 and A4Small, are both translated
    // "A4", the name "A4" gives A4Small.
    std::string found;
    for (const PPDOption& option : offer.options("PageSize"))
        if (option.translation == name) found = option.keyword;
    if (!found.empty()) return found;
    for (const PPDOption& option : offer.options("PageSize"))
        if (option.keyword == name) return option.keyword;
    return offer.defaultOf("PageSize");
}

void add(std::vector<std::string>& options, const std::string& name, const std::string& value) {
    options.push_back("-o");
    options.push_back(name + "=" + value);
}

} // namespace

std::string paperOptionInEffect(const PPDOffer& offer, PMTicketRef printSettings,
                                PMTicketRef pageFormat) {
    return paperOption(offer, paperName(printSettings, pageFormat));
}

std::vector<std::string> lpOptions(const PPDOffer& offer,
                                   const std::map<std::string, std::string>& ppdChoices,
                                   PMTicketRef printSettings, PMTicketRef pageFormat,
                                   bool complete) {
    std::vector<std::string> options;
    const std::string paper = paperOption(offer, paperName(printSettings, pageFormat));
    if (!paper.empty()) add(options, "media", paper);

    // A ticket without the duplex key writes no "sides" at all, which is not the same as
    // one-sided. A value outside the four tested below writes nothing either.
    SInt32 duplex = 0;
    if (PMTicketGetSInt32(printSettings, 0, 0, kPMDuplexingKey, &duplex) == noErr) {
        if (duplex == kPMDuplexNone || duplex == kPMSimplexTumble) {
            add(options, "sides", "one-sided");
            // The print system knows a one-sided Duplex only by these names.
            const std::string oneSided = duplexOptionFor(offer, duplex);
            // If duplexOptionFor() gives "Simplex", the list holds both sides=one-sided and
            // Duplex=Simplex. takeLpWord() reads both as kPMDuplexNone, so the pair does not count
            // as a contradiction when it is fed back.
            if (complete && !oneSided.empty() && oneSided != "None" && oneSided != "Off" &&
                oneSided != "False")
                add(options, "Duplex", oneSided);
        } else if (duplex == kPMDuplexNoTumble)
            add(options, "sides", "two-sided-long-edge");
        else if (duplex == kPMDuplexTumble)
            add(options, "sides", "two-sided-short-edge");
    }
    Boolean collate = false;
    if (PMTicketGetBoolean(printSettings, 0, 0, kPMCopyCollateKey, &collate) == noErr)
        add(options, "collate", collate ? "true" : "false");

    CFArrayRef feed = nullptr;
    // The feed's option is the second element, so an array with fewer than two has none to give
    // and is passed over.
    if (PMTicketGetCFArray(printSettings, 0, 0, kPMPrimaryPaperFeedKey, &feed) == noErr &&
        feed != nullptr && CFArrayGetCount(feed) >= 2) {
        CFTypeRef slot = CFArrayGetValueAtIndex(feed, 1);
        const std::string name = slot != nullptr && CFGetTypeID(slot) == CFStringGetTypeID()
                                     ? toString(static_cast<CFStringRef>(slot))
                                     : std::string();
        // "True" is the option of ManualFeed, not the name of a slot, so it is tested first. In a
        // PPD without ManualFeed it must pass as an InputSlot option like other names.
        if (name == "True" && offer.has("ManualFeed"))
            add(options, "ManualFeed", "True");
        else if (!name.empty() && offer.findOption("InputSlot", name, false) == name)
            add(options, "InputSlot", name);
    }

    for (const auto& [keyword, option] : ppdChoices) {
        // A choice is dropped, even from a complete job, when the PPD lacks its keyword or
        // findOption() does not give back exactly the same option.
        if (!offer.has(keyword) || offer.findOption(keyword, option, false) != option) continue;
        // With a default of Draft, a choice of Draft is written only for a complete job, while a
        // choice of Best is written either way.
        if (complete || option != offer.defaultOf(keyword)) add(options, keyword, option);
    }
    return options;
}

} // namespace pane_harness
