// Opening, finding and closing the web server's dialogs.
#include "dialog_sessions.h"

#include "random_token.h"

#include <platform/invariant.h>

namespace pane_harness::serve {

DialogSessions::DialogSessions(DialogSetup setup, size_t maxDialogs,
                               std::chrono::seconds idleTimeout)
    : setup_(std::move(setup)), maxDialogs_(maxDialogs), idleTimeout_(idleTimeout) {}

DialogSessions::~DialogSessions() {
    closeAll();
}

std::unique_ptr<PrintDialog> DialogSessions::makeDialog(const DialogSetup& setup) const {
    auto dialog = std::make_unique<PrintDialog>(setup);
    if (!dialog->hasPanes()) {
        std::string why = "no pane could be initialised";
        for (const std::string& failure : dialog->failures())
            why += "; " + failure;
        throw HarnessError(Outcome::PaneFailed, why);
    }
    return dialog;
}

std::string DialogSessions::open() {
    if (sessions_.size() >= maxDialogs_)
        throw TooManyDialogs("too many dialogs are open (" + std::to_string(maxDialogs_) +
                             "); close one, or wait until one has been idle for " +
                             std::to_string(idleTimeout_.count()) + " s");
    std::string name = randomToken();
    DialogSession session;
    session.dialog = makeDialog(setup_);
    session.lastUsed = Clock::now();
    const bool added = sessions_.emplace(name, std::move(session)).second;
    R4400_INVARIANT(added, "a new dialog's token names no other dialog");
    R4400_INVARIANT(sessions_.size() <= maxDialogs_, "no more dialogs open than allowed");
    return name;
}

DialogSession* DialogSessions::find(const std::string& name) {
    auto found = sessions_.find(name);
    if (found == sessions_.end()) return nullptr;
    found->second.lastUsed = Clock::now();
    return &found->second;
}

bool DialogSessions::close(const std::string& name) {
    auto found = sessions_.find(name);
    if (found == sessions_.end()) return false;
    // The dialog goes first: nothing of the session may outlive its panes.
    found->second.dialog.reset();
    sessions_.erase(found);
    return true;
}

size_t DialogSessions::closeIdle(Clock::time_point now) {
    size_t closed = 0;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (now - it->second.lastUsed >= idleTimeout_) {
            it->second.dialog.reset();
            it = sessions_.erase(it);
            ++closed;
        } else {
            ++it;
        }
    }
    return closed;
}

void DialogSessions::closeAll() {
    for (auto& [name, session] : sessions_)
        session.dialog.reset();
    sessions_.clear();
}

void DialogSessions::loadPreset(DialogSession& session, const std::string& path,
                                const std::string& name) {
    DialogSetup setup = setup_;
    setup.settingsFile = path;
    setup.settingsFileMayBeMissing = false;
    const int current = session.dialog->currentPane();
    const std::string pane =
        current >= 0 ? session.dialog->panes().at(static_cast<size_t>(current)).name : "";
    std::unique_ptr<PrintDialog> loaded = makeDialog(setup);
    if (!pane.empty()) {
        try {
            loaded->switchTo(pane);
        } catch (const HarnessError&) {
            // The pane that was shown failed this time: the dialog opens on
            // its first pane, as it does at start.
        }
    }
    session.dialog = std::move(loaded);
    session.printed.reset();
    session.savedTo.reset();
    session.printedSettings.clear();
    session.preset = name;
}

} // namespace pane_harness::serve
