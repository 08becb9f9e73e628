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
#include <stdexcept>
#include <string>

namespace pane_harness::serve {

using Clock = std::chrono::steady_clock;

struct DialogSession {
    std::unique_ptr<PrintDialog> dialog;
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

// Thrown by open() when the bound is reached.
class TooManyDialogs : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class DialogSessions {
  public:
    DialogSessions(DialogSetup setup, size_t maxDialogs, std::chrono::seconds idleTimeout);
    ~DialogSessions();
    DialogSessions(const DialogSessions&) = delete;
    DialogSessions& operator=(const DialogSessions&) = delete;

    // Opens a dialog for a new browser session and returns its name. Throws
    // TooManyDialogs at the bound, HarnessError as the dialog does (and
    // HarnessError(PaneFailed) when no pane is up).
    std::string open();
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

  private:
    std::unique_ptr<PrintDialog> makeDialog(const DialogSetup& setup) const;

    DialogSetup setup_;
    size_t maxDialogs_;
    std::chrono::seconds idleTimeout_;
    std::map<std::string, DialogSession> sessions_;
};

} // namespace pane_harness::serve

#endif
