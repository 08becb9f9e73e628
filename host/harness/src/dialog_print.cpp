// Print and save: the click on Print, the panes storing their settings,
// the job's PPD choices and lp options, and the settings file.
#include <pane_harness/print_dialog.h>

#include "cf_text.h"
#include "dialog_parts.h"
#include "lp_options.h"
#include "pane_plugin.h"
#include "ppd_offer.h"
#include "wording.h"

namespace pane_harness {

// Sends the button a click as the user would and reads the answer in reverse: noErr means a
// handler consumed the click and so stopped the print, while eventNotHandledErr means that the
// panes let it pass. Only then are the settings stored and the job's choices gathered.
PrintResult PrintDialog::print() {
    if (current_ < 0)
        throw HarnessError(Outcome::PaneFailed, "print: " + hostWords("choice.no-pane"));
    if (!printLocked_.empty())
        throw HarnessError(Outcome::PaneFailed,
                           "print: the " + printLocked_ +
                               " pane failed but left its handler on the Print button");
    EventRef event = nullptr;
    checkSession(
        CreateEvent(kCFAllocatorDefault, kEventClassControl, kEventControlHit, 0, 0, &event),
        "the Print click");
    ControlRef button = printButton_;
    OSStatus status =
        SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof button, &button);
    if (status == noErr)
        status = SendEventToEventTarget(event, GetControlEventTarget(printButton_));
    // Released before the status is looked at, so that the throws below do not leak the event. If
    // setting the parameter failed, nothing was sent and its status is reported as a failed click.
    ReleaseEvent(event);
    if (status == noErr) throw HarnessError(Outcome::PaneFailed, "print: a pane stopped the print");
    if (status != eventNotHandledErr)
        throw HarnessError(Outcome::PaneFailed,
                           "print: the Print click failed: " + describeStatus(status));

    // The same storing step serves other callers, so the "print: " prefix is added here while the
    // outcome is kept.
    try {
        storeSettings();
    } catch (const HarnessError& e) {
        throw HarnessError(e.outcome(), std::string("print: ") + e.what());
    }
    PrintResult result{ppdDictionary(), {}, {}, {}};
    // A server marks every Printer Features keyword for the job, at its
    // default when nothing chose another: the job says so.
    for (const PrinterFeature& feature : printerFeatures())
        if (!feature.option.empty() && result.ppd.count(feature.keyword) == 0)
            result.features.emplace(feature.keyword, feature.option);
    // The features hold only keywords that result.ppd lacks, so joining the two maps loses no
    // choice.
    std::map<std::string, std::string> job = result.ppd;
    job.insert(result.features.begin(), result.features.end());
    result.lp = lpOptions(*ppd_, job, printSettings_, pageFormat_);
    result.lpChanged = lpOptions(*ppd_, job, printSettings_, pageFormat_, false);
    return result;
}

// Has every initialised pane store its controls, not just the open one. It carries on past a
// failure so that a single error names all panes that failed; the saved choices are checked only
// if none did.
void PrintDialog::storeSettings() {
    if (current_ < 0) throw HarnessError(Outcome::PaneFailed, hostWords("choice.no-pane"));
    std::vector<std::string> failed;
    for (const auto& plugIn : panes_) {
        if (!plugIn->initialized()) continue;
        OSStatus synced = plugIn->sync(session_, SyncDirection::PaneToTicket);
        if (synced != noErr)
            failed.push_back(
                hostWords("status.pane-failed-store",
                          {{"pane", plugIn->info().title}, {"status", describeStatus(synced)}}));
    }
    if (!failed.empty()) throw HarnessError(Outcome::PaneFailed, joined(failed));
    checkSavedChoices();
}

// Writes the print settings ticket as it stands, without asking the panes to store first. Changes
// still only in the controls reach the file only after storeSettings() or print().
void PrintDialog::saveSettings(const std::string& path) const {
    CFStringRef error = nullptr;
    OSStatus status = PXTicketWriteToFile(printSettings_, path.c_str(), &error);
    // The holder owns the error text on each way out, and stays alive while the text is copied
    // below.
    px::CFHolder<CFStringRef> ownError(error);
    if (status != noErr) {
        std::string reason = error != nullptr ? toString(error) : describeStatus(status);
        // The path is put in front only if the reason does not name it yet, so it is not said
        // twice.
        if (reason.find(path) == std::string::npos) reason = path + ": " + reason;
        throw HarnessError(Outcome::BadInput, "settings " + reason);
    }
}

} // namespace pane_harness
