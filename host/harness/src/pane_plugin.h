// One pane plug-in as the dialog holds it: the bundle, the plug-in
// instance, its PDE interface, the pane context and the dialog's user pane
// that the pane fills.
#ifndef PANE_HARNESS_PANE_PLUGIN_H
#define PANE_HARNESS_PANE_PLUGIN_H

#include <pane_harness/print_dialog.h>

#include <optional>
#include <string>
#include <vector>

namespace pane_harness {

// Which way Sync copies the settings: from the pane's controls into the
// ticket (leaving a pane, printing), or from the ticket back into the pane.
enum class SyncDirection { PaneToTicket, TicketToPane };

// One reason as the pane gives it, with the keys of pde_interface.h.
struct PaneReason {
    std::string keyword; // the disabled control's keyword
    int position = -1;   // the option ruled out, -1 for every option
    std::string option;  // its option keyword
    std::string source;  // "pane", "other-pane", ...
    std::optional<int> rule;
    std::string ruleText;
    std::string file;
    int line = 0;
    std::string constrainingKeyword;
    std::string constrainingOption;
    std::string ruleOption;
    std::string defaultOption;
    std::string assumed;
};

class PanePlugIn {
  public:
    explicit PanePlugIn(std::string bundlePath) : bundlePath_(std::move(bundlePath)) {}
    ~PanePlugIn();
    PanePlugIn(const PanePlugIn&) = delete;
    PanePlugIn& operator=(const PanePlugIn&) = delete;

    // Opens the bundle. False with the reason in error when it does not
    // load; false with error empty and the reason in notPane when it
    // declares no dialog-extension type: such a bundle is not a pane.
    bool isPane(std::string& error, std::string& notPane);
    // Factory, PDE interface, Prologue. False with the reason in words.
    bool load(std::string& error);
    // Makes the pane's user pane in the window and calls Initialize.
    OSStatus initialize(WindowRef window, PMPrintSession session);

    OSStatus sync(PMPrintSession session, SyncDirection direction);
    OSStatus open();
    OSStatus close();
    // Appends the pane's title/summary pairs; releases the arrays it gets.
    OSStatus summary(PaneSummary& out);
    void terminate();
    // Releases the interface objects, the instance and the plug-in.
    void release();

    // The PPD keyword and options of a control the pane placed; false for
    // any other control, or a pane that does not say.
    bool keywordsOf(ControlRef control, std::string& keyword,
                    std::vector<std::string>& options) const;
    // Why the pane's controls and items are disabled now; none from a pane
    // that does not say. A failure of the pane is its status.
    OSStatus reasons(std::vector<PaneReason>& out) const;

    // What is wrong with the bundle's own files, found since the last call,
    // one line each naming the file: Info.plist's plug-in entries, strings
    // tables, and the controls a pane asked of its nib and did not find.
    std::vector<std::string> newProblems();

    const PaneInfo& info() const { return info_; }
    bool initialized() const { return info_.initialized; }
    ControlRef userPane() const { return userPane_; }
    UInt32 width() const { return width_; }
    UInt32 height() const { return height_; }

  private:
    const PlugInIntfVTable* table() const { return interface_->vtable; }
    // False with the reason when the factory must not be called.
    bool factoryCanBeCalled(CFUUIDRef factory, std::string& error) const;

    std::string bundlePath_;
    PaneInfo info_;
    CFPlugInRef plugIn_ = nullptr;
    void* instance_ = nullptr; // IUnknown instance from the factory
    PlugInIntf* interface_ = nullptr;
    PDEReasonsIntf* reasons_ = nullptr; // null when the pane does not offer it
    PMPDEContext context_ = nullptr;
    ControlRef userPane_ = nullptr;
    UInt32 width_ = 0;
    UInt32 height_ = 0;
    bool prologueDone_ = false;
    bool terminated_ = false;
    size_t bundleProblemsTold_ = 0;
    std::vector<std::string> missingControls_; // not told yet
};

} // namespace pane_harness

#endif
