// A pane context built by hand from a PPD: real PPD library, real controls
// and menus in a real window, real tickets in a real print session. The
// rows are filled the way the pane fills them, but from a list of keywords
// chosen by each test, so that a small PPD can show one rule at a time.
#ifndef TESTS_SUPPORT_TEST_PANE_H
#define TESTS_SUPPORT_TEST_PANE_H

#include "dialog_window.h"
#include "print_session.h"

#include <pde/constraints.h>

#include <map>
#include <string>
#include <vector>

enum class RowKind { Popup, Checkbox };

struct OwnRow {
    std::string keyword;
    RowKind kind;
};

struct PaneOptions {
    std::vector<OwnRow> own;
    // Rows of otherCtrlTable in order. Empty: the layout the pane uses
    // (common keywords, then the two other panes' key tables).
    std::vector<std::string> other;
    // Installed equipment for the printer-info ticket.
    std::map<std::string, std::string> installed;
    // Leave context->constraints null, as for a PPD without constraints.
    bool dropConstraints = false;
    // Every UI keyword of the PPD, alternately as a pane row (Boolean ones
    // with two options as checkboxes) and as an other row; own and other
    // are then ignored.
    bool allKeywords = false;
};

class TestPane {
  public:
    TestPane(const std::string& ppdPath, const PaneOptions& options);
    ~TestPane();
    TestPane(const TestPane&) = delete;
    TestPane& operator=(const TestPane&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    MyContextBlock* context() { return context_; }
    PMPrintSession session() { return session_.session(); }
    PMTicketRef settingsTicket() { return session_.printSettings(); }
    PMTicketRef pageFormatTicket() { return session_.pageFormat(); }
    WindowRef window() { return window_.window(); }

    const std::vector<std::string>& ownKeywords() const { return ownKeywords_; }
    const std::vector<std::string>& otherKeywords() const { return otherKeywords_; }
    PDECTRLTBL& own(const std::string& keyword);
    PDECTRLTBL& other(const std::string& keyword);
    // The PPD option index of an option of a row, 0 when the row lacks it.
    SInt16 option(const PDECTRLTBL& row, const std::string& optionKeyword) const;
    // The option keyword of a PPD option index of the row, "" for none.
    std::string optionName(const PDECTRLTBL& row, SInt16 optionIndex) const;
    SInt16 position(const PDECTRLTBL& row, const std::string& optionKeyword) const;

    // Sets the control and the row's current option, as a user's choice
    // recorded by the control-hit handler would.
    void choose(const std::string& keyword, const std::string& optionKeyword);
    // Sets an other row's current option.
    void set(const std::string& keyword, const std::string& optionKeyword);

    bool itemEnabled(const std::string& keyword, const std::string& optionKeyword);
    bool enabled(const std::string& keyword);
    SInt16 value(const std::string& keyword);
    std::string current(const std::string& keyword); // option keyword of curOption

    // Frees the context as the pane does when it ends. Called by the
    // destructor when the test has not done it.
    void terminate();

  private:
    bool fillRow(PPDContextViel* ppd, const std::string& keyword, PDECTRLTBL* row);
    void makeControl(PDECTRLTBL* row, RowKind kind, SInt32 line);

    std::string error_;
    // Members end in reverse order: the window is disposed of before the
    // session is released.
    test_support::PrintSession session_;
    test_support::DialogWindow window_;
    MyContextBlock* context_ = nullptr;
    std::vector<std::string> ownKeywords_, otherKeywords_;
    std::vector<RowKind> ownKinds_;
    std::map<SInt16, std::string> optionNames_;
};

// Path of a fixture PPD of this component.
std::string FixturePPD(const char* name);

// The rows of the pane's own key table, popups and checkboxes as it says.
PaneOptions PaneLayoutOptions();

#endif
