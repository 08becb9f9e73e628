// The job in the PPD's words and its printer code. The dialog's own settings
// are read from its tickets as the panes read them, so that the code says
// what they saw.
#include <pane_harness/job_code.h>

#include "cf_text.h"
#include "dialog_defaults.h"
#include "lp_options.h"
#include "ppd_offer.h"
#include "session_ppd.h"

#include <platform/ppd_library.h>

#include <cstdlib>
#include <memory>

namespace pane_harness {
namespace {

// The paper feed's slot as the print settings name it ("True" for the
// manual feed), or "".
std::string feedSlot(PMTicketRef printSettings) {
    CFArrayRef feed = nullptr;
    if (PMTicketGetCFArray(printSettings, 0, 0, kPMPrimaryPaperFeedKey, &feed) != noErr ||
        feed == nullptr || CFArrayGetCount(feed) < 2)
        return {};
    CFTypeRef slot = CFArrayGetValueAtIndex(feed, 1);
    return slot != nullptr && CFGetTypeID(slot) == CFStringGetTypeID()
               ? toString(static_cast<CFStringRef>(slot))
               : std::string();
}

} // namespace

JobChoices jobChoices(const PrintDialog& dialog, const DialogSetup& setup,
                      const PrintResult& printed) {
    const PPDOffer offer(dialog.printerInfoTicket(), setup.ppdPath);
    const PMTicketRef printSettings = dialog.printSettingsTicket();
    JobChoices choices;
    auto add = [&](const std::string& keyword, const std::string& option) {
        if (offer.has(keyword) && offer.findOption(keyword, option, false) == option)
            choices.emplace_back(keyword, option);
    };
    for (const auto& [keyword, option] : setup.installed)
        add(keyword, option);
    const std::string paper = paperOptionInEffect(offer, printSettings, dialog.pageFormatTicket());
    if (!paper.empty()) add("PageSize", paper);
    Boolean collate = false;
    if (PMTicketGetBoolean(printSettings, 0, 0, kPMCopyCollateKey, &collate) == noErr)
        add("Collate", collate ? "True" : "False");
    SInt32 duplex = 0;
    if (PMTicketGetSInt32(printSettings, 0, 0, kPMDuplexingKey, &duplex) == noErr) {
        const std::string option = duplexOptionFor(offer, duplex);
        if (!option.empty()) add("Duplex", option);
    }
    const std::string slot = feedSlot(printSettings);
    if (slot == "True" || slot == "False")
        add("ManualFeed", slot);
    else if (!slot.empty())
        add("InputSlot", slot);
    for (const auto& [keyword, option] : printed.ppd)
        add(keyword, option);
    for (const auto& [keyword, option] : printed.features)
        add(keyword, option);
    return choices;
}

std::string jobCode(const PrintDialog& dialog, const DialogSetup& setup,
                    const PrintResult& printed) {
    JobChoices choices = jobChoices(dialog, setup, printed);
    // Through the dialog's printer-info ticket, so that the job is written
    // from the image the panes chose from, even when the PPD was replaced
    // since.
    SessionPPD ppd(dialog.printerInfoTicket());
    if (!ppd) throw HarnessError(Outcome::BadInput, "PPD " + std::string(PXPPDGetLastError()));
    std::vector<const char*> keywords, options;
    for (const auto& [keyword, option] : choices) {
        keywords.push_back(keyword.c_str());
        options.push_back(option.c_str());
    }
    char* code = nullptr;
    size_t length = 0;
    OSStatus status = PXPPDCopyJobCode(ppd.get(), kPPDCodeJob, static_cast<SInt32>(choices.size()),
                                       keywords.data(), options.data(), &code, &length);
    if (status != noErr)
        throw HarnessError(Outcome::PaneFailed,
                           "the job's printer code: " + describeStatus(status));
    std::string text(code, length);
    std::free(code);
    return text;
}

} // namespace pane_harness
