// The dialog's own settings: checked against the PPD, then written into
// the tickets before any pane sees them.
#include "dialog_tickets.h"

#include "cf_text.h"
#include "ppd_offer.h"
#include "wording.h"

#include <filesystem>

namespace pane_harness {
namespace {

// Turns the user's settings into the PPD's own spelling and moves them into the tickets.
// resolveDialogSettings checks them first, so that the writers can take every keyword and option
// as it stands. The settings file is loaded before writeDialogSettings, or it would overwrite what
// was given. Between the two, restoreSavedPaper reads the file's paper from the ticket into the
// setup, from where writeDialogSettings carries it to the paper-info ticket. unreadableDialogKeys
// only looks at the print settings and reports what it finds.
std::string resolvePaper(const PPDOffer& offer, const std::string& what, const std::string& paper) {
    if (!offer.has("PageSize"))
        throw HarnessError(Outcome::BadInput,
                           what + " " + paper + ": the PPD offers no paper sizes");
    std::string found = offer.findOption("PageSize", paper);
    if (found.empty())
        throw HarnessError(Outcome::BadInput, what + " " + paper +
                                                  ": the PPD offers no such paper (" +
                                                  offer.list("PageSize") + ")");
    return found;
}

// How pages meet the paper: as they are, or scaled to the media named
// beside it; the panes read the media name only for the second.
constexpr SInt32 kPagesAsTheyAre = 1;
constexpr SInt32 kPagesScaledToMedia = 2;

// The page setup's paper travels with the print settings under the page
// format's own key. The panes read that key from the paper-info ticket
// alone, so the copy in the print settings changes nothing they see, and
// an older settings file without it loads as before.
CFStringRef savedPaperKey() {
    // The writer, restoreSavedPaper and unreadableDialogKeys all take the key from here, so that
    // what one saves the others find.
    return kPMPPDPaperNameKey;
}

// Turns a failed ticket call into the exception, with the setting's name in the text, such as
// "cannot set duplex: " and the status.
void check(OSStatus status, const std::string& what) {
    if (status != noErr)
        throw HarnessError(Outcome::PaneFailed,
                           "cannot set " + what + ": " + describeStatus(status));
}

} // namespace

DialogSetup resolveDialogSettings(const DialogSetup& setup, const PPDOffer& offer) {
    // Starting from a copy lets the fields that need no lookup, such as collate, duplex and
    // settingsFile, pass through unchanged.
    DialogSetup resolved = setup;
    // The map is rebuilt, not edited: a key given as a translation or in another case comes back
    // under the PPD's keyword, and the old spelling must not stay beside it.
    resolved.installed.clear();
    for (const auto& [key, option] : setup.installed) {
        const std::string keyword = offer.findInstallable(key);
        if (keyword.empty()) {
            // A second lookup among all keywords, only to tell an unknown name from a real keyword
            // that is not equipment.
            const std::string other = offer.findKeyword(key);
            throw HarnessError(
                Outcome::BadInput,
                "installed " + key + "=" + option + ": " +
                    (other.empty() ? "the PPD has no keyword " + key
                                   : other + " is not installable equipment") +
                    " (the PPD's InstallableOptions: " + joined(offer.installable()) + ")");
        }
        const std::string found = offer.findOption(keyword, option);
        if (found.empty())
            throw HarnessError(Outcome::BadInput, "installed " + key + "=" + option + ": " +
                                                      keyword + " offers no such option (" +
                                                      offer.list(keyword) + ")");
        // Two keys of the setup can resolve to one keyword, such as the keyword and its
        // translation. The same option twice is accepted; two different ones are an error, since
        // the map's order would otherwise pick the winner.
        if (resolved.installed.count(keyword) != 0 && resolved.installed[keyword] != found)
            throw HarnessError(Outcome::BadInput, "installed " + keyword + " given twice");
        resolved.installed[keyword] = found;
    }
    if (setup.paper) resolved.paper = resolvePaper(offer, "paper", *setup.paper);
    if (setup.scaleToPaper)
        resolved.scaleToPaper = resolvePaper(offer, "scale-to-paper", *setup.scaleToPaper);
    if (setup.feed) {
        // The word "manual" is tested before the slots and stored in lower case, because
        // writeDialogSettings compares it exactly: "Manual" given here becomes "manual" there.
        if (lowered(*setup.feed) == "manual") {
            if (!offer.has("ManualFeed"))
                throw HarnessError(Outcome::BadInput, "feed manual: the PPD offers no manual feed");
            resolved.feed = "manual";
        } else {
            const std::string slot = offer.findOption("InputSlot", *setup.feed);
            if (slot.empty())
                throw HarnessError(Outcome::BadInput,
                                   "feed " + *setup.feed + ": the PPD offers no such input slot (" +
                                       offer.list("InputSlot") +
                                       (offer.has("ManualFeed") ? "; or manual)" : ")"));
            resolved.feed = slot;
        }
    }
    return resolved;
}

void writeInstalledOptions(PMTicketRef printerInfo, const DialogSetup& setup) {
    // With no equipment given the ticket is left untouched, instead of getting an empty
    // dictionary.
    if (setup.installed.empty()) return;
    px::CFHolder<CFMutableDictionaryRef> installed(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    for (const auto& [key, option] : setup.installed) {
        px::CFHolder<CFStringRef> k(makeString(key));
        px::CFHolder<CFStringRef> v(makeString(option));
        // The dictionary was made with the CFType callbacks and retains both strings, so the
        // holders may release theirs at the end of each turn.
        CFDictionarySetValue(installed.get(), k.get(), v.get());
    }
    check(PMTicketSetItem(printerInfo, kPXPrinterInfoInstalledOptionsKey, installed.get()),
          "the installed equipment");
}

void loadSettingsFile(PMTicketRef printSettings, const DialogSetup& setup) {
    if (!setup.settingsFile) return;
    const std::string& path = *setup.settingsFile;
    std::error_code ignored;
    // A missing file passes silently only when the setup allows it; otherwise the reader below
    // meets it and its failure is reported. The error code keeps exists() from throwing an
    // exception of its own.
    if (setup.settingsFileMayBeMissing && !std::filesystem::exists(path, ignored)) return;
    CFStringRef error = nullptr;
    OSStatus status = PXTicketReadFromFile(printSettings, path.c_str(), &error);
    // Takes ownership of the error text before any branch, so that it is released on success and
    // also when the throw below leaves the function.
    px::CFHolder<CFStringRef> ownError(error);
    if (status != noErr) {
        std::string reason = error != nullptr ? toString(error) : describeStatus(status);
        // The reader names the file in its reason, a name that is not UTF-8
        // with its bytes escaped; only a bare status needs the name put first.
        px::CFHolder<CFStringRef> pathText(makeString(path));
        // When the path cannot be made into a CFString, the plain search cannot find it in the
        // reader's text, so a text from the reader is then taken to name the file already.
        const bool named =
            reason.find(path) != std::string::npos || (error != nullptr && !pathText);
        if (!named) reason = path + ": " + reason;
        throw HarnessError(Outcome::BadInput, "settings " + reason);
    }
}

// Only settings that hold a value are written; the others keep what the settings file put into the
// ticket.
void writeDialogSettings(PMTicketRef printSettings, PMTicketRef paperInfo,
                         const DialogSetup& setup) {
    if (setup.collate)
        check(PMTicketSetBoolean(printSettings, kPMCopyCollateKey, *setup.collate), "collation");
    if (setup.duplex)
        check(PMTicketSetSInt32(printSettings, kPMDuplexingKey, *setup.duplex), "duplex");
    if (setup.feed) {
        // Element 1 is what the panes read: the slot's option keyword, or
        // "True" for the manual feed.
        bool manual = *setup.feed == "manual";
        // The slot "Tray2" becomes the pair InputSlot, Tray2; the manual feed becomes ManualFeed,
        // True.
        px::CFHolder<CFStringRef> kind(makeString(manual ? "ManualFeed" : "InputSlot"));
        px::CFHolder<CFStringRef> value(makeString(manual ? "True" : *setup.feed));
        const void* elements[2] = {kind.get(), value.get()};
        px::CFHolder<CFArrayRef> feed(
            CFArrayCreate(kCFAllocatorDefault, elements, 2, &kCFTypeArrayCallBacks));
        check(PMTicketSetCFArray(printSettings, kPMPrimaryPaperFeedKey, feed.get()),
              "the paper feed");
    }
    // A paper to scale to wins over scalingOff when both are set. The mapping type and the media
    // name are written together, since the type alone does not say which media is meant.
    if (setup.scaleToPaper) {
        px::CFHolder<CFStringRef> media(makeString(*setup.scaleToPaper));
        check(PMTicketSetSInt32(printSettings, kPMPageToPaperMappingTypeKey, kPagesScaledToMedia),
              "the page scaling");
        check(PMTicketSetCFString(printSettings, kPMPageToPaperMappingMediaNameKey, media.get()),
              "the page scaling");
    } else if (setup.scalingOff) {
        check(PMTicketSetSInt32(printSettings, kPMPageToPaperMappingTypeKey, kPagesAsTheyAre),
              "the page scaling");
        // A media name loaded from the settings file would otherwise stay beside the type that no
        // longer uses it. That there was none to remove is no failure; any other status is.
        OSStatus removed = PMTicketRemoveItem(printSettings, kPMPageToPaperMappingMediaNameKey);
        if (removed != kPMKeyNotFound) check(removed, "the page scaling");
    }
    // The paper is either the one given or the one restoreSavedPaper took from the file. The
    // second write is what a later restoreSavedPaper reads back.
    if (setup.paper) {
        px::CFHolder<CFStringRef> paper(makeString(*setup.paper));
        check(PMTicketSetCFString(paperInfo, kPMPPDPaperNameKey, paper.get()), "the paper");
        check(PMTicketSetCFString(printSettings, savedPaperKey(), paper.get()), "the paper");
    }
}

std::optional<SettingChange> restoreSavedPaper(PMTicketRef printSettings, const PPDOffer& offer,
                                               DialogSetup& setup) {
    // A paper given by the user wins, and the saved one is then neither looked up nor reported.
    if (setup.paper) return std::nullopt;
    CFTypeRef value = nullptr;
    if (PMTicketGetItem(printSettings, 0, 0, savedPaperKey(), &value) != noErr ||
        value == nullptr || CFGetTypeID(value) != CFStringGetTypeID())
        return std::nullopt; // none saved, or one the dialog cannot read (reported with those)
    const std::string saved = toString(static_cast<CFStringRef>(value));
    const std::string found = offer.findOption("PageSize", saved);
    if (!found.empty()) {
        // Only the setup changes here; the paper-info ticket gets the paper when
        // writeDialogSettings runs, so this must come before it.
        setup.paper = found;
        return std::nullopt;
    }
    // The change names what holds in place of the saved paper: the PPD's default size, or
    // "ignored" when the PPD names no default.
    const std::string standing = offer.defaultOf("PageSize");
    return SettingChange{"Dialog",
                         "PMPaperName",
                         quoted(saved),
                         standing.empty() ? "ignored" : standing,
                         hostWords("change.no-paper", {{"papers", offer.list("PageSize")}}),
                         std::nullopt};
}

} // namespace pane_harness

namespace pane_harness {
namespace {

std::string typeName(CFTypeRef value) {
    const CFTypeID type = CFGetTypeID(value);
    if (type == CFStringGetTypeID()) return hostWords("type.string");
    if (type == CFNumberGetTypeID()) return hostWords("type.number");
    if (type == CFBooleanGetTypeID()) return hostWords("type.boolean");
    if (type == CFArrayGetTypeID()) return hostWords("type.array");
    return hostWords("type.other");
}

// The value as a change shows it: strings quoted, numbers read as whole numbers, arrays by their
// length only, such as "an array of 2", and anything else by the name of its type.
std::string valueText(CFTypeRef value) {
    const CFTypeID type = CFGetTypeID(value);
    if (type == CFStringGetTypeID()) return quoted(toString(static_cast<CFStringRef>(value)));
    if (type == CFBooleanGetTypeID())
        return CFBooleanGetValue(static_cast<CFBooleanRef>(value)) ? "true" : "false";
    if (type == CFNumberGetTypeID()) {
        SInt64 n = 0;
        CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &n);
        return std::to_string(n);
    }
    if (type == CFArrayGetTypeID())
        return "an array of " + std::to_string(CFArrayGetCount(static_cast<CFArrayRef>(value)));
    return typeName(value);
}

std::string shortKey(CFStringRef key) {
    const std::string name = toString(key);
    // Keeps what follows the last dot, so "a.b.Key" gives "Key". Without a dot find_last_of
    // returns npos, which plus 1 wraps to 0, and the whole name is kept.
    return name.substr(name.find_last_of('.') + 1);
}

} // namespace

std::vector<SettingChange> unreadableDialogKeys(PMTicketRef printSettings) {
    // One row for each key the dialog itself writes into the print settings. A key added to
    // writeDialogSettings needs a row here to be checked.
    struct Expected {
        CFStringRef key;
        CFTypeID type;
        const char* kind; // the sentence that names the type
    };
    const Expected expected[] = {
        {kPMCopyCollateKey, CFBooleanGetTypeID(), "type.boolean"},
        {kPMDuplexingKey, CFNumberGetTypeID(), "type.number"},
        {kPMPrimaryPaperFeedKey, CFArrayGetTypeID(), "type.array"},
        {kPMPageToPaperMappingTypeKey, CFNumberGetTypeID(), "type.number"},
        {kPMPageToPaperMappingMediaNameKey, CFStringGetTypeID(), "type.string"},
        {savedPaperKey(), CFStringGetTypeID(), "type.string"},
    };
    std::vector<SettingChange> found;
    for (const Expected& e : expected) {
        CFTypeRef value = nullptr;
        // A key that is not set is no fault and is passed over.
        if (PMTicketGetItem(printSettings, 0, 0, e.key, &value) != noErr || value == nullptr)
            continue;
        // Filled in before the tests; the continue statements below drop it again when the value
        // turns out to be readable.
        SettingChange change{"Dialog", shortKey(e.key), valueText(value), "ignored", "", {}};
        // The type is tested first because the branches after it cast the value to the expected
        // type.
        if (CFGetTypeID(value) != e.type) {
            change.why = hostWords("change.wrong-type",
                                   {{"found", typeName(value)}, {"expected", hostWords(e.kind)}});
        } else if (CFEqual(e.key, kPMDuplexingKey)) {
            SInt32 mode = 0;
            CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &mode);
            // Both ends belong to the range, which relies on these two constants being the lowest
            // and the highest duplex mode.
            if (mode >= kPMDuplexNone && mode <= kPMSimplexTumble) continue;
            change.why = hostWords("change.no-duplex-mode");
        } else if (CFEqual(e.key, kPMPrimaryPaperFeedKey)) {
            auto feed = static_cast<CFArrayRef>(value);
            // The length is tested before element 1 is fetched, since CFArrayGetValueAtIndex must
            // not be called past the end. Element 0 is not looked at.
            if (CFArrayGetCount(feed) >= 2 &&
                CFGetTypeID(CFArrayGetValueAtIndex(feed, 1)) == CFStringGetTypeID())
                continue;
            change.why = hostWords("change.no-feed-slot");
        } else {
            // The remaining keys have no rule beyond their type.
            continue;
        }
        found.push_back(std::move(change));
    }
    return found;
}

} // namespace pane_harness
