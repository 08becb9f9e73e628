// The dialogs of the web server: one per browser session, named by a random
// token, bounded in number, and closed once left idle. Used on the dialog
// thread only.
#ifndef PDEHOST_SERVE_DIALOG_SESSIONS_H
#define PDEHOST_SERVE_DIALOG_SESSIONS_H

#include <pane_harness/print_dialog.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace pane_harness::serve {

using Clock = std::chrono::steady_clock;

struct DialogSession {
    std::unique_ptr<PrintDialog> dialog;
    // The dialog's options as given: those pdehost was started with, and
    // the ones changed in the page since (named in setInPage).
    DialogSetup setup;
    std::set<std::string> setInPage;
    // Saved choices changed in a dialog that a change of its options has
    // since replaced: still the user's to know of.
    std::vector<SettingChange> earlierChanges;
    // Counts every change to the job; the last Print was made at printedAt.
    unsigned long revision = 0;
    unsigned long printedAt = 0;
    Clock::time_point lastUsed;
    // What the last Print gave: the PPD choices and lp options, where the
    // settings were saved, and the settings themselves as a saved file
    // holds them.
    std::optional<PrintResult> printed;
    std::optional<std::string> savedTo;
    std::optional<std::string> job; // the job the last Print sent, "QUEUE-N"
    std::string printedSettings;
    std::optional<std::string> preset; // the preset loaded last, if any
};

// True when told holds the same change (the same choice, from and to the
// same options): a dialog that replaces another reads the same saved keys.
bool alreadyTold(const std::vector<SettingChange>& told, const SettingChange& change);

// Thrown by open() when the bound is reached.
class TooManyDialogs : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// New options that would change choices the user made: the choice that
// would go, and why, for each.
class OptionsRefused : public HarnessError {
  public:
    OptionsRefused(const std::string& message, std::vector<SettingChange> changes)
        : HarnessError(Outcome::Refused, message), changes_(std::move(changes)) {}
    const std::vector<SettingChange>& changes() const { return changes_; }

  private:
    std::vector<SettingChange> changes_;
};

class DialogSessions {
  public:
    DialogSessions(DialogSetup setup, size_t maxDialogs, std::chrono::seconds idleTimeout);
    ~DialogSessions();
    DialogSessions(const DialogSessions&) = delete;
    DialogSessions& operator=(const DialogSessions&) = delete;

    // Opens a dialog for a new browser session, its panes in language (as
    // DialogSetup::language takes it), and returns its name. Throws
    // TooManyDialogs at the bound, HarnessError as the dialog does (and
    // HarnessError(PaneFailed) when no pane is up).
    std::string open(const std::string& language);
    // The session of that name, marked as used now; null when there is none
    // (never was, or closed).
    DialogSession* find(const std::string& name);
    // Closes the session's dialog; false when there is no such session.
    bool close(const std::string& name);
    // Closes every session left unused for the idle timeout; how many.
    size_t closeIdle(Clock::time_point now);
    void closeAll();
    size_t count() const { return sessions_.size(); }
    size_t maxDialogs() const { return maxDialogs_; }
    std::chrono::seconds idleTimeout() const { return idleTimeout_; }

    // Loads a preset as the session's saved settings: a new dialog on the
    // same printer and dialog options takes the old one's place, on the
    // same pane. Throws HarnessError, the session as it was, when the
    // preset cannot be loaded.
    void loadPreset(DialogSession& session, const std::string& path, const std::string& name);
    // Gives the session's dialog other options (paper, duplex, collation,
    // feed, equipment), as starting pdehost with them would: a new dialog
    // takes the old one's place with every choice made so far, on the same
    // pane. Throws HarnessError as the dialog does for options it refuses,
    // and OptionsRefused when the new options would take a choice away;
    // the session stays as it was either way.
    void changeOptions(DialogSession& session, const DialogSetup& next);
    // Shows the session's dialog in another language (as DialogSetup::language
    // takes it): a new dialog with every choice, on the same pane; the job
    // and the last Print stand. Throws as changeOptions does.
    void changeLanguage(DialogSession& session, const std::string& language);

  private:
    // The dialog of next in place of the session's, every choice carried
    // over; throws as changeOptions says.
    void replaceDialog(DialogSession& session, const DialogSetup& next);

    std::unique_ptr<PrintDialog> makeDialog(const DialogSetup& setup) const;

    DialogSetup setup_;
    size_t maxDialogs_;
    std::chrono::seconds idleTimeout_;
    std::map<std::string, DialogSession> sessions_;
};

} // namespace pane_harness::serve

#endif
