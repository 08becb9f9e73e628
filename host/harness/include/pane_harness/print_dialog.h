// The print dialog: one print session, its three tickets, the dialog window
// with its Print button, and one pane per dialog-extension plug-in found in
// a folder. pdehost is a command line around it; tests drive it directly.
//
//   pane_harness::DialogSetup setup;
//   setup.ppdPath = R4400_SAMPLE_PPD;
//   setup.pluginDir = R4400_PLUGIN_DIR;
//   {
//       pane_harness::PrintDialog dialog(setup);   // throws HarnessError (bad files)
//       dialog.switchTo("setup");                  // Sync + Close, then Open
//       dialog.choose("Media Type", "Coated");     // throws HarnessError (refused)
//       dialog.chooseKeyword("Punch", "2Hole");     // in the pane that shows it
//       pane_harness::PaneView view = dialog.show(); // with each disabled thing's reasons
//       pane_harness::PrintResult printed = dialog.print();
//   }                                             // Terminate, release, dispose
//   EXPECT_TRUE(pane_harness::checkLeaks().clean());
//
// Every failure is a HarnessError whose status says how pdehost ends.
#ifndef PANE_HARNESS_PRINT_DIALOG_H
#define PANE_HARNESS_PRINT_DIALOG_H

#include <pane_harness/reasons.h>
#include <platform/pde_interface.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pane_harness {

// How a run ends; the values are pdehost's exit statuses. SettingsChanged
// is what a strict run makes of a saved choice that loading, the equipment
// or the rules changed (a plain run warns of it and goes on). ServerRefused:
// the print server could not be reached, or refused a queue or a job.
enum class Outcome {
    Done = 0,
    PaneFailed = 1,
    BadInput = 2,
    Refused = 3,
    SettingsChanged = 4,
    ServerRefused = 5
};

class HarnessError : public std::runtime_error {
  public:
    HarnessError(Outcome outcome, const std::string& message, std::vector<Reason> reasons = {})
        : std::runtime_error(message), outcome_(outcome), reasons_(std::move(reasons)) {}
    Outcome outcome() const { return outcome_; }
    // A refused choice: every reason that blocks it; empty for other failures.
    const std::vector<Reason>& reasons() const { return reasons_; }

  private:
    Outcome outcome_;
    std::vector<Reason> reasons_;
};

// The printer and what the dialog itself sets before the panes see the tickets.
struct DialogSetup {
    std::string ppdPath;
    std::string pluginDir;
    // InstallableOptions keyword -> option keyword, each as the PPD spells
    // it or in another case where that names one keyword or option.
    std::map<std::string, std::string> installed;
    // Print settings saved earlier; loaded before the options below apply.
    std::optional<std::string> settingsFile;
    // A settings file that does not exist yet is no error (it will be written).
    bool settingsFileMayBeMissing = false;
    // Page-format paper: a PageSize option keyword or its translation, in
    // any case where that names one paper. Unset, the paper the settings
    // file saved stands, else the PPD's default.
    std::optional<std::string> paper;
    // Scale pages to this paper (mapping type 2 with the paper as media name).
    std::optional<std::string> scaleToPaper;
    // Switches off a scaling to paper that the settings file holds.
    bool scalingOff = false;
    std::optional<SInt32> duplex; // kPMDuplexNone, kPMDuplexNoTumble, kPMDuplexTumble
    std::optional<bool> collate;
    // An InputSlot option keyword or its translation, or "manual" for the
    // manual feed, in any case where that names one.
    std::optional<std::string> feed;
    // As Gestalt answers it, BCD (0x1049); unset leaves the platform's default.
    std::optional<SInt32> systemVersion;
    // The user's language, a canonical name ("fr", "fr_CA"; "" for the
    // panes' own); unset leaves the environment's preferred languages.
    std::optional<std::string> language;
};

enum class ControlKind { Popup, Checkbox };

struct MenuItemView {
    std::string text;
    bool enabled = true;
    std::string option;          // the PPD option keyword it stands for
    std::vector<Reason> reasons; // why it is disabled, in the order the pane found them
};

struct ControlView {
    std::string id; // "qzfn:314"
    ControlKind kind = ControlKind::Popup;
    std::string label; // the label text without its ":"
    int value = 0;     // popup: the 1-based item; checkbox: 0 or 1
    bool enabled = true;
    Rect bounds{};
    // Where its label sits: a popup's static text, a checkbox's own bounds;
    // none for a popup without a label.
    std::optional<Rect> labelBounds;
    std::vector<MenuItemView> items; // popups only
    std::string keyword;             // the PPD main keyword it shows
    // The option keyword of each position: a popup's items, a checkbox's
    // off and on.
    std::vector<std::string> options;
    std::vector<Reason> reasons; // why the control itself is disabled
    // The chosen item's text (popup), "" for a checkbox or an empty menu.
    std::string chosenText() const;
    // The option keyword of the value shown, "" when it names none.
    std::string chosenOption() const;
};

// A group of the PPD's keywords in the host's own view: lines [first,
// first + count) of the view are its keywords, in the PPD's order.
struct ViewGroup {
    std::string name; // as the PPD spells it; "General" for keywords outside any
    std::string text; // its translation, the name when the PPD gives none
    size_t first = 0;
    size_t count = 0;
};

// One pane as it stands: its controls line by line, each line left to right.
struct PaneView {
    std::string title;
    std::string bundleId;
    UInt32 width = 0;
    UInt32 height = 0;
    std::vector<std::vector<ControlView>> lines;
    // The Printer Features: their groups, which hold every line in order;
    // none for a pane.
    std::vector<ViewGroup> groups;
    std::vector<ControlView> controls() const; // the lines, one after another
    const ControlView* find(const std::string& label) const;
};

struct SummaryItem {
    std::string title;
    std::string value;
};

struct PaneSummary {
    std::string title;
    std::vector<SummaryItem> items;
};

struct PrintResult {
    std::map<std::string, std::string> ppd; // the ticket's PPD dictionary
    // The Printer Features the ticket does not hold, each at the job's option.
    std::map<std::string, std::string> features;
    // The job as lp options: "-o", "NAME=VALUE" for the dialog's paper,
    // sides, collation and paper feed in the print system's own option
    // names, then every PPD choice of the job, so that the words print the
    // same job on any queue for this PPD, whatever its defaults.
    std::vector<std::string> lp;
    // The same with only the PPD choices that differ from the PPD file's
    // defaults: shorter, but another job on a queue whose defaults differ.
    std::vector<std::string> lpChanged;
};

// A saved choice that the dialog did not keep as saved: a PPD choice the
// PPD does not offer, or that the installed equipment or the rules ruled
// out, or a dialog setting of the wrong type or out of range.
struct SettingChange {
    std::string pane;    // the title of the pane that shows it; "Dialog" for the dialog's own
    std::string keyword; // the PPD keyword, or the last part of the dialog's key
    std::string from;    // the saved option (for the dialog's keys, the saved value)
    std::string to;      // what stands now ("ignored" for a dialog key the dialog cannot read)
    std::string why;     // "HolePunchUnit=None rules it out (R4400.ppd:1234)"
    std::optional<Reason> reason;
};

// What `why` finds: a control of a pane with its reasons and its items',
// and the item asked about, when one was.
struct WhyAnswer {
    std::string pane; // the pane's title
    ControlView control;
    std::optional<size_t> item;   // into control.items (a popup's)
    std::optional<size_t> option; // into control.options: the one the item names, popup or checkbox
};

// Where one of the dialog's own settings came from.
enum class SettingSource {
    Given,     // the command line (or the page) named it
    Saved,     // the print settings loaded held it
    PPDDefault // neither did: what a print server assumes, the PPD's default
};
// "given", "saved", "default".
std::string settingSourceName(SettingSource source);

// One of the dialog's own settings as it stands for the job.
struct DialogSetting {
    std::string name; // "paper", "duplex", "collate", "feed"
    std::string
        keyword; // PageSize, Duplex, Collate, InputSlot or ManualFeed; "" when the PPD lacks it
    std::string option; // the keyword's option the job prints with; "" when it has none
    std::string value;  // in the dialog's words: "A4", "long-edge", "on", "Tray1", "manual"
    SettingSource source = SettingSource::PPDDefault;
};

// A UI keyword of the PPD that no pane shows and the dialog does not set
// itself: one of the host's "Printer Features", with the option of the job.
struct PrinterFeature {
    std::string keyword;
    std::string label;                // the keyword's text in the PPD, in the user's language
    std::string option;               // the job's option now
    std::vector<std::string> options; // the PPD's, in its order
    std::string group;                // the PPD's group that holds it ("General" outside any)
    std::string groupText;            // the group's translation
};

// What a pane is, as the dialog lists it.
struct PaneInfo {
    std::string name;     // "finishing", "setup", "image-layout"
    std::string title;    // from Prologue
    std::string bundleId; // the pane kind from Prologue
    std::string bundlePath;
    bool initialized = false;
    OSStatus initStatus = noErr;
};

// One installable unit of the printer as the dialog runs with it.
struct EquipmentUnit {
    std::string keyword;     // the InstallableOptions keyword
    std::string option;      // the option in force ("" when the PPD names no default)
    std::string translation; // the option's text in the PPD; "" when it has none
    bool chosen = false;     // given with --installed; else the PPD's default
};

// The name of the host's view of the keywords no pane shows, as `pane`
// takes it in every language.
inline constexpr const char* kPrinterFeatures = "Printer Features";
// That view's title as the user reads it, in the language in force.
std::string printerFeaturesTitle();
// True when name (any case) is kPrinterFeatures or printerFeaturesTitle().
bool namesPrinterFeatures(const std::string& name);

class PanePlugIn;
class PPDOffer;
class JobRules;
using JobChoicesRef = const std::map<std::string, std::string>*;
class EquipmentProbe;
struct PlacedControl;

class PrintDialog {
  public:
    // Builds the session and the dialog and loads every pane. Throws
    // HarnessError(BadInput) for a PPD or settings file that cannot be used
    // or a dialog option the PPD does not offer. A pane that fails to load
    // or to initialise does not throw: it is listed in failures().
    explicit PrintDialog(const DialogSetup& setup);
    ~PrintDialog();
    PrintDialog(const PrintDialog&) = delete;
    PrintDialog& operator=(const PrintDialog&) = delete;

    // Every pane found, failed ones included, in folder order.
    std::vector<PaneInfo> panes() const;
    // One line per pane that failed to load, initialise or sync, in words.
    const std::vector<std::string>& failures() const { return failures_; }
    // One line per bundle of the plug-in folder that is not a print dialog
    // extension and was passed over, saying why: no failure, but the job
    // goes out without whatever it was meant to add.
    const std::vector<std::string>& skipped() const { return skipped_; }
    // Every saved choice changed so far, in the order found; each change
    // once. The dialog looks after loading the panes and after each choice,
    // change of pane and print.
    const std::vector<SettingChange>& changes() const { return changes_; }
    // True when at least one pane is up.
    bool hasPanes() const;

    // The pane shown now (an index into panes()), or -1 when none is up.
    int currentPane() const { return current_; }
    // Leaves the current pane (Sync to the ticket, Close) and opens the one
    // named (short name, title or bundle id; case does not matter).
    void switchTo(const std::string& name);

    // The current pane as it stands; throws HarnessError(PaneFailed) when
    // no pane is up. Without reasons, the disabled controls and items carry
    // none: what they cost (the PPD asked again for every fix that other
    // equipment would bring) is spared a view that shows none.
    PaneView show(bool withReasons = true) const;
    // Any pane as it stands, shown or not; throws std::out_of_range for an
    // index past panes().
    PaneView view(size_t paneIndex, bool withReasons = true) const;

    // Chooses as a person would, in the current pane: the control by its
    // label, its PPD keyword or as "sig:id"; a popup's item by its text, its
    // option keyword or its 1-based number, a checkbox's state as
    // on/off/true/false/yes/no/1/0 (any case). Throws HarnessError(Refused)
    // and changes nothing for a disabled control or item (naming the first
    // reason and what lifts it), an unknown label (naming the pane that has
    // it, if one does) or item (listing the items and options there are).
    void choose(const std::string& label, const std::string& item);
    // Chooses an option of a PPD keyword in the pane that shows it, going
    // to that pane first as a person would; as choose() otherwise, and
    // HarnessError(Refused) when no pane shows the keyword.
    void chooseKeyword(const std::string& keyword, const std::string& option);
    // The Printer Features, group by group as the PPD groups them (groups
    // in order of first appearance, keywords in file order); none before
    // the panes are loaded. Cannot fail.
    std::vector<PrinterFeature> printerFeatures() const;
    // The Printer Features as a view of the host's own: one popup a line,
    // grouped as printerFeatures(), each item disabled with its reason where
    // a rule rules it out against the rest of the job. Its title is
    // printerFeaturesTitle(), each control's label the keyword's text in
    // the PPD. Cannot fail.
    PaneView featuresView() const;
    // why for a Printer Features keyword (or its label), as why() answers
    // for a pane's control; throws HarnessError(Refused) for none or an
    // unknown item.
    WhyAnswer whyFeature(const std::string& keyword, const std::optional<std::string>& item) const;
    // Chooses an option of a Printer Features keyword (as the PPD spells
    // it, or its label, each in any case where that names one; the option
    // by its keyword or text), held against the PPD's
    // rules with the whole job as a print server holds it. Throws
    // HarnessError(Refused) for a keyword that is none of them, an option
    // it lacks, or one a rule rules out (with the reason); the choice is
    // stored in the print settings with the panes' own. asked: how a
    // refusal names the choice ("-o KEYWORD=OPTION" when empty).
    void chooseFeature(const std::string& keyword, const std::string& option,
                       const std::string& asked = "");
    // Chooses every keyword's option as one request, as lp applies its
    // options: in any order, each once its control allows it, until nothing
    // changes; a later choice of the same keyword replaces an earlier one.
    // Throws HarnessError(Refused) naming each choice that stays blocked
    // with every reason that blocks it (the choices made stay made), and at
    // once, before choosing anything, for a keyword no pane shows or an
    // option its control lacks.
    void chooseKeywords(const std::vector<std::pair<std::string, std::string>>& choices);
    // The control that label names (as choose() reads it) in the current
    // pane, else in the pane that has it, with every reason it and its items
    // are disabled for; the item as choose() reads it, when one is given.
    // Throws HarnessError(Refused) for an unknown label or item.
    WhyAnswer why(const std::string& label, const std::optional<std::string>& item) const;

    // Every initialised pane's title and summary pairs, in folder order. A
    // pane that gives none is listed in failures() with an empty summary.
    std::vector<PaneSummary> summary();

    // Presses Print: the control hit on the Print button (a pane may stop
    // it: HarnessError(PaneFailed)), then every pane syncs to the ticket.
    PrintResult print();
    // Every pane stores its settings in the ticket, as before the settings
    // are saved under a name; HarnessError(PaneFailed) naming the panes that
    // failed.
    void storeSettings();
    // Writes the print settings atomically. Throws HarnessError(BadInput).
    void saveSettings(const std::string& path) const;

    // The choices of the settings file that no choice has replaced since:
    // keyword -> the option saved.
    const std::map<std::string, std::string>& savedChoices() const { return saved_; }
    // The ticket's PPD dictionary now.
    std::map<std::string, std::string> ppdDictionary() const;
    // The dialog's own settings as the PPD spells them.
    const DialogSetup& dialogSetup() const { return setup_; }
    // Paper, two-sided mode, collation and paper feed, in that order, each
    // with where it came from; a feed only when the PPD has one. Cannot fail.
    const std::vector<DialogSetting>& dialogSettings() const { return dialogSettings_; }
    // Every installable unit of the PPD, in the PPD's order, with the option
    // the dialog runs with. Cannot fail.
    std::vector<EquipmentUnit> equipment() const;

    // The dialog's own objects, for tests that look behind the panes; valid
    // until the dialog is closed.
    PMPrintSession session() const { return session_; }
    PMTicketRef printerInfoTicket() const { return printerInfo_; }
    PMTicketRef printSettingsTicket() const { return printSettings_; }
    PMTicketRef pageFormatTicket() const { return pageFormat_; }
    WindowRef window() const { return window_; }
    ControlRef printButton() const { return printButton_; }
    // The dialog's user pane that the pane fills.
    ControlRef userPane(size_t paneIndex) const;

    // Terminates every pane and frees everything; the destructor calls it.
    void close();

  private:
    void buildSession(const DialogSetup& setup);
    void buildWindow();
    void loadPanes(const std::string& pluginDir);
    void openPane(int index);
    void leavePane(int index);
    PanePlugIn& pane(size_t index) const;
    int findPane(const std::string& name) const;
    std::vector<std::vector<PlacedControl>> paneLines(size_t paneIndex, bool withReasons) const;
    void addReasons(size_t paneIndex, std::vector<std::vector<PlacedControl>>& lines) const;
    // The pane and control id that show keyword; throws as chooseKeyword().
    std::pair<size_t, std::string> keywordControl(const std::string& keyword,
                                                  const std::string& what) const;
    void noteSavedChoices();
    void findFeatures();
    // Every choice of the job now: the PPD's defaults, the equipment, the
    // dialog's settings, the print settings' PPD choices.
    std::map<std::string, std::string> jobState() const;
    // The reason a rule rules out keyword=option against the job, when one
    // does; for a pane's choice (paneChoice), only the rules a feature takes
    // part in, which the panes do not know. job: jobState(), when at hand.
    std::optional<Reason> ruleReason(const std::string& keyword, const std::string& option,
                                     bool paneChoice, JobChoicesRef job = nullptr) const;
    // Disables in the panes' lines each item (for a checkbox, the control)
    // that a rule with a feature rules out against the job, adding the
    // reason when withReasons: the host's part of the rules, on top of the
    // panes' own.
    void limitByFeatures(std::vector<std::vector<PlacedControl>>& lines, bool withReasons) const;
    bool isFeature(const std::string& keyword) const;
    // The feature's label: its text in the PPD, else the keyword.
    std::string featureLabel(const std::string& keyword) const;
    // "Watermark, JCLJobHold (Job Hold)": each feature, with its label
    // where the two differ.
    std::string featureList() const;
    // The feature that written names: its keyword as findKeyword() reads
    // it, else its label, else that in any case; "" when none or several.
    std::string findFeature(const std::string& written) const;
    // Writes keyword=option into the print settings; HarnessError(PaneFailed)
    // naming what when they hold no PPD choices.
    void storeFeature(const std::string& keyword, const std::string& option,
                      const std::string& what);
    void checkSavedChoices();
    // The saved Printer Features, once the panes have taken their own back.
    void checkSavedFeatures();

    PMPrintSession session_ = nullptr;
    PMTicketRef printerInfo_ = kPMNoTicket;
    PMTicketRef printSettings_ = kPMNoTicket;
    PMTicketRef pageFormat_ = kPMNoTicket;
    WindowRef window_ = nullptr;
    ControlRef printButton_ = nullptr;
    std::vector<std::unique_ptr<PanePlugIn>> panes_;
    std::vector<std::string> failures_;
    std::vector<std::string> skipped_;
    std::vector<SettingChange> changes_;
    std::vector<DialogSetting> dialogSettings_;
    std::vector<std::string> features_;    // the Printer Features keywords, in their groups' order
    std::set<std::string> featureSet_;     // the same, to be looked up
    std::vector<ViewGroup> featureGroups_; // their groups, `first` and `count` into features_
    std::map<std::string, std::string> featureLabels_; // keyword -> its text in the PPD
    std::shared_ptr<const JobRules> rules_; // every rule, as a server holds it against the job
    // The PPD choices of the settings file that no one has chosen since:
    // keyword -> the option last seen.
    std::map<std::string, std::string> saved_;
    std::shared_ptr<const PPDOffer> ppd_;
    std::shared_ptr<EquipmentProbe> equipment_;
    DialogSetup setup_;
    int current_ = -1;
    std::string printLocked_; // a failed pane whose Print handler is still there
    bool closed_ = false;
};

// What is still alive once every dialog is closed.
struct LeakReport {
    long objects = 0;   // PXLiveObjectCountAll
    long windows = 0;   // PXLiveWindowCount
    long controls = 0;  // PXLiveControlCount
    std::string detail; // PXLiveObjectReport, one "Type: n" per line
    bool clean() const { return objects == 0 && windows == 0 && controls == 0; }
    std::string describe() const; // one line
};
// The platform's live counts now; cannot fail.
LeakReport checkLeaks();

// A status in words, with its number: "the PPD is not ... (-30891)".
std::string describeStatus(OSStatus status);

// A pane's short name from its bundle id: "...R4400.ImageLayout" -> "image-layout".
std::string shortPaneName(const std::string& bundleId);

} // namespace pane_harness

#endif
