// Opening, finding and closing the web server's dialogs.
#include "dialog_sessions.h"

#include "random_token.h"

#include <pane_harness/staged_settings.h>
#include <platform/invariant.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace pane_harness::serve {
namespace {

// The choices of a dialog written where a new dialog can load them as
// saved settings, and removed once it has.
class CarriedSettings {
  public:
    explicit CarriedSettings(PMTicketRef printSettings) {
        const std::string text = settingsText(printSettings);
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
        if (error)
            throw HarnessError(Outcome::PaneFailed,
                               "no folder for temporary files: " + error.message());
        path_ = (folder / ("pdehost-choices-" + randomToken() + ".plist")).string();
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            std::filesystem::remove(path_, error);
            throw HarnessError(Outcome::PaneFailed,
                               "cannot write the dialog's choices to " + path_);
        }
    }
    ~CarriedSettings() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    CarriedSettings(const CarriedSettings&) = delete;
    CarriedSettings& operator=(const CarriedSettings&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The dialog's new dialog, opened on the pane the old one showed when it
// can be.
void openSamePane(const PrintDialog& old, PrintDialog& next) {
    const int current = old.currentPane();
    if (current < 0) return;
    try {
        next.switchTo(old.panes().at(static_cast<size_t>(current)).name);
    } catch (const HarnessError&) {
        // The pane that was shown failed this time: the dialog opens on
        // its first pane, as it does at start.
    }
}

} // namespace

bool alreadyTold(const std::vector<SettingChange>& told, const SettingChange& change) {
    return std::any_of(told.begin(), told.end(), [&](const SettingChange& earlier) {
        return earlier.pane == change.pane && earlier.keyword == change.keyword &&
               earlier.from == change.from && earlier.to == change.to;
    });
}

// Keeps the open dialogs in a map from token to session. open() builds a dialog with makeDialog
// and files it under a new token, find() looks it up and renews its time of last use, and
// closeIdle() drops those whose time has run out. loadPreset() replaces the dialog inside a
// session while its token stays the same. There is no locking, so calls must come from one thread.
DialogSessions::DialogSessions(DialogSetup setup, size_t maxDialogs,
                               std::chrono::seconds idleTimeout)
    : setup_(std::move(setup)), maxDialogs_(maxDialogs), idleTimeout_(idleTimeout) {}

DialogSessions::~DialogSessions() {
    closeAll();
}

// A dialog without panes is refused here, for open() and loadPreset() alike. The message joins the
// dialog's failures with semicolons, and the rejected dialog is freed as the exception leaves.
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

std::string DialogSessions::open(const std::string& language) {
    if (sessions_.size() >= maxDialogs_)
        throw TooManyDialogs("too many dialogs are open (" + std::to_string(maxDialogs_) +
                             "); close one, or wait until one has been idle for " +
                             std::to_string(idleTimeout_.count()) + " s");
    std::string name = randomToken();
    DialogSession session;
    session.setup = setup_;
    session.setup.language = language;
    session.dialog = makeDialog(session.setup);
    session.lastUsed = Clock::now();
    const bool added = sessions_.emplace(name, std::move(session)).second;
    R4400_INVARIANT(added, "a new dialog's token names no other dialog");
    R4400_INVARIANT(sessions_.size() <= maxDialogs_, "no more dialogs open than allowed");
    return name;
}

DialogSession* DialogSessions::find(const std::string& name) {
    auto found = sessions_.find(name);
    if (found == sessions_.end()) return nullptr;
    // Every lookup counts as use and puts off closeIdle(). The pointer returned stays good until
    // this session is erased, since a map does not move its elements.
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
        // A session idle for exactly the timeout is closed: at 600 s, 600 goes and 599 stays.
        if (now - it->second.lastUsed >= idleTimeout_) {
            it->second.dialog.reset();
            // erase() returns the next element; advancing the erased iterator would be undefined.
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
    // The options given stand over the preset, as on the command line.
    DialogSetup setup = session.setup;
    setup.settingsFile = path;
    setup.settingsFileMayBeMissing = false;
    std::unique_ptr<PrintDialog> loaded = makeDialog(setup);
    openSamePane(*session.dialog, *loaded);
    session.dialog = std::move(loaded);
    session.earlierChanges.clear();
    session.printed.reset();
    session.savedTo.reset();
    session.printedSettings.clear();
    session.preset = name;
    ++session.revision;
}

void DialogSessions::changeOptions(DialogSession& session, const DialogSetup& next) {
    replaceDialog(session, next);
    ++session.revision;
}

void DialogSessions::changeLanguage(DialogSession& session, const std::string& language) {
    DialogSetup next = session.setup;
    next.language = language;
    replaceDialog(session, next);
}

void DialogSessions::replaceDialog(DialogSession& session, const DialogSetup& next) {
    PrintDialog& old = *session.dialog;
    old.storeSettings();
    CarriedSettings carried(old.printSettingsTicket());
    DialogSetup setup = next;
    setup.settingsFile = carried.path();
    setup.settingsFileMayBeMissing = false;
    std::unique_ptr<PrintDialog> changed = makeDialog(setup);
    // Every choice was carried over as saved: one the new options change is
    // taken from the user, which the page refuses as the command line
    // refuses a choice the options rule out. The dialog's own keys were
    // told of already, by the dialog that read them first.
    std::vector<SettingChange> taken;
    for (const SettingChange& change : changed->changes())
        if (change.pane != "Dialog") taken.push_back(change);
    if (!taken.empty()) {
        std::string message = "it would take away";
        for (size_t i = 0; i < taken.size(); ++i)
            message += (i == 0 ? " " : "; and ") + taken[i].keyword + " " + taken[i].from +
                       " in the " + taken[i].pane + " pane: " + taken[i].why;
        message += taken.size() == 1 ? "; choose another " + taken.front().keyword + " first"
                                     : "; choose others there first";
        throw OptionsRefused(message, std::move(taken));
    }
    openSamePane(old, *changed);
    for (const SettingChange& change : old.changes())
        if (!alreadyTold(session.earlierChanges, change)) session.earlierChanges.push_back(change);
    session.dialog = std::move(changed);
    session.setup = next;
}

} // namespace pane_harness::serve
