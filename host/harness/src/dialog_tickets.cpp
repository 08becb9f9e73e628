// The dialog's own settings: checked against the PPD, then written into
// the tickets before any pane sees them.
#include "dialog_tickets.h"

#include "cf_text.h"
#include "ppd_offer.h"

#include <filesystem>

namespace pane_harness {
namespace {

bool offers(const PPDOffer& offer, const std::string& keyword, const std::string& option,
            bool byTranslationToo) {
    for (const PPDOption& o : offer.options(keyword))
        if (o.keyword == option || (byTranslationToo && o.translation == option)) return true;
    return false;
}

void checkPaper(const PPDOffer& offer, const std::string& what, const std::string& paper) {
    if (!offer.has("PageSize"))
        throw HarnessError(Outcome::BadInput,
                           what + " " + paper + ": the PPD offers no paper sizes");
    if (!offers(offer, "PageSize", paper, true))
        throw HarnessError(Outcome::BadInput, what + " " + paper +
                                                  ": the PPD offers no such paper (" +
                                                  offer.list("PageSize") + ")");
}

void check(OSStatus status, const std::string& what) {
    if (status != noErr)
        throw HarnessError(Outcome::PaneFailed,
                           "cannot set " + what + ": " + describeStatus(status));
}

} // namespace

std::vector<std::string> dialogKeywords(const DialogSetup& setup) {
    std::vector<std::string> keywords{"PageSize", "InputSlot", "ManualFeed"};
    for (const auto& [key, option] : setup.installed)
        keywords.push_back(key);
    return keywords;
}

void checkDialogSettings(const DialogSetup& setup, const PPDOffer& offer) {
    for (const auto& [key, option] : setup.installed) {
        if (!offer.has(key))
            throw HarnessError(Outcome::BadInput, "installed " + key + "=" + option +
                                                      ": the PPD has no keyword " + key);
        if (!offers(offer, key, option, false))
            throw HarnessError(Outcome::BadInput, "installed " + key + "=" + option + ": " + key +
                                                      " offers no such option (" + offer.list(key) +
                                                      ")");
    }
    if (setup.paper) checkPaper(offer, "paper", *setup.paper);
    if (setup.scaleToPaper) checkPaper(offer, "scale-to-paper", *setup.scaleToPaper);
    if (setup.feed) {
        if (*setup.feed == "manual") {
            if (!offer.has("ManualFeed"))
                throw HarnessError(Outcome::BadInput, "feed manual: the PPD offers no manual feed");
        } else if (!offers(offer, "InputSlot", *setup.feed, false)) {
            throw HarnessError(Outcome::BadInput, "feed " + *setup.feed +
                                                      ": the PPD offers no such input slot (" +
                                                      offer.list("InputSlot") + ")");
        }
    }
}

void writeInstalledOptions(PMTicketRef printerInfo, const DialogSetup& setup) {
    if (setup.installed.empty()) return;
    CFHolder<CFMutableDictionaryRef> installed(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    for (const auto& [key, option] : setup.installed) {
        CFHolder<CFStringRef> k(makeString(key));
        CFHolder<CFStringRef> v(makeString(option));
        CFDictionarySetValue(installed.get(), k.get(), v.get());
    }
    check(PMTicketSetItem(printerInfo, kPXPrinterInfoInstalledOptionsKey, installed.get()),
          "the installed equipment");
}

void loadSettingsFile(PMTicketRef printSettings, const DialogSetup& setup) {
    if (!setup.settingsFile) return;
    const std::string& path = *setup.settingsFile;
    std::error_code ignored;
    if (setup.settingsFileMayBeMissing && !std::filesystem::exists(path, ignored)) return;
    CFStringRef error = nullptr;
    OSStatus status = PXTicketReadFromFile(printSettings, path.c_str(), &error);
    CFHolder<CFStringRef> ownError(error);
    if (status != noErr) {
        std::string reason = error != nullptr ? toString(error) : describeStatus(status);
        if (reason.find(path) == std::string::npos) reason = path + ": " + reason;
        throw HarnessError(Outcome::BadInput, "settings " + reason);
    }
}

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
        CFHolder<CFStringRef> kind(makeString(manual ? "ManualFeed" : "InputSlot"));
        CFHolder<CFStringRef> value(makeString(manual ? "True" : *setup.feed));
        const void* elements[2] = {kind.get(), value.get()};
        CFHolder<CFArrayRef> feed(
            CFArrayCreate(kCFAllocatorDefault, elements, 2, &kCFTypeArrayCallBacks));
        check(PMTicketSetCFArray(printSettings, kPMPrimaryPaperFeedKey, feed.get()),
              "the paper feed");
    }
    if (setup.scaleToPaper) {
        SInt32 scaleToPaper = 2;
        CFHolder<CFNumberRef> type(
            CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &scaleToPaper));
        CFHolder<CFStringRef> media(makeString(*setup.scaleToPaper));
        check(PMTicketSetItem(printSettings, kPMPageToPaperMappingTypeKey, type.get()),
              "the page scaling");
        check(PMTicketSetCFString(printSettings, kPMPageToPaperMappingMediaNameKey, media.get()),
              "the page scaling");
    }
    if (setup.paper) {
        CFHolder<CFStringRef> paper(makeString(*setup.paper));
        check(PMTicketSetCFString(paperInfo, kPMPPDPaperNameKey, paper.get()), "the paper");
    }
}

} // namespace pane_harness
