// Loading the pane plug-ins into the dialog and moving between them.
#include <pane_harness/print_dialog.h>

#include <pane_facts/press.h>
#include <platform/invariant.h>

#include "dialog_parts.h"
#include "pane_plugin.h"
#include "ppd_offer.h"
#include "wording.h"

#include <algorithm>
#include <filesystem>

namespace pane_harness {

namespace {

// Why a pane refused the printer, in the PPD's own words: the maker and
// model it names. A PPD that names the press leaves the status's words.
std::string refusedPrinter(const PPDOffer& ppd, OSStatus status) {
    // Both names must match. The printer's name is then not what the pane objects to, so blaming
    // another printer would mislead.
    if (ppd.maker() == pane_facts::kPressMaker && ppd.model() == pane_facts::kPressModel)
        return describeStatus(status);
    // A PPD may lack its maker or model; each then gets its own wording instead of an empty quoted
    // name.
    auto named = [](const std::optional<std::string>& value, const char* some, const char* none) {
        return value ? hostWords(some, {{"name", quoted(*value)}}) : hostWords(none);
    };
    return hostWords("status.other-printer",
                     {{"model", pane_facts::kPressModel},
                      {"maker", named(ppd.maker(), "status.the-maker", "status.no-maker")},
                      {"named", named(ppd.model(), "status.the-model", "status.no-model")},
                      {"number", std::to_string(status)}});
}

} // namespace

// Takes each bundle through isPane, load and initialize. A bundle that fails one of the first two
// is dropped, but one that fails initialize stays in panes_, so that panes() can list it and
// switchTo can tell why it is unusable. Failures are collected rather than thrown, so one bad pane
// does not keep the others out.
void PrintDialog::loadPanes(const std::string& pluginDir) {
    std::error_code error;
    std::vector<std::string> bundles;
    for (const auto& entry : std::filesystem::directory_iterator(pluginDir, error))
        if (entry.path().extension() == ".plugin") bundles.push_back(entry.path().string());
    // A folder that cannot be opened gives an empty iteration and sets the error, which is why the
    // check can follow the loop.
    if (error)
        throw HarnessError(Outcome::BadInput,
                           "plug-in folder " + pluginDir + ": " + error.message());
    // Directory order is unspecified. Sorting fixes the pane indices and with them which pane
    // opens first.
    std::sort(bundles.begin(), bundles.end());

    // The number of handlers on the Print button before a pane initialises is the baseline for
    // spotting one that a failed pane leaves behind.
    ItemCount printHandlers = PXCountEventHandlers(GetControlEventTarget(printButton_));
    for (const std::string& path : bundles) {
        auto plugIn = std::make_unique<PanePlugIn>(path);
        // A damaged file of the bundle fails the run, after what it cost.
        auto tellProblems = [&] {
            for (std::string& problem : plugIn->newProblems())
                failures_.push_back(std::move(problem));
        };
        std::string why, notPane;
        // A bundle can be turned away in two ways: with why set it counts as a failure, with
        // notPane set it is merely listed as skipped.
        if (!plugIn->isPane(why, notPane)) {
            if (!why.empty()) failures_.push_back(why);
            if (!notPane.empty()) skipped_.push_back(std::move(notPane));
            tellProblems();
            continue;
        }
        if (!plugIn->load(why)) {
            failures_.push_back(why);
            tellProblems();
            continue;
        }
        OSStatus status = plugIn->initialize(window_, session_);
        if (status != noErr) {
            std::string message = hostWords("status.pane-cannot-be-used",
                                            {{"pane", plugIn->info().title},
                                             {"status", status == pane_facts::kPaneErrNotSupported
                                                            ? refusedPrinter(*ppd_, status)
                                                            : describeStatus(status)}});
            // A nib that does not load says itself what is wrong with it.
            const bool nibFailed = status == kIBCarbonRuntimeCantFindNibFile ||
                                   status == kIBCarbonRuntimeObjectNotOfRequestedType ||
                                   status == kIBCarbonRuntimeCantFindObject;
            const char* nibError = PXNibGetLastError();
            if (nibFailed && nibError != nullptr && *nibError != '\0')
                message += " (" + std::string(nibError) + ")";
            failures_.push_back(message);
            // Terminating comes before the count, since this is the pane's last chance to remove
            // its handler. If one good pane had brought the count to 1 and it now reads 2,
            // printLocked_ names the failed pane and print() refuses to send the click.
            plugIn->terminate();
            // A pane that installed its Print handler before failing must
            // have taken it away again: its context is gone.
            if (PXCountEventHandlers(GetControlEventTarget(printButton_)) > printHandlers)
                printLocked_ = plugIn->info().title;
        } else {
            // A pane that took the printer may keep its handlers, so they join the baseline for
            // the panes after it. Its view stays hidden until openPane shows it.
            printHandlers = PXCountEventHandlers(GetControlEventTarget(printButton_));
            SetControlVisibility(plugIn->userPane(), false, false);
        }
        tellProblems();
        panes_.push_back(std::move(plugIn));
    }
    // Skipped bundles do not count here, so a folder holding nothing else still gives a failure.
    if (panes_.empty() && failures_.empty()) failures_.push_back("no pane plug-in in " + pluginDir);
    // Opens the first usable pane in sorted order. If there is none, no pane becomes current and
    // hasPanes() stays false.
    for (size_t i = 0; i < panes_.size(); ++i)
        if (panes_[i]->initialized()) {
            openPane(static_cast<int>(i));
            break;
        }
}

std::vector<PaneInfo> PrintDialog::panes() const {
    std::vector<PaneInfo> infos;
    for (const auto& plugIn : panes_)
        infos.push_back(plugIn->info());
    return infos;
}

bool PrintDialog::hasPanes() const {
    return current_ >= 0;
}

// The checked at() throws for an index out of range, including a negative int, which turns into a
// huge size_t on conversion.
PanePlugIn& PrintDialog::pane(size_t index) const {
    return *panes_.at(index);
}

ControlRef PrintDialog::userPane(size_t paneIndex) const {
    return pane(paneIndex).userPane();
}

// The caller must have left the previous pane already, as nothing is hidden or closed here. The
// index is recorded before open(), so a pane that fails to open is still the current one and gets
// closed later; its failure is noted, not thrown.
void PrintDialog::openPane(int index) {
    PanePlugIn& plugIn = pane(static_cast<size_t>(index));
    // Loading and switchTo open only a pane that took the printer.
    R4400_INVARIANT(plugIn.initialized(), "only an initialised pane is opened");
    SetControlVisibility(plugIn.userPane(), true, false);
    current_ = index;
    OSStatus status = plugIn.open();
    if (status != noErr)
        failures_.push_back(
            hostWords("status.pane-failed-open",
                      {{"pane", plugIn.info().title}, {"status", describeStatus(status)}}));
}

// Stores the pane's controls in the tickets before closing it. A failed store is noted and the
// pane is closed all the same. current_ keeps the old index until openPane sets the new one.
void PrintDialog::leavePane(int index) {
    PanePlugIn& plugIn = pane(static_cast<size_t>(index));
    OSStatus status = plugIn.sync(session_, SyncDirection::PaneToTicket);
    if (status != noErr)
        failures_.push_back(
            hostWords("status.pane-failed-store",
                      {{"pane", plugIn.info().title}, {"status", describeStatus(status)}}));
    plugIn.close();
    SetControlVisibility(plugIn.userPane(), false, false);
}

// Matches the short name, title, bundle identifier or file name without its extension, so
// "finishing" finds Finishing.plugin. The short name is compared without lowering it, which
// requires it to be lower case already. The first match in pane order wins, and -1 means none.
int PrintDialog::findPane(const std::string& name) const {
    const std::string wanted = lowered(name);
    for (size_t i = 0; i < panes_.size(); ++i) {
        const PaneInfo& info = panes_[i]->info();
        std::string folder = std::filesystem::path(info.bundlePath).stem().string();
        if (wanted == info.name || wanted == lowered(info.title) ||
            wanted == lowered(info.bundleId) || wanted == lowered(folder))
            return static_cast<int>(i);
    }
    return -1;
}

// Both refusals are thrown before the current pane is touched, so a failed switch leaves the
// dialog as it was.
void PrintDialog::switchTo(const std::string& name) {
    int index = findPane(name);
    if (index < 0) {
        std::vector<std::string> names;
        for (const auto& plugIn : panes_)
            names.push_back(plugIn->info().name);
        throw HarnessError(Outcome::Refused,
                           "pane " + quoted(name) + ": no such pane (" + joined(names) + ")");
    }
    const PaneInfo& info = pane(static_cast<size_t>(index)).info();
    if (!info.initialized)
        throw HarnessError(
            Outcome::PaneFailed,
            hostWords("status.pane-unusable", {{"name", quoted(name)},
                                               {"pane", info.title},
                                               {"status", describeStatus(info.initStatus)}}));
    // Asking for the pane already open changes nothing: it is neither stored nor closed and
    // reopened.
    if (index == current_) return;
    if (current_ >= 0) leavePane(current_);
    openPane(index);
    checkSavedChoices();
}

} // namespace pane_harness
