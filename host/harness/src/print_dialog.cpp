// The print dialog: building the session and the window, loading the
// panes, moving between them, choosing, summarising and printing.
#include <pane_harness/print_dialog.h>

#include "cf_text.h"
#include "control_choice.h"
#include "dialog_tickets.h"
#include "pane_plugin.h"
#include "pane_view.h"
#include "ppd_offer.h"
#include "wording.h"

#include <algorithm>
#include <filesystem>

namespace pane_harness {
namespace {

void checkSession(OSStatus status, const std::string& what) {
    if (status != noErr)
        throw HarnessError(Outcome::PaneFailed, "cannot build the print session: " + what + ": " +
                                                    describeStatus(status));
}

// The alert responder for the panes' standard alerts: nobody is at the
// screen, so the default button answers.
DialogItemIndex answerAlert(const PXAlertInfo* alert, void*) {
    return alert != nullptr && alert->defaultButton != 0
               ? alert->defaultButton
               : static_cast<DialogItemIndex>(kAlertStdAlertOKButton);
}

} // namespace

std::string ControlView::chosenText() const {
    if (kind != ControlKind::Popup || value < 1 || static_cast<size_t>(value) > items.size())
        return {};
    return items[static_cast<size_t>(value) - 1].text;
}

std::vector<ControlView> PaneView::controls() const {
    std::vector<ControlView> all;
    for (const auto& line : lines)
        all.insert(all.end(), line.begin(), line.end());
    return all;
}

const ControlView* PaneView::find(const std::string& label) const {
    for (const auto& line : lines)
        for (const ControlView& control : line)
            if (control.label == label || control.id == label) return &control;
    return nullptr;
}

PrintDialog::PrintDialog(const DialogSetup& setup) {
    try {
        if (setup.systemVersion) PXSetSystemVersion(*setup.systemVersion);
        PXSetAlertResponder(answerAlert, nullptr);
        buildSession(setup);
        buildWindow();
        loadPanes(setup.pluginDir);
    } catch (...) {
        close();
        throw;
    }
}

PrintDialog::~PrintDialog() {
    close();
}

void PrintDialog::buildSession(const DialogSetup& setup) {
    checkSession(PMCreateSession(&session_), "session");
    checkSession(PXSessionCreateTicket(session_, kPMPrinterInfoTicketType, &printerInfo_),
                 "printer info");
    checkSession(PXSessionCreateTicket(session_, kPMPrintSettingsTicketType, &printSettings_),
                 "print settings");
    checkSession(PXSessionCreateTicket(session_, kPMPageFormatTicketType, &pageFormat_),
                 "page format");
    PMTicketRef paperInfo = kPMNoTicket;
    checkSession(PXSessionCreateTicket(session_, kPMPaperInfoTicketType, &paperInfo), "paper info");

    CFHolder<CFStringRef> ppdPath(makeString(setup.ppdPath));
    checkSession(PMTicketSetCFString(printerInfo_, kPXPrinterInfoPPDPathKey, ppdPath.get()),
                 "PPD path");
    writeInstalledOptions(printerInfo_, setup);
    {
        PPDOffer offer(printerInfo_, setup.ppdPath, dialogKeywords(setup));
        checkDialogSettings(setup, offer);
    }
    loadSettingsFile(printSettings_, setup);
    writeDialogSettings(printSettings_, paperInfo, setup);
    checkSession(PMTicketSetTicket(pageFormat_, paperInfo, 0), "paper info");

    checkSession(PXSessionSetTicket(session_, kPDE_PMPrinterInfoRef, printerInfo_), "printer info");
    checkSession(PXSessionSetTicket(session_, kPDE_PMPrintSettingsRef, printSettings_),
                 "print settings");
    checkSession(PXSessionSetTicket(session_, kPDE_PMPageFormatRef, pageFormat_), "page format");
}

void PrintDialog::buildWindow() {
    const Rect windowBounds{0, 0, 720, 700};
    checkSession(PXCreateWindow(&windowBounds, CFSTR("Print"), &window_), "dialog window");
    const Rect buttonBounds{680, 600, 700, 680};
    checkSession(CreatePushButtonControl(window_, &buttonBounds, CFSTR("Print"), &printButton_),
                 "Print button");
    checkSession(SetWindowDefaultButton(window_, printButton_), "Print button");
}

void PrintDialog::loadPanes(const std::string& pluginDir) {
    std::error_code error;
    std::vector<std::string> bundles;
    for (const auto& entry : std::filesystem::directory_iterator(pluginDir, error))
        if (entry.path().extension() == ".plugin") bundles.push_back(entry.path().string());
    if (error)
        throw HarnessError(Outcome::BadInput,
                           "plug-in folder " + pluginDir + ": " + error.message());
    std::sort(bundles.begin(), bundles.end());

    ItemCount printHandlers = PXCountEventHandlers(GetControlEventTarget(printButton_));
    for (const std::string& path : bundles) {
        auto plugIn = std::make_unique<PanePlugIn>(path);
        std::string why;
        if (!plugIn->isPane(why)) {
            if (!why.empty()) failures_.push_back(why);
            continue;
        }
        if (!plugIn->load(why)) {
            failures_.push_back(why);
            continue;
        }
        OSStatus status = plugIn->initialize(window_, session_);
        if (status != noErr) {
            std::string message =
                "the " + plugIn->info().title + " pane cannot be used: " + describeStatus(status);
            // A nib that does not load says itself what is wrong with it.
            const bool nibFailed = status == kIBCarbonRuntimeCantFindNibFile ||
                                   status == kIBCarbonRuntimeObjectNotOfRequestedType ||
                                   status == kIBCarbonRuntimeCantFindObject;
            const char* nibError = PXNibGetLastError();
            if (nibFailed && nibError != nullptr && *nibError != '\0')
                message += " (" + std::string(nibError) + ")";
            failures_.push_back(message);
            plugIn->terminate();
            // A pane that installed its Print handler before failing must
            // have taken it away again: its context is gone.
            if (PXCountEventHandlers(GetControlEventTarget(printButton_)) > printHandlers)
                printLocked_ = plugIn->info().title;
        } else {
            printHandlers = PXCountEventHandlers(GetControlEventTarget(printButton_));
            SetControlVisibility(plugIn->userPane(), false, false);
        }
        panes_.push_back(std::move(plugIn));
    }
    if (panes_.empty() && failures_.empty()) failures_.push_back("no pane plug-in in " + pluginDir);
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

PanePlugIn& PrintDialog::pane(size_t index) const {
    return *panes_.at(index);
}

ControlRef PrintDialog::userPane(size_t paneIndex) const {
    return pane(paneIndex).userPane();
}

void PrintDialog::openPane(int index) {
    PanePlugIn& plugIn = pane(static_cast<size_t>(index));
    SetControlVisibility(plugIn.userPane(), true, false);
    current_ = index;
    OSStatus status = plugIn.open();
    if (status != noErr)
        failures_.push_back("the " + plugIn.info().title +
                            " pane failed to open: " + describeStatus(status));
}

void PrintDialog::leavePane(int index) {
    PanePlugIn& plugIn = pane(static_cast<size_t>(index));
    OSStatus status = plugIn.sync(session_, SyncDirection::PaneToTicket);
    if (status != noErr)
        failures_.push_back("the " + plugIn.info().title +
                            " pane failed to store its settings: " + describeStatus(status));
    plugIn.close();
    SetControlVisibility(plugIn.userPane(), false, false);
}

int PrintDialog::findPane(const std::string& name) const {
    const std::string wanted = lower(name);
    for (size_t i = 0; i < panes_.size(); ++i) {
        const PaneInfo& info = panes_[i]->info();
        std::string folder = std::filesystem::path(info.bundlePath).stem().string();
        if (wanted == info.name || wanted == lower(info.title) || wanted == lower(info.bundleId) ||
            wanted == lower(folder))
            return static_cast<int>(i);
    }
    return -1;
}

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
        throw HarnessError(Outcome::PaneFailed,
                           "pane " + quoted(name) + ": the " + info.title +
                               " pane cannot be used: " + describeStatus(info.initStatus));
    if (index == current_) return;
    if (current_ >= 0) leavePane(current_);
    openPane(index);
}

PaneView PrintDialog::view(size_t paneIndex) const {
    const PanePlugIn& plugIn = pane(paneIndex);
    PaneView view;
    view.title = plugIn.info().title;
    view.bundleId = plugIn.info().bundleId;
    view.width = plugIn.width();
    view.height = plugIn.height();
    for (const auto& line : readPaneControls(plugIn.userPane())) {
        view.lines.emplace_back();
        for (const PlacedControl& placed : line)
            view.lines.back().push_back(placed.view);
    }
    return view;
}

PaneView PrintDialog::show() const {
    if (current_ < 0) throw HarnessError(Outcome::PaneFailed, "no pane could be initialised");
    return view(static_cast<size_t>(current_));
}

void PrintDialog::choose(const std::string& label, const std::string& item) {
    if (current_ < 0) throw HarnessError(Outcome::PaneFailed, "no pane could be initialised");
    const PanePlugIn& shown = pane(static_cast<size_t>(current_));
    const std::string where = "the " + shown.info().title + " pane";
    std::vector<PlacedControl> controls;
    for (auto& line : readPaneControls(shown.userPane()))
        controls.insert(controls.end(), line.begin(), line.end());

    const PlacedControl& target = findControl(controls, label, where);
    const std::string what = "set " + quoted(target.view.label) + " in " + where;
    if (!target.view.enabled)
        throw HarnessError(Outcome::Refused, what + ": the control is disabled");
    const SInt16 value = choiceValue(target.view, item, what);
    OSStatus status = PXSimulateControlHit(target.control, value);
    if (status == paramErr)
        throw HarnessError(Outcome::Refused, what + ": the dialog refused the choice");
    if (status != noErr && status != eventNotHandledErr)
        throw HarnessError(Outcome::PaneFailed, what + ": " + describeStatus(status));
}

std::vector<PaneSummary> PrintDialog::summary() {
    std::vector<PaneSummary> all;
    for (const auto& plugIn : panes_) {
        if (!plugIn->initialized()) continue;
        PaneSummary summary;
        summary.title = plugIn->info().title;
        OSStatus status = plugIn->summary(summary);
        if (status != noErr)
            failures_.push_back("the " + summary.title +
                                " pane gave no summary: " + describeStatus(status));
        all.push_back(std::move(summary));
    }
    return all;
}

PrintResult PrintDialog::print() {
    if (current_ < 0)
        throw HarnessError(Outcome::PaneFailed, "print: no pane could be initialised");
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
    ReleaseEvent(event);
    if (status == noErr) throw HarnessError(Outcome::PaneFailed, "print: a pane stopped the print");
    if (status != eventNotHandledErr)
        throw HarnessError(Outcome::PaneFailed,
                           "print: the Print click failed: " + describeStatus(status));

    std::vector<std::string> failed;
    for (const auto& plugIn : panes_) {
        if (!plugIn->initialized()) continue;
        OSStatus synced = plugIn->sync(session_, SyncDirection::PaneToTicket);
        if (synced != noErr)
            failed.push_back("the " + plugIn->info().title +
                             " pane failed to store its settings: " + describeStatus(synced));
    }
    if (!failed.empty()) throw HarnessError(Outcome::PaneFailed, "print: " + joined(failed));
    return PrintResult{ppdDictionary()};
}

void PrintDialog::saveSettings(const std::string& path) const {
    CFStringRef error = nullptr;
    OSStatus status = PXTicketWriteToFile(printSettings_, path.c_str(), &error);
    CFHolder<CFStringRef> ownError(error);
    if (status != noErr) {
        std::string reason = error != nullptr ? toString(error) : describeStatus(status);
        if (reason.find(path) == std::string::npos) reason = path + ": " + reason;
        throw HarnessError(Outcome::BadInput, "settings " + reason);
    }
}

std::map<std::string, std::string> PrintDialog::ppdDictionary() const {
    std::map<std::string, std::string> entries;
    CFMutableDictionaryRef dict = nullptr;
    if (PMTicketGetPPDDict(printSettings_, 0, 0, &dict) != noErr || dict == nullptr) return entries;
    CFIndex count = CFDictionaryGetCount(dict);
    std::vector<const void*> keys(static_cast<size_t>(count));
    std::vector<const void*> values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    for (size_t i = 0; i < keys.size(); ++i) {
        if (CFGetTypeID(keys[i]) != CFStringGetTypeID() ||
            CFGetTypeID(values[i]) != CFStringGetTypeID())
            continue;
        entries[toString(static_cast<CFStringRef>(keys[i]))] =
            toString(static_cast<CFStringRef>(values[i]));
    }
    return entries;
}

void PrintDialog::close() {
    if (closed_) return;
    closed_ = true;
    if (current_ >= 0) pane(static_cast<size_t>(current_)).close();
    current_ = -1;
    for (auto& plugIn : panes_)
        plugIn->terminate();
    // The window takes its controls, and the panes' handlers on them, along;
    // the plug-ins' code must stay loaded until then.
    if (window_ != nullptr) DisposeWindow(window_);
    window_ = nullptr;
    printButton_ = nullptr;
    for (auto& plugIn : panes_)
        plugIn->release();
    panes_.clear();
    if (session_ != nullptr) PMRelease(session_);
    session_ = nullptr;
    PXSetAlertResponder(nullptr, nullptr);
}

} // namespace pane_harness
