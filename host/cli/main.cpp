// pdehost: the print dialog, for a person at a terminal or a script.
#include "command_line.h"
#include "standalone_commands.h"
#include "views.h"

#include <pane_harness/presets.h>

#include <platform/print_session.h>

#include <algorithm>

#include <iostream>
#include <memory>
#include <optional>

namespace pane_harness::pdehost {
namespace {

int statusOf(Outcome outcome) {
    return static_cast<int>(outcome);
}

// A staged settings file; one never committed is removed with it.
struct StagedFileDisposer {
    void operator()(PXStagedFileRef staged) const { PXStagedFileDispose(staged); }
};
using StagedSettings = std::unique_ptr<PXStagedFile, StagedFileDisposer>;

// The platform's reason for a failed save, released here.
std::string saveFailure(CFStringRef error, const std::string& target, OSStatus status) {
    std::string reason = error != nullptr && PXStringGetUTF8(error) != nullptr
                             ? PXStringGetUTF8(error)
                             : target + ": " + describeStatus(status);
    if (error != nullptr) CFRelease(error);
    return "settings " + reason;
}

class Run {
  public:
    explicit Run(const Invocation& invocation) : invocation_(invocation) {}

    int execute() {
        int status = 0;
        try {
            dialog_.emplace(invocation_.setup);
            reportFailures(status);
            reportChanges(status);
            if (!dialog_->hasPanes())
                throw HarnessError(Outcome::PaneFailed, "no pane could be initialised");
            for (const Action& action : invocation_.actions) {
                runAction(action);
                reportFailures(status);
                reportChanges(status);
            }
            // Only choices by keyword (or nothing at all): then the panes as
            // they stand, and the summary.
            if (std::all_of(invocation_.actions.begin(), invocation_.actions.end(),
                            [](const Action& a) { return a.kind == ActionKind::Choose; })) {
                for (const PaneInfo& pane : dialog_->panes()) {
                    if (!pane.initialized) continue;
                    dialog_->switchTo(pane.name);
                    reportChanges(status);
                    showCurrent();
                }
                showSummary();
            }
        } catch (const HarnessError& e) {
            // The first failure decides how the run ends.
            int failed = fail(e.outcome(), e.what());
            if (status == 0) status = failed;
        }
        if (dialog_) dialog_->close();
        reportFailures(status);
        dialog_.reset();
        if (invocation_.checkLeaks) {
            LeakReport leaks = checkLeaks();
            std::cerr << "pdehost: leak check: " << leaks.describe() << "\n";
            if (!leaks.clean() && status == 0) status = statusOf(Outcome::PaneFailed);
        }
        finishSave(status);
        return status;
    }

  private:
    void runAction(const Action& action) {
        switch (action.kind) {
        case ActionKind::Pane:
            dialog_->switchTo(action.name);
            break;
        case ActionKind::Set:
            dialog_->choose(action.name, action.value);
            break;
        case ActionKind::Choose:
            dialog_->chooseKeyword(action.name, action.value);
            break;
        case ActionKind::Why: {
            WhyAnswer answer =
                dialog_->why(action.name, action.hasValue ? std::optional<std::string>(action.value)
                                                          : std::nullopt);
            std::cout << (invocation_.json ? whyJson(answer) + "\n" : whyText(answer));
            break;
        }
        case ActionKind::Show:
            showCurrent();
            break;
        case ActionKind::Summary:
            showSummary();
            break;
        case ActionKind::Print:
            print();
            break;
        case ActionKind::Serve:
        case ActionKind::Presets:
            // Each stands alone and runs without this dialog (main).
            break;
        }
    }

    void showCurrent() {
        PaneView view = dialog_->show();
        std::cout << (invocation_.json ? paneJson(view) + "\n"
                                       : paneText(view, invocation_.listItems, invocation_.why));
    }

    void showSummary() {
        auto summary = dialog_->summary();
        std::cout << (invocation_.json ? summaryJson(summary) + "\n" : summaryText(summary));
    }

    // The settings go to a file staged beside the target now and take its
    // place only when the whole run succeeds: nothing is saved on a failing
    // run. What print shows waits until then, so that it says where the
    // settings went only once they are there.
    void print() {
        printed_ = dialog_->print();
        stagePresetSave();
        if (!invocation_.save) return;
        const std::string& target = *invocation_.setup.settingsFile;
        PXStagedFileRef staged = nullptr;
        CFStringRef error = nullptr;
        OSStatus status = PXStagedFileCreate(target.c_str(), &staged, &error);
        if (status == noErr) {
            // A later print replaces what an earlier one staged.
            staged_.reset(staged);
            status = PXTicketWriteToStagedFile(dialog_->printSettingsTicket(), staged, &error);
        }
        if (status != noErr)
            throw HarnessError(Outcome::BadInput, saveFailure(error, target, status));
    }

    void stagePresetSave() {
        if (invocation_.savePreset)
            preset_ = stagePreset(dialog_->printSettingsTicket(), *invocation_.savePreset);
    }

    // The preset, like the settings file, only when the whole run succeeds.
    void finishPreset(int& status) {
        if (!preset_) return;
        if (status == 0) {
            try {
                preset_->commit();
                presetSaved_ = true;
            } catch (const HarnessError& e) {
                status = fail(e.outcome(), e.what());
            }
        }
        preset_.reset();
    }

    void finishSave(int& status) {
        finishPreset(status);
        std::optional<std::string> saved;
        if (staged_) {
            const std::string& target = *invocation_.setup.settingsFile;
            if (status == 0) {
                CFStringRef error = nullptr;
                OSStatus committed = PXStagedFileCommit(staged_.get(), &error);
                if (committed == noErr)
                    saved = target;
                else
                    status = fail(Outcome::BadInput, saveFailure(error, target, committed));
            } else {
                std::cerr << "pdehost: nothing saved\n";
            }
            staged_.reset();
        } else if (status != 0 && invocation_.savePreset && printed_) {
            std::cerr << "pdehost: nothing saved\n";
        }
        if (!printed_) return;
        const std::optional<std::string> preset =
            presetSaved_ ? invocation_.savePreset : std::nullopt;
        if (invocation_.json)
            std::cout << printJson(*printed_, saved, preset) + "\n";
        else if (invocation_.lp)
            std::cout << lpText(*printed_);
        else
            std::cout << printText(*printed_, saved)
                      << (preset ? "Print settings saved as preset \"" + *preset + "\"\n" : "");
    }

    void reportFailures(int& status) {
        if (!dialog_) return;
        const auto& failures = dialog_->failures();
        for (; reported_ < failures.size(); ++reported_) {
            std::cerr << "pdehost: " << failures[reported_] << "\n";
            if (status == 0) status = statusOf(Outcome::PaneFailed);
        }
    }

    // Each saved choice the dialog changed, once, as a warning; a strict
    // run ends with status 4 for it (unless it failed before).
    void reportChanges(int& status) {
        if (!dialog_) return;
        const auto& changes = dialog_->changes();
        for (; changesReported_ < changes.size(); ++changesReported_) {
            std::cerr << "pdehost: " << changeText(changes[changesReported_]) << "\n";
            if (invocation_.strict && status == 0) status = statusOf(Outcome::SettingsChanged);
        }
    }

    int fail(Outcome outcome, const std::string& message) {
        std::cerr << "pdehost: " << message << "\n";
        return statusOf(outcome);
    }

    const Invocation& invocation_;
    std::optional<PrintDialog> dialog_;
    StagedSettings staged_;
    std::unique_ptr<pane_harness::StagedSettings> preset_;
    bool presetSaved_ = false;
    std::optional<PrintResult> printed_;
    size_t reported_ = 0;
    size_t changesReported_ = 0;
};

} // namespace
} // namespace pane_harness::pdehost

int main(int argc, char** argv) {
    using namespace pane_harness::pdehost;
    Parsed parsed = parseCommandLine(argc, argv);
    if (!parsed.invocation) return parsed.exitStatus;
    const auto& actions = parsed.invocation->actions;
    if (actions.size() == 1 && actions.front().kind == ActionKind::Serve)
        return serveCommand(*parsed.invocation);
    if (actions.size() == 1 && actions.front().kind == ActionKind::Presets)
        return presetsCommand(*parsed.invocation);
    Run run(*parsed.invocation);
    int status = run.execute();
    std::cout.flush();
    return status;
}
