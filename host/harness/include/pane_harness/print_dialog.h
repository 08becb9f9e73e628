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
//       pane_harness::PaneView view = dialog.show();
//       pane_harness::PrintResult printed = dialog.print();
//   }                                             // Terminate, release, dispose
//   EXPECT_TRUE(pane_harness::checkLeaks().clean());
//
// Every failure is a HarnessError whose status says how pdehost ends.
#ifndef PANE_HARNESS_PRINT_DIALOG_H
#define PANE_HARNESS_PRINT_DIALOG_H

#include <platform/pde_interface.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pane_harness {

// How a run ends; the values are pdehost's exit statuses.
enum class Outcome { Done = 0, PaneFailed = 1, BadInput = 2, Refused = 3 };

class HarnessError : public std::runtime_error {
  public:
    HarnessError(Outcome outcome, const std::string& message)
        : std::runtime_error(message), outcome_(outcome) {}
    Outcome outcome() const { return outcome_; }

  private:
    Outcome outcome_;
};

// The printer and what the dialog itself sets before the panes see the tickets.
struct DialogSetup {
    std::string ppdPath;
    std::string pluginDir;
    // InstallableOptions keyword -> option keyword.
    std::map<std::string, std::string> installed;
    // Print settings saved earlier; loaded before the options below apply.
    std::optional<std::string> settingsFile;
    // A settings file that does not exist yet is no error (it will be written).
    bool settingsFileMayBeMissing = false;
    // Page-format paper: a PageSize option keyword or its translation.
    std::optional<std::string> paper;
    // Scale pages to this paper (mapping type 2 with the paper as media name).
    std::optional<std::string> scaleToPaper;
    std::optional<SInt32> duplex; // kPMDuplexNone, kPMDuplexNoTumble, kPMDuplexTumble
    std::optional<bool> collate;
    // An InputSlot option keyword, or "manual" for the manual feed.
    std::optional<std::string> feed;
    // As Gestalt answers it, BCD (0x1049); unset leaves the platform's default.
    std::optional<SInt32> systemVersion;
};

enum class ControlKind { Popup, Checkbox };

struct MenuItemView {
    std::string text;
    bool enabled = true;
};

struct ControlView {
    std::string id; // "qzfn:314"
    ControlKind kind = ControlKind::Popup;
    std::string label; // the label text without its ":"
    int value = 0;     // popup: the 1-based item; checkbox: 0 or 1
    bool enabled = true;
    Rect bounds{};
    std::vector<MenuItemView> items; // popups only
    // The chosen item's text (popup), "" for a checkbox or an empty menu.
    std::string chosenText() const;
};

// One pane as it stands: its controls line by line, each line left to right.
struct PaneView {
    std::string title;
    std::string bundleId;
    UInt32 width = 0;
    UInt32 height = 0;
    std::vector<std::vector<ControlView>> lines;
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

class PanePlugIn;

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
    // True when at least one pane is up.
    bool hasPanes() const;

    // The pane shown now (an index into panes()), or -1 when none is up.
    int currentPane() const { return current_; }
    // Leaves the current pane (Sync to the ticket, Close) and opens the one
    // named (short name, title or bundle id; case does not matter).
    void switchTo(const std::string& name);

    // The current pane as it stands; throws HarnessError(PaneFailed) when
    // no pane is up.
    PaneView show() const;
    // Any pane as it stands, shown or not; throws std::out_of_range for an
    // index past panes().
    PaneView view(size_t paneIndex) const;

    // Chooses as a person would: item text or 1-based number for a popup,
    // "on"/"off" for a checkbox; the control by its label or as "sig:id".
    // Throws HarnessError(Refused) and changes nothing for a disabled
    // control or item or an unknown label or item.
    void choose(const std::string& label, const std::string& item);

    // Every initialised pane's title and summary pairs, in folder order. A
    // pane that gives none is listed in failures() with an empty summary.
    std::vector<PaneSummary> summary();

    // Presses Print: the control hit on the Print button (a pane may stop
    // it: HarnessError(PaneFailed)), then every pane syncs to the ticket.
    PrintResult print();
    // Writes the print settings atomically. Throws HarnessError(BadInput).
    void saveSettings(const std::string& path) const;

    // The ticket's PPD dictionary now.
    std::map<std::string, std::string> ppdDictionary() const;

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

    PMPrintSession session_ = nullptr;
    PMTicketRef printerInfo_ = kPMNoTicket;
    PMTicketRef printSettings_ = kPMNoTicket;
    PMTicketRef pageFormat_ = kPMNoTicket;
    WindowRef window_ = nullptr;
    ControlRef printButton_ = nullptr;
    std::vector<std::unique_ptr<PanePlugIn>> panes_;
    std::vector<std::string> failures_;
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
