// The print dialog's life: the session with its tickets built from the
// dialog's own settings, the window with its Print button, and the end of
// it all in the order the panes need.
#include <pane_harness/print_dialog.h>

#include <pane_harness/dialog_language.h>

#include "cf_text.h"
#include "dialog_defaults.h"
#include "dialog_parts.h"
#include "dialog_tickets.h"
#include "equipment_probe.h"
#include "equipment_rules.h"
#include "pane_plugin.h"
#include "ppd_offer.h"

namespace pane_harness {

namespace {

// The alert responder for the panes' standard alerts: nobody is at the
// screen, so the default button answers.
DialogItemIndex answerAlert(const PXAlertInfo* alert, void*) {
    // Falls back to the OK button both when no alert info comes in and when the alert names no
    // default button, which is the value 0.
    return alert != nullptr && alert->defaultButton != 0
               ? alert->defaultButton
               : static_cast<DialogItemIndex>(kAlertStdAlertOKButton);
}

} // namespace

// The order matters: language and alert responder are in place before plug-in code runs, and
// loadPanes needs the session, the PPD, the window and the Print button that the two build steps
// leave behind.
PrintDialog::PrintDialog(const DialogSetup& setup) {
    try {
        if (setup.systemVersion) PXSetSystemVersion(*setup.systemVersion);
        if (setup.language) usePreferredLanguage(*setup.language);
        PXSetAlertResponder(answerAlert, nullptr);
        buildSession(setup);
        buildWindow();
        loadPanes(setup.pluginDir);
        findFeatures();
        checkSavedChoices();
        checkSavedFeatures();
    } catch (...) {
        // C++ runs no destructor for an object whose constructor throws, so a half-built dialog is
        // taken down here before the error goes on.
        close();
        throw;
    }
}

PrintDialog::~PrintDialog() {
    close();
}

// Fills the tickets first and puts them into the session last, so the panes, which get the session
// in loadPanes, meet complete settings. From here on, given tells what the caller asked for, while
// setup_ is the resolved copy that saved values may be added to.
void PrintDialog::buildSession(const DialogSetup& given) {
    checkSession(PMCreateSession(&session_), "session");
    checkSession(PXSessionCreateTicket(session_, kPMPrinterInfoTicketType, &printerInfo_),
                 "printer info");
    checkSession(PXSessionCreateTicket(session_, kPMPrintSettingsTicketType, &printSettings_),
                 "print settings");
    checkSession(PXSessionCreateTicket(session_, kPMPageFormatTicketType, &pageFormat_),
                 "page format");
    PMTicketRef paperInfo = kPMNoTicket;
    checkSession(PXSessionCreateTicket(session_, kPMPaperInfoTicketType, &paperInfo), "paper info");

    px::CFHolder<CFStringRef> ppdPath(makeString(given.ppdPath));
    // The PPD path has to be in the printer info ticket before PPDOffer is built from that ticket.
    checkSession(PMTicketSetCFString(printerInfo_, kPXPrinterInfoPPDPathKey, ppdPath.get()),
                 "PPD path");
    ppd_ = std::make_shared<const PPDOffer>(printerInfo_, given.ppdPath);
    setup_ = resolveDialogSettings(given, *ppd_);
    const DialogSetup& setup = setup_;
    writeInstalledOptions(printerInfo_, setup);
    checkEquipmentRules(printerInfo_, setup, *ppd_);
    // The saved file is loaded before writeDialogSettings, so that the dialog's own options are
    // written over saved keys and not the other way round.
    loadSettingsFile(printSettings_, setup);
    noteSavedChoices();
    if (auto unknown = restoreSavedPaper(printSettings_, *ppd_, setup_))
        changes_.push_back(std::move(*unknown));
    // A paper that setup_ holds although the caller gave none can only count as a saved one.
    // Testing setup_ alone would report a given paper as saved too.
    const bool paperSaved = !given.paper && setup_.paper.has_value();
    writeDialogSettings(printSettings_, paperInfo, setup);
    // What the dialog's own options left of the saved keys; what the panes
    // cannot read of collation, duplex and feed gives way to the PPD's default.
    std::vector<SettingChange> unreadable = unreadableDialogKeys(printSettings_);
    // Taken from given, not from setup_, because setup_ may by now hold a paper the caller never
    // named.
    const GivenDialogSettings givenSettings{given.paper || given.scaleToPaper,
                                            given.duplex.has_value(), given.collate.has_value(),
                                            given.feed.has_value()};
    std::vector<SettingChange> replaced;
    dialogSettings_ = completeDialogSettings(printSettings_, paperInfo, *ppd_, givenSettings,
                                             paperSaved, replaced);
    // Each unreadable saved key is matched with the completed setting that took its place. If that
    // setting came from the PPD's default, the change reports this value, and the words "kept in
    // the settings" in its reason become "the PPD's default stands". The change is recorded either
    // way, ahead of those in replaced.
    for (SettingChange& change : unreadable) {
        for (const DialogSetting& setting : dialogSettings_) {
            const bool same = (change.keyword == "PMCopyCollate" && setting.name == "collate") ||
                              (change.keyword == "PMDuplexing" && setting.name == "duplex") ||
                              (change.keyword == "PMPrimaryPaperFeed" && setting.name == "feed");
            if (!same || setting.source != SettingSource::PPDDefault) continue;
            change.to = setting.value;
            const std::string kept = "kept in the settings";
            if (size_t at = change.why.find(kept); at != std::string::npos)
                change.why.replace(at, kept.size(), "the PPD's default stands");
        }
        changes_.push_back(std::move(change));
    }
    for (SettingChange& change : replaced)
        changes_.push_back(std::move(change));
    checkDialogRules(printerInfo_, setup_, dialogSettings_, *ppd_);
    // The paper info goes into the page format only now that the default or chosen paper has been
    // written to it.
    checkSession(PMTicketSetTicket(pageFormat_, paperInfo, 0), "paper info");
    equipment_ = std::make_shared<EquipmentProbe>(session_, setup.ppdPath, setup.installed);

    checkSession(PXSessionSetTicket(session_, kPDE_PMPrinterInfoRef, printerInfo_), "printer info");
    checkSession(PXSessionSetTicket(session_, kPDE_PMPrintSettingsRef, printSettings_),
                 "print settings");
    checkSession(PXSessionSetTicket(session_, kPDE_PMPageFormatRef, pageFormat_), "page format");
}

void PrintDialog::buildWindow() {
    const Rect windowBounds{0, 0, 720, 700};
    // A Rect lists top, left, bottom, right: the window is 700 wide and 720 high, and the button
    // below is 80 by 20, set 20 in from the right and bottom edges.
    checkSession(PXCreateWindow(&windowBounds, CFSTR("Print"), &window_), "dialog window");
    const Rect buttonBounds{680, 600, 700, 680};
    checkSession(CreatePushButtonControl(window_, &buttonBounds, CFSTR("Print"), &printButton_),
                 "Print button");
    checkSession(SetWindowDefaultButton(window_, printButton_), "Print button");
}

// Runs at most once, whether called by the constructor's failure path, the destructor or both, and
// copes with a dialog that was only partly built.
void PrintDialog::close() {
    if (closed_) return;
    closed_ = true;
    if (current_ >= 0) pane(static_cast<size_t>(current_)).close();
    current_ = -1;
    // The list also holds panes that failed to initialise and were already terminated in
    // loadPanes, so terminate must bear a second call.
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
    // The session outlives the plug-ins because each was initialised with it.
    if (session_ != nullptr) PMRelease(session_);
    session_ = nullptr;
    // The responder is process-wide, and it goes last so that alerts raised while panes close or
    // terminate are still answered.
    PXSetAlertResponder(nullptr, nullptr);
}

} // namespace pane_harness
