// The print dialog: building the session and the window, loading the
// panes, moving between them, choosing, summarising and printing.
#include <pane_harness/print_dialog.h>

#include <pane_harness/dialog_language.h>

#include "cf_text.h"
#include "control_choice.h"
#include "dialog_tickets.h"
#include "equipment_probe.h"
#include "equipment_rules.h"
#include "lp_options.h"
#include "pane_plugin.h"
#include "pane_view.h"
#include "ppd_offer.h"
#include "reason_fixes.h"
#include "wording.h"

#include <algorithm>
#include <filesystem>

namespace pane_harness {
namespace {

// Turns a failed status of the session calls into one kind of error, with `what` naming the step
// that failed.
void checkSession(OSStatus status, const std::string& what) {
    if (status != noErr)
        throw HarnessError(Outcome::PaneFailed, "cannot build the print session: " + what + ": " +
                                                    describeStatus(status));
}

// The alert responder for the panes' standard alerts: nobody is at the
// screen, so the default button answers.
DialogItemIndex answerAlert(const PXAlertInfo* alert, void*) {
    // Without alert details, or with no default button named, the OK button answers.
    return alert != nullptr && alert->defaultButton != 0
               ? alert->defaultButton
               : static_cast<DialogItemIndex>(kAlertStdAlertOKButton);
}

// Copies the controls in reading order, so the result can be searched as one list and outlives the
// lines it came from.
std::vector<PlacedControl> flattened(const std::vector<std::vector<PlacedControl>>& lines) {
    std::vector<PlacedControl> all;
    for (const auto& line : lines)
        all.insert(all.end(), line.begin(), line.end());
    return all;
}

// The PPD keyword and options of a control, from its pane.
void addKeywords(const PanePlugIn& plugIn, PlacedControl& placed) {
    ControlView& view = placed.view;
    // A control for which the pane names no keyword keeps both fields as they were, and its items
    // get no option.
    if (!plugIn.keywordsOf(placed.control, view.keyword, view.options)) return;
    // Items and options are paired by place: options[0] goes to the first menu item. The shorter
    // list ends the pairing, so surplus items stay without an option.
    for (size_t k = 0; k < view.items.size() && k < view.options.size(); ++k)
        view.items[k].option = view.options[k];
}

// The fix follows the reason after a semicolon, and is dropped with its semicolon when there is
// nothing to suggest.
std::string withFix(const Reason& reason) {
    const std::string fix = describeFix(reason.fix);
    return describeReason(reason) + (fix.empty() ? "" : "; " + fix);
}

// ": <the first reason>; <its fix>" for a disabled control or item, ""
// when the pane gave none. A control greyed for want of choices is
// answered with the first reason of an item that was taken away: the one
// asked for (`wanted`), when it was.
std::string firstReason(const ControlView& control, const MenuItemView* item,
                        const MenuItemView* wanted = nullptr) {
    // With no item given, the question is about the control itself.
    const std::vector<Reason>& reasons = item != nullptr ? item->reasons : control.reasons;
    if (reasons.empty()) return {};
    // Any source but Choices explains itself. Choices only says that too little is left to choose
    // from, so the cause is looked for on the items below.
    if (reasons.front().source != ReasonSource::Choices) return ": " + withFix(reasons.front());
    std::vector<const MenuItemView*> candidates;
    // The wanted item goes first so that its reason wins. It comes up again among the control's
    // items, which does no harm as the first hit returns.
    if (wanted != nullptr) candidates.push_back(wanted);
    for (const MenuItemView& other : control.items)
        candidates.push_back(&other);
    for (const MenuItemView* other : candidates)
        if (!other->enabled && !other->reasons.empty())
            return ": " + describeReason(reasons.front()) + "; " + quoted(other->text) + ": " +
                   withFix(other->reasons.front());
    // No disabled item carries a reason, so the control's own has to do.
    return ": " + describeReason(reasons.front());
}

// The printer the panes are made for, as its PPD names it.
constexpr const char* kPressMaker = "TORVAND";
// Used both for the comparison with the PPD's model and in the refusal text, so it must match the
// PPD's value to the letter.
constexpr const char* kPressModel = "TORVAND quellix PRESS R4400";
// What a pane answers for any other printer (and for a session without a
// ticket, which the dialog never builds).
constexpr OSStatus kPaneNotSupported = -30891;

// Why a pane refused the printer, in the PPD's own words: the maker and
// model it names. A PPD that names the press leaves the status's words.
std::string refusedPrinter(const PPDOffer& ppd, OSStatus status) {
    // An unset maker or model never equals a text, so a PPD that lacks either gets the longer
    // answer below.
    if (ppd.maker() == kPressMaker && ppd.model() == kPressModel) return describeStatus(status);
    // Gives "the maker" with the quoted value, or "no maker" when the PPD is silent.
    auto named = [](const std::optional<std::string>& value, const std::string& what) {
        return value ? "the " + what + " " + quoted(*value) : "no " + what;
    };
    return std::string("the printer is not a ") + kPressModel + ": its PPD names " +
           named(ppd.maker(), "maker") + " and " + named(ppd.model(), "model") + " (" +
           std::to_string(status) + ")";
}

// The keywords the dialog itself sets, and the option that sets each.
const char* dialogOptionFor(const std::string& keyword) {
    if (keyword == "PageSize") return "--paper";
    if (keyword == "Collate") return "--collate";
    if (keyword == "Duplex") return "--duplex";
    if (keyword == "InputSlot" || keyword == "ManualFeed") return "--feed";
    return nullptr;
}

} // namespace

std::string ControlView::chosenOption() const {
    // A popup's value counts from 1 and a checkbox's from 0: popup value 3 and checkbox value 2
    // would both mean options[2], and a cleared checkbox means options[0].
    const int position = kind == ControlKind::Popup ? value - 1 : value;
    // A popup with nothing chosen has value 0, which becomes -1 here and gives "".
    if (position < 0 || static_cast<size_t>(position) >= options.size()) return {};
    return options[static_cast<size_t>(position)];
}

std::string ControlView::chosenText() const {
    // A checkbox has no items to name, and a popup value outside 1 to the item count has no text.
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

// Label or ID must match exactly, and the first control in reading order wins. The pointer leads
// into this view and is good only as long as the view is.
const ControlView* PaneView::find(const std::string& label) const {
    for (const auto& line : lines)
        for (const ControlView& control : line)
            if (control.label == label || control.id == label) return &control;
    return nullptr;
}

PrintDialog::PrintDialog(const DialogSetup& setup) {
    try {
        // System version, language and alert responder are set before any pane is loaded, since
        // pane code runs from loadPanes on.
        if (setup.systemVersion) PXSetSystemVersion(*setup.systemVersion);
        if (setup.language) usePreferredLanguage(*setup.language);
        PXSetAlertResponder(answerAlert, nullptr);
        buildSession(setup);
        buildWindow();
        loadPanes(setup.pluginDir);
        // Needs the panes open: only then can what they show be compared with what the settings
        // file held.
        checkSavedChoices();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so what was built so
        // far is taken down here.
        close();
        throw;
    }
}

PrintDialog::~PrintDialog() {
    close();
}

// Builds the tickets, fills them and only then hands them to the session. The order of the steps
// matters: the settings file is read into an empty ticket, its choices are noted, and the dialog's
// own settings are written afterwards.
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

    CFHolder<CFStringRef> ppdPath(makeString(given.ppdPath));
    // PPDOffer opens the PPD named in this ticket, so the path has to be in place first.
    checkSession(PMTicketSetCFString(printerInfo_, kPXPrinterInfoPPDPathKey, ppdPath.get()),
                 "PPD path");
    ppd_ = std::make_shared<const PPDOffer>(printerInfo_, given.ppdPath);
    setup_ = resolveDialogSettings(given, *ppd_);
    // Another name for setup_, not a copy: a change made to setup_ further down is what
    // writeDialogSettings gets to read.
    const DialogSetup& setup = setup_;
    writeInstalledOptions(printerInfo_, setup);
    checkEquipmentRules(printerInfo_, setup, *ppd_);
    loadSettingsFile(printSettings_, setup);
    // Must stand between loading the file and writing the dialog's settings. Any later, and the
    // dialog's own values would be taken for saved choices.
    noteSavedChoices();
    if (auto unknown = restoreSavedPaper(printSettings_, *ppd_, setup_))
        changes_.push_back(std::move(*unknown));
    // Comes after the file, so that the dialog's settings are written on top of the saved ones.
    writeDialogSettings(printSettings_, paperInfo, setup);
    // What the dialog's own options left of the saved keys.
    for (SettingChange& change : unreadableDialogKeys(printSettings_))
        changes_.push_back(std::move(change));
    // The paper info goes into the page format only after writeDialogSettings has had it to fill.
    checkSession(PMTicketSetTicket(pageFormat_, paperInfo, 0), "paper info");
    equipment_ = std::make_shared<EquipmentProbe>(session_, setup.ppdPath, setup.installed);

    // The panes are given the session alone when they are initialised, so the finished tickets are
    // published in it under these keys beforehand.
    checkSession(PXSessionSetTicket(session_, kPDE_PMPrinterInfoRef, printerInfo_), "printer info");
    checkSession(PXSessionSetTicket(session_, kPDE_PMPrintSettingsRef, printSettings_),
                 "print settings");
    checkSession(PXSessionSetTicket(session_, kPDE_PMPageFormatRef, pageFormat_), "page format");
}

void PrintDialog::buildWindow() {
    // A Rect lists top, left, bottom, right: the window is 700 wide and 720 high, the button below
    // 80 wide and 20 high.
    const Rect windowBounds{0, 0, 720, 700};
    checkSession(PXCreateWindow(&windowBounds, CFSTR("Print"), &window_), "dialog window");
    const Rect buttonBounds{680, 600, 700, 680};
    // The button has to exist before the panes load, because loadPanes counts the handlers they
    // install on it.
    checkSession(CreatePushButtonControl(window_, &buttonBounds, CFSTR("Print"), &printButton_),
                 "Print button");
    checkSession(SetWindowDefaultButton(window_, printButton_), "Print button");
}

void PrintDialog::loadPanes(const std::string& pluginDir) {
    std::error_code error;
    std::vector<std::string> bundles;
    // With an error code passed in, a folder that cannot be opened gives no entries and is
    // reported below, in the dialog's own words.
    for (const auto& entry : std::filesystem::directory_iterator(pluginDir, error))
        if (entry.path().extension() == ".plugin") bundles.push_back(entry.path().string());
    if (error)
        throw HarnessError(Outcome::BadInput,
                           "plug-in folder " + pluginDir + ": " + error.message());
    // A directory lists its entries in no fixed order. Sorting makes the pane order, and so the
    // pane opened first, the same on every run.
    std::sort(bundles.begin(), bundles.end());

    // The number of handlers before any pane is loaded, the baseline for spotting one that a
    // failed pane leaves behind.
    ItemCount printHandlers = PXCountEventHandlers(GetControlEventTarget(printButton_));
    for (const std::string& path : bundles) {
        auto plugIn = std::make_unique<PanePlugIn>(path);
        // A damaged file of the bundle fails the run, after what it cost.
        auto tellProblems = [&] {
            for (std::string& problem : plugIn->newProblems())
                failures_.push_back(std::move(problem));
        };
        std::string why;
        // An empty `why` means a plug-in that is simply no pane, which is passed over in silence;
        // otherwise the reason is kept as a failure.
        if (!plugIn->isPane(why)) {
            if (!why.empty()) failures_.push_back(why);
            tellProblems();
            continue;
        }
        // A plug-in that does not load is left out of panes_, unlike one that loads and then fails
        // to initialise. The other plug-ins still get their turn.
        if (!plugIn->load(why)) {
            failures_.push_back(why);
            tellProblems();
            continue;
        }
        // The pane receives the window and the session here, so both must be complete by now.
        OSStatus status = plugIn->initialize(window_, session_);
        if (status != noErr) {
            // The not-supported status is explained through the PPD's maker and model, every other
            // one through its own description.
            std::string message = "the " + plugIn->info().title + " pane cannot be used: " +
                                  (status == kPaneNotSupported ? refusedPrinter(*ppd_, status)
                                                               : describeStatus(status));
            // A nib that does not load says itself what is wrong with it.
            const bool nibFailed = status == kIBCarbonRuntimeCantFindNibFile ||
                                   status == kIBCarbonRuntimeObjectNotOfRequestedType ||
                                   status == kIBCarbonRuntimeCantFindObject;
            // Used only for the nib statuses above, so that an error text is not attached to a
            // failure of another kind.
            const char* nibError = PXNibGetLastError();
            if (nibFailed && nibError != nullptr && *nibError != '\0')
                message += " (" + std::string(nibError) + ")";
            failures_.push_back(message);
            // Terminated before the handlers are counted, so a handler that the pane removes while
            // ending is not held against it.
            plugIn->terminate();
            // A pane that installed its Print handler before failing must
            // have taken it away again: its context is gone.
            if (PXCountEventHandlers(GetControlEventTarget(printButton_)) > printHandlers)
                printLocked_ = plugIn->info().title;
        } else {
            // Handlers of a working pane are legitimate and raise the baseline. If the first pane
            // brings it from 0 to 1 and a failing second leaves 2, 2 > 1 locks printing.
            printHandlers = PXCountEventHandlers(GetControlEventTarget(printButton_));
            // Every pane starts hidden; openPane shows the one in use.
            SetControlVisibility(plugIn->userPane(), false, false);
        }
        tellProblems();
        // A pane that failed to initialise is kept as well, so that switchTo can say why it cannot
        // be used. Loops over panes_ therefore have to test initialized() before reading controls.
        panes_.push_back(std::move(plugIn));
    }
    if (panes_.empty() && failures_.empty()) failures_.push_back("no pane plug-in in " + pluginDir);
    // Opens the first usable pane in sorted order and no other. If there is none, current_ stays
    // below 0 and hasPanes() is false.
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
    // Tells whether a pane is open, not whether panes_ has entries: panes that all failed to
    // initialise give false.
    return current_ >= 0;
}

PanePlugIn& PrintDialog::pane(size_t index) const {
    // at() throws on an index out of range, so a wrong index does not read past the vector.
    return *panes_.at(index);
}

ControlRef PrintDialog::userPane(size_t paneIndex) const {
    return pane(paneIndex).userPane();
}

void PrintDialog::openPane(int index) {
    PanePlugIn& plugIn = pane(static_cast<size_t>(index));
    // The controls are made visible before the pane's own open code runs.
    SetControlVisibility(plugIn.userPane(), true, false);
    // Set before open() is called, so a pane that fails to open is still the current one. The
    // failure is noted and not thrown.
    current_ = index;
    OSStatus status = plugIn.open();
    if (status != noErr)
        failures_.push_back("the " + plugIn.info().title +
                            " pane failed to open: " + describeStatus(status));
}

void PrintDialog::leavePane(int index) {
    PanePlugIn& plugIn = pane(static_cast<size_t>(index));
    // The pane's settings are stored in the ticket before it is closed. A failure to store is
    // noted, and the pane is left all the same.
    OSStatus status = plugIn.sync(session_, SyncDirection::PaneToTicket);
    if (status != noErr)
        failures_.push_back("the " + plugIn.info().title +
                            " pane failed to store its settings: " + describeStatus(status));
    plugIn.close();
    SetControlVisibility(plugIn.userPane(), false, false);
}

// Accepts the short name, the title, the bundle ID or the bundle's file name without its
// extension, in any case. The first pane that fits wins; -1 means none.
int PrintDialog::findPane(const std::string& name) const {
    const std::string wanted = lower(name);
    for (size_t i = 0; i < panes_.size(); ++i) {
        const PaneInfo& info = panes_[i]->info();
        std::string folder = std::filesystem::path(info.bundlePath).stem().string();
        // info.name is compared as it stands while the others are lowered, so it has to be in
        // lower case already to be found.
        if (wanted == info.name || wanted == lower(info.title) || wanted == lower(info.bundleId) ||
            wanted == lower(folder))
            return static_cast<int>(i);
    }
    return -1;
}

void PrintDialog::noteSavedChoices() {
    // Without a settings file saved_ stays empty, and checkSavedChoices returns at once.
    if (!setup_.settingsFile) return;
    // The ticket was empty before the file: whatever it holds now is saved.
    for (const auto& [keyword, option] : ppdDictionary())
        saved_[keyword] = option;
}

// A saved choice that a pane shows otherwise than saved was changed by the
// pane: it does not offer the option, or the pass moved it off an option
// the equipment or the rules took away. Each change is reported once; a
// keyword the user chose since is the user's.
void PrintDialog::checkSavedChoices() {
    if (saved_.empty()) return;
    for (size_t i = 0; i < panes_.size(); ++i) {
        if (!panes_[i]->initialized()) continue;
        bool changed = false;
        // This first look goes without reasons, because collecting them reads the controls of all
        // usable panes. Only a pane that shows a difference is read again with them.
        for (const PlacedControl& placed : flattened(paneLines(i, false))) {
            auto saved = saved_.find(placed.view.keyword);
            const std::string now = placed.view.chosenOption();
            // An empty `now` means the control's value maps to no option, which does not count as
            // a change.
            changed = changed || (saved != saved_.end() && !now.empty() && now != saved->second);
        }
        if (!changed) continue;
        for (const PlacedControl& placed : flattened(paneLines(i, true))) {
            const ControlView& control = placed.view;
            auto saved = saved_.find(control.keyword);
            const std::string now = control.chosenOption();
            if (saved == saved_.end() || now.empty() || now == saved->second) continue;
            // Copies the saved option before it is overwritten at the end of the turn.
            SettingChange change{
                panes_[i]->info().title, control.keyword, saved->second, now, "", std::nullopt};
            auto at = std::find(control.options.begin(), control.options.end(), saved->second);
            // The saved option is not among the control's options at all, so there is no reason to
            // look up; the offered ones are listed instead.
            if (at == control.options.end()) {
                change.why = "the PPD offers no such option (" + joined(control.options) + ")";
            } else {
                // Options and menu items run in parallel, so the option's place is also the place
                // of the item that carries its reasons.
                const size_t position = static_cast<size_t>(at - control.options.begin());
                const std::vector<Reason>& reasons =
                    control.kind == ControlKind::Popup && position < control.items.size()
                        ? control.items[position].reasons
                        : control.reasons;
                // A checkbox names the reason that ruled out the saved option.
                auto reason = std::find_if(reasons.begin(), reasons.end(), [&](const Reason& r) {
                    return r.ruledOut == saved->second;
                });
                // No reason names the saved option, so the first one given is the best explanation
                // left.
                if (reason == reasons.end() && !reasons.empty()) reason = reasons.begin();
                if (reason != reasons.end()) {
                    change.why = describeReason(*reason);
                    change.reason = *reason;
                } else {
                    change.why = "the pane changed it";
                }
            }
            // The option now shown becomes the saved one. Without this, every later check would
            // report the same change again; with it, a further move by the pane is still noticed.
            saved->second = now;
            changes_.push_back(std::move(change));
        }
    }
}

void PrintDialog::switchTo(const std::string& name) {
    int index = findPane(name);
    if (index < 0) {
        std::vector<std::string> names;
        for (const auto& plugIn : panes_)
            names.push_back(plugIn->info().name);
        // The message lists the short names of all panes, including those that cannot be used.
        throw HarnessError(Outcome::Refused,
                           "pane " + quoted(name) + ": no such pane (" + joined(names) + ")");
    }
    const PaneInfo& info = pane(static_cast<size_t>(index)).info();
    // The status kept from initialisation is told again here, since the pane stayed in the list
    // for this purpose.
    if (!info.initialized)
        throw HarnessError(Outcome::PaneFailed,
                           "pane " + quoted(name) + ": the " + info.title +
                               " pane cannot be used: " + describeStatus(info.initStatus));
    // Asking for the current pane does nothing: it is neither stored nor closed and opened again.
    if (index == current_) return;
    // The old pane is left first, so its settings are in the ticket by the time the new one opens.
    if (current_ >= 0) leavePane(current_);
    openPane(index);
    // Storing one pane and opening another may have moved a saved choice.
    checkSavedChoices();
}

std::vector<std::vector<PlacedControl>> PrintDialog::paneLines(size_t paneIndex,
                                                               bool withReasons) const {
    const PanePlugIn& plugIn = pane(paneIndex);
    // The controls are read afresh on every call. Lists taken earlier are snapshots and do not
    // follow a later choice.
    std::vector<std::vector<PlacedControl>> lines = readPaneControls(plugIn.userPane());
    for (auto& line : lines)
        for (PlacedControl& placed : line)
            addKeywords(plugIn, placed);
    // addReasons calls back into this method with false for every usable pane. Passing true there
    // would never end.
    if (withReasons) addReasons(paneIndex, lines);
    return lines;
}

// The pane's reasons, each on the control or items it disabled, made whole
// with where its state is shown and what lifts it.
void PrintDialog::addReasons(size_t paneIndex,
                             std::vector<std::vector<PlacedControl>>& lines) const {
    std::vector<PaneReason> given;
    // A pane that fails to give reasons is treated like one that has none.
    if (pane(paneIndex).reasons(given) != noErr || given.empty()) return;
    // Maps each keyword to the pane and control that show it, over all usable panes, since the
    // state behind a reason may be shown in another pane. emplace keeps the first control of a
    // keyword.
    ShownKeywords shown;
    for (size_t i = 0; i < panes_.size(); ++i) {
        if (!panes_[i]->initialized()) continue;
        for (const PlacedControl& placed : flattened(paneLines(i, false)))
            if (!placed.view.keyword.empty())
                shown.emplace(placed.view.keyword,
                              ShownKeyword{panes_[i]->info().title, placed.view});
    }
    for (const PaneReason& reason : given) {
        for (auto& line : lines) {
            for (PlacedControl& placed : line) {
                ControlView& control = placed.view;
                // A reason is tied to controls by keyword alone, so each control of this pane with
                // that keyword gets it.
                if (control.keyword != reason.keyword) continue;
                Reason made = completeReason(reason, shown, *ppd_, *equipment_);
                // Reasons of source "choices" concern the popup as a whole, and a checkbox has no
                // items; both go on the control. The rest belong to menu items.
                const bool onItems =
                    control.kind == ControlKind::Popup && reason.source != "choices";
                if (!onItems) {
                    control.reasons.push_back(std::move(made));
                } else if (reason.position < 0) {
                    // A negative position means the reason holds for every item.
                    for (MenuItemView& item : control.items)
                        item.reasons.push_back(made);
                } else if (static_cast<size_t>(reason.position) < control.items.size()) {
                    // The position counts from 0, unlike the popup's value. One beyond the menu is
                    // dropped by the test above.
                    control.items[static_cast<size_t>(reason.position)].reasons.push_back(made);
                }
            }
        }
    }
}

PaneView PrintDialog::view(size_t paneIndex, bool withReasons) const {
    const PanePlugIn& plugIn = pane(paneIndex);
    PaneView view;
    view.title = plugIn.info().title;
    view.bundleId = plugIn.info().bundleId;
    view.width = plugIn.width();
    view.height = plugIn.height();
    // Only the views are kept. The control handles stay inside the dialog, so a PaneView is plain
    // data.
    for (const auto& line : paneLines(paneIndex, withReasons)) {
        view.lines.emplace_back();
        for (const PlacedControl& placed : line)
            view.lines.back().push_back(placed.view);
    }
    return view;
}

PaneView PrintDialog::show(bool withReasons) const {
    if (current_ < 0) throw HarnessError(Outcome::PaneFailed, "no pane could be initialised");
    return view(static_cast<size_t>(current_), withReasons);
}

// Works on the current pane only: finds the control, checks that it and the item are enabled, and
// then simulates the click, so the pane's own handlers run as for a person. Nothing is changed
// when the choice is refused before the click.
void PrintDialog::choose(const std::string& label, const std::string& item) {
    if (current_ < 0) throw HarnessError(Outcome::PaneFailed, "no pane could be initialised");
    const PanePlugIn& shown = pane(static_cast<size_t>(current_));
    const std::string where = "the " + shown.info().title + " pane";
    const std::vector<PlacedControl> controls =
        flattened(paneLines(static_cast<size_t>(current_), true));

    // Other panes are searched only when the current one has no match. A label that fits several
    // controls here is left to findControl.
    if (matchControls(controls, label).empty()) {
        // A person who names a control of another pane is told where it is.
        for (size_t i = 0; i < panes_.size(); ++i) {
            if (static_cast<int>(i) == current_ || !panes_[i]->initialized()) continue;
            if (!matchControls(flattened(paneLines(i, false)), label).empty())
                throw HarnessError(Outcome::Refused,
                                   "set " + quoted(label) + ": " + where +
                                       " has no such control; the " + panes_[i]->info().title +
                                       " pane has it (pane " + panes_[i]->info().name + ")");
        }
    }
    const PlacedControl& target = findControl(controls, label, where);
    const std::string what = "set " + quoted(target.view.label) + " in " + where;
    // Tested before the item is resolved for good, so a disabled control is reported as such even
    // when the item does not exist.
    if (!target.view.enabled) {
        const MenuItemView* wanted = nullptr;
        // The item is looked up only to improve the message: firstReason prefers the reason of the
        // item asked for.
        try {
            if (target.view.kind == ControlKind::Popup)
                wanted = &target.view.items.at(
                    static_cast<size_t>(choiceValue(target.view, item, what)) - 1);
        } catch (const HarnessError&) {
            // An item the control lacks: the control's own reason is enough.
        }
        throw HarnessError(Outcome::Refused, what + ": the control is disabled" +
                                                 firstReason(target.view, nullptr, wanted));
    }
    // For a popup this is the item's number counting from 1, hence the subtraction below.
    const SInt16 value = choiceValue(target.view, item, what);
    if (target.view.kind == ControlKind::Popup) {
        const MenuItemView& found = target.view.items[static_cast<size_t>(value) - 1];
        // The simulated hit is given just a value, so a disabled item is turned down here, with
        // the pane's reason for it.
        if (!found.enabled)
            throw HarnessError(Outcome::Refused, what + ": the item " + quoted(found.text) +
                                                     " is disabled" +
                                                     firstReason(target.view, &found));
    }
    OSStatus status = PXSimulateControlHit(target.control, value);
    if (status == paramErr)
        throw HarnessError(Outcome::Refused, what + ": the dialog refused the choice");
    // eventNotHandledErr only says that no handler claimed the event, which is no failure of the
    // choice.
    if (status != noErr && status != eventNotHandledErr)
        throw HarnessError(Outcome::PaneFailed, what + ": " + describeStatus(status));
    // The user's choice replaces the saved one.
    saved_.erase(target.view.keyword);
    // Runs after the erase above, or the user's own choice would be reported as a change made by
    // the pane. Other saved choices may have moved along with it.
    checkSavedChoices();
}

void PrintDialog::chooseKeyword(const std::string& keyword, const std::string& option) {
    const std::string what = "-o " + keyword + "=" + option;
    if (current_ < 0) throw HarnessError(Outcome::PaneFailed, "no pane could be initialised");
    // The keyword as written, else in any case when only one control has it.
    struct Found {
        // The pane's index and the control's ID are kept, not the control itself: the lists read
        // in the loop are gone after each turn.
        size_t pane;
        std::string id;
    };
    std::vector<Found> exact, anyCase;
    for (size_t i = 0; i < panes_.size(); ++i) {
        if (!panes_[i]->initialized()) continue;
        for (const PlacedControl& placed : flattened(paneLines(i, false))) {
            if (placed.view.keyword == keyword) exact.push_back({i, placed.view.id});
            if (lower(placed.view.keyword) == lower(keyword))
                anyCase.push_back({i, placed.view.id});
        }
    }
    // An exact match is in both lists, but anyCase counts only when no control is spelled exactly
    // so. "pagesize" can thus still find PageSize, if one control alone fits.
    const std::vector<Found>& found = !exact.empty() ? exact : anyCase;
    if (found.size() == 1) {
        // choose looks at the current pane only, so the control's pane must be opened first. That
        // pane stays current afterwards.
        switchTo(panes_[found.front().pane]->info().name);
        choose(found.front().id, option);
        return;
    }
    // From here on the option cannot be set, and the keyword is looked up in the PPD only to pick
    // the message: set by a dialog option, unknown to the PPD, or shown by no pane.
    const std::string known = ppd_->findKeyword(keyword);
    if (const char* dialogOption = dialogOptionFor(known))
        throw HarnessError(Outcome::Refused,
                           what + ": the dialog sets " + known + ": use " + dialogOption);
    // An empty `known` got past the test above because no dialog option belongs to the empty
    // keyword.
    if (known.empty())
        throw HarnessError(Outcome::Refused, what + ": the PPD has no keyword " + keyword);
    throw HarnessError(Outcome::Refused, what + ": no pane shows " + known);
}

// Answers without opening another pane or changing a value, so asking does not disturb the dialog.
WhyAnswer PrintDialog::why(const std::string& label, const std::optional<std::string>& item) const {
    if (current_ < 0) throw HarnessError(Outcome::PaneFailed, "no pane could be initialised");
    // The current pane first, then the others in folder order.
    std::vector<size_t> order{static_cast<size_t>(current_)};
    for (size_t i = 0; i < panes_.size(); ++i)
        if (static_cast<int>(i) != current_ && panes_[i]->initialized()) order.push_back(i);
    for (size_t i : order) {
        const std::vector<PlacedControl> controls = flattened(paneLines(i, true));
        // The first pane with a match settles the answer, and panes after it are not looked at.
        if (matchControls(controls, label).empty()) continue;
        const std::string where = "the " + panes_[i]->info().title + " pane";
        const PlacedControl& target = findControl(controls, label, where);
        WhyAnswer answer{panes_[i]->info().title, target.view, std::nullopt};
        // The item is stored as an index into the control's items, counting from 0, while
        // choiceValue counts popup items from 1.
        if (item && target.view.kind == ControlKind::Popup)
            answer.item =
                static_cast<size_t>(choiceValue(
                    target.view, *item, "why " + quoted(target.view.label) + " in " + where)) -
                1;
        else if (item)
            (void)choiceValue(target.view, *item, "why " + quoted(target.view.label));
        return answer;
    }
    // Only the current pane's labels are offered as a hint, though all usable panes were searched.
    std::vector<std::string> labels;
    for (const PlacedControl& c : flattened(paneLines(static_cast<size_t>(current_), false)))
        labels.push_back(c.view.label);
    throw HarnessError(Outcome::Refused, "why " + quoted(label) + ": no pane has such a control (" +
                                             joined(labels) + ")");
}

std::vector<PaneSummary> PrintDialog::summary() {
    std::vector<PaneSummary> all;
    for (const auto& plugIn : panes_) {
        if (!plugIn->initialized()) continue;
        PaneSummary summary;
        summary.title = plugIn->info().title;
        OSStatus status = plugIn->summary(summary);
        // A pane that fails still gets its entry, with the title and whatever it filled in; the
        // status goes to the failures.
        if (status != noErr)
            failures_.push_back("the " + summary.title +
                                " pane gave no summary: " + describeStatus(status));
        all.push_back(std::move(summary));
    }
    return all;
}

// Sends a click to the Print button, where the panes' handlers may stop it. If none does, every
// pane stores its settings, and the result is read from the tickets.
PrintResult PrintDialog::print() {
    if (current_ < 0)
        throw HarnessError(Outcome::PaneFailed, "print: no pane could be initialised");
    // A failed pane left its handler on the button but its context is gone, so the click must not
    // be sent at all.
    if (!printLocked_.empty())
        throw HarnessError(Outcome::PaneFailed,
                           "print: the " + printLocked_ +
                               " pane failed but left its handler on the Print button");
    EventRef event = nullptr;
    checkSession(
        CreateEvent(kCFAllocatorDefault, kEventClassControl, kEventControlHit, 0, 0, &event),
        "the Print click");
    // The parameter is passed by address, hence a local copy of the button reference.
    ControlRef button = printButton_;
    OSStatus status =
        SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof button, &button);
    // Sent only if the button could be attached; otherwise the status of that step is reported
    // further down.
    if (status == noErr)
        status = SendEventToEventTarget(event, GetControlEventTarget(printButton_));
    // Released ahead of the checks, because each of them may throw.
    ReleaseEvent(event);
    // Success here means that a handler took the click for itself, which is how a pane stops the
    // print. eventNotHandledErr means that all let it pass.
    if (status == noErr) throw HarnessError(Outcome::PaneFailed, "print: a pane stopped the print");
    if (status != eventNotHandledErr)
        throw HarnessError(Outcome::PaneFailed,
                           "print: the Print click failed: " + describeStatus(status));

    try {
        storeSettings();
    } catch (const HarnessError& e) {
        // Keeps the outcome of the original error and only puts "print: " before its text.
        throw HarnessError(e.outcome(), std::string("print: ") + e.what());
    }
    // Read after storeSettings, because only then have all panes written their choices to the
    // ticket.
    PrintResult result{ppdDictionary(), {}};
    result.lp = lpOptions(*ppd_, result.ppd, printSettings_, pageFormat_);
    return result;
}

void PrintDialog::storeSettings() {
    if (current_ < 0) throw HarnessError(Outcome::PaneFailed, "no pane could be initialised");
    std::vector<std::string> failed;
    // Hidden panes are stored as well as the current one. All are tried before anything is thrown,
    // so one message names every pane that failed.
    for (const auto& plugIn : panes_) {
        if (!plugIn->initialized()) continue;
        OSStatus synced = plugIn->sync(session_, SyncDirection::PaneToTicket);
        if (synced != noErr)
            failed.push_back("the " + plugIn->info().title +
                             " pane failed to store its settings: " + describeStatus(synced));
    }
    if (!failed.empty()) throw HarnessError(Outcome::PaneFailed, joined(failed));
    // Storing may have moved a saved choice, so the changes are brought up to date before the
    // caller goes on.
    checkSavedChoices();
}

void PrintDialog::saveSettings(const std::string& path) const {
    CFStringRef error = nullptr;
    OSStatus status = PXTicketWriteToFile(printSettings_, path.c_str(), &error);
    // Takes over the error text at once, so that it is released on each way out, the throw
    // included.
    CFHolder<CFStringRef> ownError(error);
    if (status != noErr) {
        std::string reason = error != nullptr ? toString(error) : describeStatus(status);
        // The path is put in front only when the reason does not already hold it, so it is not
        // named twice.
        if (reason.find(path) == std::string::npos) reason = path + ": " + reason;
        throw HarnessError(Outcome::BadInput, "settings " + reason);
    }
}

std::vector<EquipmentUnit> PrintDialog::equipment() const {
    std::vector<EquipmentUnit> units;
    // Without a PPD there is nothing to list.
    if (!ppd_) return units;
    for (const std::string& keyword : ppd_->installable()) {
        EquipmentUnit unit;
        unit.keyword = keyword;
        const auto given = setup_.installed.find(keyword);
        // True when the settings name this unit. Otherwise the unit is shown with the PPD's
        // default, and `chosen` tells the two apart.
        unit.chosen = given != setup_.installed.end();
        unit.option = unit.chosen ? given->second : ppd_->defaultOf(keyword);
        unit.translation = ppd_->translationOf(keyword, unit.option);
        units.push_back(std::move(unit));
    }
    return units;
}

std::map<std::string, std::string> PrintDialog::ppdDictionary() const {
    std::map<std::string, std::string> entries;
    CFMutableDictionaryRef dict = nullptr;
    // A ticket without the dictionary gives an empty map, just like one that cannot be read. The
    // dictionary is only borrowed and is not released here.
    if (PMTicketGetPPDDict(printSettings_, 0, 0, &dict) != noErr || dict == nullptr) return entries;
    CFIndex count = CFDictionaryGetCount(dict);
    // Both arrays are filled in one call and must have room for every entry; keys[i] belongs to
    // values[i].
    std::vector<const void*> keys(static_cast<size_t>(count));
    std::vector<const void*> values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    for (size_t i = 0; i < keys.size(); ++i) {
        // Only pairs of strings are taken. The casts below rely on this test, so an entry with
        // another type on either side is skipped.
        if (CFGetTypeID(keys[i]) != CFStringGetTypeID() ||
            CFGetTypeID(values[i]) != CFStringGetTypeID())
            continue;
        entries[toString(static_cast<CFStringRef>(keys[i]))] =
            toString(static_cast<CFStringRef>(values[i]));
    }
    return entries;
}

void PrintDialog::close() {
    // Makes a second call harmless, whether it comes from the destructor or from elsewhere.
    if (closed_) return;
    closed_ = true;
    // The open pane is closed without being stored: choices not yet in the ticket are dropped
    // here, unlike in leavePane.
    if (current_ >= 0) pane(static_cast<size_t>(current_)).close();
    current_ = -1;
    // The panes end while the window and session still exist, as they were initialised with both.
    for (auto& plugIn : panes_)
        plugIn->terminate();
    // The window takes its controls, and the panes' handlers on them, along;
    // the plug-ins' code must stay loaded until then.
    if (window_ != nullptr) DisposeWindow(window_);
    window_ = nullptr;
    printButton_ = nullptr;
    // Only now that the window is gone may the plug-ins be released.
    for (auto& plugIn : panes_)
        plugIn->release();
    panes_.clear();
    // The session goes after the panes that were using it.
    if (session_ != nullptr) PMRelease(session_);
    session_ = nullptr;
    // Taken back last, so an alert raised while the panes are closing is still answered.
    PXSetAlertResponder(nullptr, nullptr);
}

} // namespace pane_harness
