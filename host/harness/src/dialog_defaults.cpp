// The dialog's own settings made whole. A print server fills in the PPD's
// default for every option a job leaves out, so a dialog that leaves its
// collation or two-sided mode unset shows the panes a job the server will
// not print: the panes skip every rule on a setting the tickets lack. The
// dialog therefore writes the same defaults before the panes initialise,
// and says where each setting came from.
#include "dialog_defaults.h"

#include "cf_text.h"
#include "ppd_offer.h"
#include "wording.h"

namespace pane_harness {
namespace {

// Slot 1 of the paper feed is what the panes read: the InputSlot option,
// or "True" for the manual feed.
constexpr const char* kManualFeedSlot = "True";

// Any failed ticket write ends the dialog's set-up as PaneFailed, with `what` naming the setting
// in the message.
void check(OSStatus status, const std::string& what) {
    if (status != noErr)
        throw HarnessError(Outcome::PaneFailed,
                           "cannot set " + what + ": " + describeStatus(status));
}

// Null stands both for a missing entry and for a failed read, so the readers below need a single
// test. They use the value without releasing it.
CFTypeRef item(PMTicketRef ticket, CFStringRef key) {
    CFTypeRef value = nullptr;
    if (PMTicketGetItem(ticket, 0, 0, key, &value) != noErr) return nullptr;
    return value;
}

// A value of another type counts as not set, so completeDialogSettings replaces it with the PPD's
// default instead of casting it wrongly.
std::optional<bool> readCollate(PMTicketRef printSettings) {
    CFTypeRef value = item(printSettings, kPMCopyCollateKey);
    if (value == nullptr || CFGetTypeID(value) != CFBooleanGetTypeID()) return std::nullopt;
    return CFBooleanGetValue(static_cast<CFBooleanRef>(value)) != 0;
}

std::optional<SInt32> readDuplex(PMTicketRef printSettings) {
    CFTypeRef value = item(printSettings, kPMDuplexingKey);
    if (value == nullptr || CFGetTypeID(value) != CFNumberGetTypeID()) return std::nullopt;
    SInt32 mode = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &mode);
    // A number outside the known modes is dropped like a missing one; otherwise it would be taken
    // for a saved choice and shown as "none" by duplexWord.
    if (mode < kPMDuplexNone || mode > kPMSimplexTumble) return std::nullopt;
    return mode;
}

// Gives slot 1 of the feed array, and nullopt unless there are at least two elements and that one
// is a string. An empty string is still returned as a value, which the caller tells apart from no
// feed at all.
std::optional<std::string> readFeed(PMTicketRef printSettings) {
    CFTypeRef value = item(printSettings, kPMPrimaryPaperFeedKey);
    if (value == nullptr || CFGetTypeID(value) != CFArrayGetTypeID()) return std::nullopt;
    auto feed = static_cast<CFArrayRef>(value);
    if (CFArrayGetCount(feed) < 2) return std::nullopt;
    CFTypeRef slot = CFArrayGetValueAtIndex(feed, 1);
    if (slot == nullptr || CFGetTypeID(slot) != CFStringGetTypeID()) return std::nullopt;
    return toString(static_cast<CFStringRef>(slot));
}

std::string stringItem(PMTicketRef ticket, CFStringRef key) {
    CFTypeRef value = item(ticket, key);
    if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return {};
    return toString(static_cast<CFStringRef>(value));
}

// Writes the two-element array that readFeed takes apart: {"InputSlot", slot}, or {"ManualFeed",
// "True"}, in which case `slot` is ignored. The array's callbacks retain both strings, so the
// holders may release theirs on return.
void writeFeed(PMTicketRef printSettings, bool manual, const std::string& slot) {
    px::CFHolder<CFStringRef> kind(makeString(manual ? "ManualFeed" : "InputSlot"));
    px::CFHolder<CFStringRef> value(makeString(manual ? kManualFeedSlot : slot));
    const void* elements[2] = {kind.get(), value.get()};
    px::CFHolder<CFArrayRef> feed(
        CFArrayCreate(kCFAllocatorDefault, elements, 2, &kCFTypeArrayCallBacks));
    check(PMTicketSetCFArray(printSettings, kPMPrimaryPaperFeedKey, feed.get()), "the paper feed");
}

// The duplex mode a PPD's Duplex option stands for; one-sided for any
// option that names no two-sided mode.
SInt32 duplexModeOf(const std::string& option) {
    if (option == "DuplexNoTumble") return kPMDuplexNoTumble;
    if (option == "DuplexTumble") return kPMDuplexTumble;
    return kPMDuplexNone;
}

const char* duplexWord(SInt32 mode) {
    if (mode == kPMDuplexNoTumble) return "long-edge";
    if (mode == kPMDuplexTumble) return "short-edge";
    return "none";
}

// A setting given for this run outranks a saved one. Callers that pass `saved` as true do so for a
// value already found in the ticket: if it was not given, it was saved.
SettingSource sourceOf(bool given, bool saved) {
    return given ? SettingSource::Given : saved ? SettingSource::Saved : SettingSource::PPDDefault;
}

} // namespace

std::string settingSourceName(SettingSource source) {
    switch (source) {
    case SettingSource::Given:
        return "given";
    case SettingSource::Saved:
        return "saved";
    case SettingSource::PPDDefault:
        break;
    }
    return "default";
}

// The reverse of duplexModeOf, but limited to what the PPD offers: empty when it has no Duplex
// keyword or no option for the mode. A name counts only when findOption returns exactly that
// spelling.
std::string duplexOptionFor(const PPDOffer& offer, SInt32 mode) {
    if (!offer.has("Duplex")) return {};
    if (mode == kPMDuplexNoTumble || mode == kPMDuplexTumble) {
        const char* name = mode == kPMDuplexNoTumble ? "DuplexNoTumble" : "DuplexTumble";
        return offer.findOption("Duplex", name, false) == name ? name : "";
    }
    // PPDs name the one-sided option differently, so the first of these names on offer is taken.
    // Every mode but the two two-sided ones ends here, kPMSimplexTumble included.
    for (const char* name : {"None", "No", "False", "Off", "Simplex"})
        if (offer.findOption("Duplex", name, false) == name) return name;
    return {};
}

// Returns the settings in the order paper, duplex, collate, feed, and writes defaults into the
// tickets for what they lack. Paper is left out when the PPD has no PageSize, and feed when
// neither manual feed nor a slot results. A saved feed that the PPD does not offer is also
// recorded in `changes`.
std::vector<DialogSetting> completeDialogSettings(PMTicketRef printSettings, PMTicketRef paperInfo,
                                                  const PPDOffer& offer,
                                                  const GivenDialogSettings& given, bool paperSaved,
                                                  std::vector<SettingChange>& changes) {
    std::vector<DialogSetting> settings;

    if (offer.has("PageSize")) {
        std::string name;
        if (SInt32 mapping = 0; PMTicketGetSInt32(printSettings, 0, 0, kPMPageToPaperMappingTypeKey,
                                                  &mapping) == noErr &&
                                mapping == 2)
            name = stringItem(printSettings, kPMPageToPaperMappingMediaNameKey);
        // The media name in the print settings comes first; the page format's paper is used only
        // when that gave nothing.
        if (name.empty()) name = stringItem(paperInfo, kPMPPDPaperNameKey);
        std::string paper = name.empty() ? std::string() : offer.findOption("PageSize", name);
        const bool known = !paper.empty();
        if (!known) {
            // Into the page format alone: the print settings keep what was saved.
            paper = offer.defaultOf("PageSize");
            if (!paper.empty()) {
                px::CFHolder<CFStringRef> text(makeString(paper));
                check(PMTicketSetCFString(paperInfo, kPMPPDPaperNameKey, text.get()), "the paper");
            }
        }
        // A paper the PPD does not know is reported as the PPD's default even if it was given,
        // since the default is what now stands in the page format.
        settings.push_back({"paper", "PageSize", paper, paper,
                            known ? sourceOf(given.paper, paperSaved) : SettingSource::PPDDefault});
    }

    std::optional<SInt32> duplex = readDuplex(printSettings);
    const bool duplexKnown = duplex.has_value();
    if (!duplex) {
        // An option that names no two-sided mode gives one-sided here, so the ticket always ends
        // up with a definite mode.
        duplex = duplexModeOf(offer.defaultOf("Duplex"));
        check(PMTicketSetSInt32(printSettings, kPMDuplexingKey, *duplex), "duplex");
    }
    const std::string duplexOption = duplexOptionFor(offer, *duplex);
    // Duplex is listed even when the PPD has no option for the mode; keyword and option are then
    // empty and only the word, such as "none", is filled in.
    settings.push_back({"duplex", duplexOption.empty() ? "" : "Duplex", duplexOption,
                        duplexWord(*duplex),
                        duplexKnown ? sourceOf(given.duplex, true) : SettingSource::PPDDefault});

    std::optional<bool> collate = readCollate(printSettings);
    const bool collateKnown = collate.has_value();
    if (!collate) {
        // Anything but the exact default "True" means uncollated.
        collate = offer.defaultOf("Collate") == "True";
        check(PMTicketSetBoolean(printSettings, kPMCopyCollateKey, *collate), "collation");
    }
    const bool hasCollate = offer.has("Collate");
    settings.push_back({"collate", hasCollate ? "Collate" : "",
                        hasCollate ? (*collate ? "True" : "False") : "", *collate ? "on" : "off",
                        collateKnown ? sourceOf(given.collate, true) : SettingSource::PPDDefault});

    std::optional<std::string> feed = readFeed(printSettings);
    const bool manualKnown = feed && *feed == kManualFeedSlot && offer.has("ManualFeed");
    // The manual feed switched off names no slot: the server's default slot feeds.
    if (feed && *feed == "False" && offer.has("ManualFeed")) {
        settings.push_back(
            {"feed", "ManualFeed", "False", "not manual", sourceOf(given.feed, true)});
        // Returning here keeps "False" from being looked up as a slot name below, where it would
        // be reported as a lost slot and replaced by the default.
        return settings;
    }
    const bool slotKnown =
        feed && !manualKnown && offer.findOption("InputSlot", *feed, false) == *feed;
    SettingSource feedSource = sourceOf(given.feed, true);
    bool manual = manualKnown;
    std::string slot = slotKnown ? *feed : "";
    if (!manualKnown && !slotKnown) {
        // Only a feed that named something is reported as changed; a missing or empty one just
        // takes the default. The new value is left empty until the default has been worked out.
        if (feed && !feed->empty())
            changes.push_back({"Dialog", "PMPrimaryPaperFeed", quoted(*feed), "",
                               hostWords("change.no-slot", {{"slots", offer.list("InputSlot")}}),
                               std::nullopt});
        feedSource = SettingSource::PPDDefault;
        // A manual feed that is on by default takes precedence over the default slot, as the feed
        // holds one or the other.
        manual = offer.has("ManualFeed") && offer.defaultOf("ManualFeed") == "True";
        slot = manual ? "" : offer.defaultOf("InputSlot");
        if (manual || !slot.empty()) writeFeed(printSettings, manual, slot);
    }
    // Completes the entry added above, recognised by its keyword and its empty new value. With a
    // saved "Tray9" the PPD lacks and a default slot "Upper", the entry reads from "Tray9" to
    // "Upper".
    if (!changes.empty() && changes.back().keyword == "PMPrimaryPaperFeed" &&
        changes.back().to.empty())
        changes.back().to = manual ? "manual" : slot.empty() ? "none" : slot;
    if (manual)
        settings.push_back({"feed", "ManualFeed", "True", "manual", feedSource});
    else if (!slot.empty())
        settings.push_back({"feed", "InputSlot", slot, slot, feedSource});
    return settings;
}

} // namespace pane_harness
