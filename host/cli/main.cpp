// pdehost: the print dialog, for a person at a terminal or a script.
#include "command_line.h"
#include "coverage.h"
#include "standalone_commands.h"
#include "standard_output.h"
#include "views.h"

#include <pane_harness/ascii_words.h>
#include <pane_harness/job_code.h>
#include <pane_harness/presets.h>
#include <pane_harness/staged_settings.h>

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

// A staged file; one never committed is removed with it.
struct StagedFileDisposer {
    void operator()(PXStagedFileRef staged) const { PXStagedFileDispose(staged); }
};
using StagedFile = std::unique_ptr<PXStagedFile, StagedFileDisposer>;

// The platform's reason for a failed write of the printer code, released here.
std::string codeFailure(CFStringRef error, const std::string& target, OSStatus status) {
    std::string reason = error != nullptr && PXStringGetUTF8(error) != nullptr
                             ? PXStringGetUTF8(error)
                             : target + ": " + describeStatus(status);
    if (error != nullptr) CFRelease(error);
    return "printer code " + reason;
}

class Run {
  public:
    Run(const Invocation& invocation, StandardOutput& out) : invocation_(invocation), out_(out) {}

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
                    showCurrent(false);
                }
                if (!invocation_.json) std::cout << dialogText(dialog_->dialogSettings());
                showSummary();
            }
        } catch (const HarnessError& e) {
            // A script reads a refusal where it reads the views.
            if (invocation_.json && e.outcome() == Outcome::Refused)
                std::cout << refusalJson(e) << "\n";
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
            // The Printer Features are the host's own view, not a pane.
            inFeatures_ = lowered(action.name) == lowered(kPrinterFeatures);
            if (!inFeatures_) dialog_->switchTo(action.name);
            break;
        case ActionKind::Set:
            if (inFeatures_)
                dialog_->chooseFeature(action.name, action.value);
            else
                dialog_->choose(action.name, action.value);
            break;
        case ActionKind::Choose:
            chooseAll(action);
            break;
        case ActionKind::Why: {
            const std::optional<std::string> item =
                action.hasValue ? std::optional<std::string>(action.value) : std::nullopt;
            WhyAnswer answer = inFeatures_ ? dialog_->whyFeature(action.name, item)
                                           : dialog_->why(action.name, item);
            std::cout << (invocation_.json ? whyJson(answer) + "\n" : whyText(answer));
            break;
        }
        case ActionKind::Show:
            showCurrent();
            break;
        case ActionKind::Summary:
            showSummary();
            break;
        case ActionKind::Coverage: {
            Coverage coverage = coverageOf(invocation_.setup.ppdPath, dialog_->panes());
            std::cout << (invocation_.json ? coverageJson(coverage) + "\n"
                                           : coverageText(coverage));
            break;
        }
        case ActionKind::Print:
            print();
            break;
        case ActionKind::Serve:
        case ActionKind::Presets:
            // Each stands alone and runs without this dialog (main).
            break;
        }
    }

    // withDialog: the text ends with the dialog's own settings (a run
    // that shows every pane writes them once, after the last).
    // Every -o of the command is one request, made where the first stands.
    void chooseAll(const Action& first) {
        if (&first != &*std::find_if(invocation_.actions.begin(), invocation_.actions.end(),
                                     [](const Action& a) { return a.kind == ActionKind::Choose; }))
            return;
        std::vector<std::pair<std::string, std::string>> choices;
        for (const Action& action : invocation_.actions)
            if (action.kind == ActionKind::Choose) choices.emplace_back(action.name, action.value);
        dialog_->chooseKeywords(choices);
    }

    void showCurrent(bool withDialog = true) {
        // The text shows reasons only with --why.
        PaneView view = inFeatures_ ? dialog_->featuresView()
                                    : dialog_->show(invocation_.json || invocation_.why);
        std::cout << (invocation_.json
                          ? paneJson(view, dialog_->dialogSettings()) + "\n"
                          : paneText(view, invocation_.listItems, invocation_.why) +
                                (withDialog ? dialogText(dialog_->dialogSettings()) : ""));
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
        printedSettings_ = dialog_->dialogSettings();
        saving_ = invocation_.save || invocation_.savePreset.has_value();
        if (!invocation_.emitFile.empty()) stageCode();
        if (invocation_.savePreset)
            preset_ = stagePreset(dialog_->printSettingsTicket(), *invocation_.savePreset);
        if (invocation_.save)
            staged_ = std::make_unique<StagedSettings>(dialog_->printSettingsTicket(),
                                                       *invocation_.setup.settingsFile);
    }

    // The job's printer code is staged like the settings, and committed with them.
    void stageCode() {
        const std::string& target = invocation_.emitFile;
        std::string code = jobCode(*dialog_, invocation_.setup, *printed_);
        PXStagedFileRef staged = nullptr;
        CFStringRef error = nullptr;
        OSStatus status = PXStagedFileCreate(target.c_str(), &staged, &error);
        if (status == noErr) {
            stagedCode_.reset(staged);
            status = PXStagedFileWrite(staged, code.data(), code.size(), &error);
        }
        if (status != noErr)
            throw HarnessError(Outcome::BadInput, codeFailure(error, target, status));
    }

    void finishCode(int& status) {
        if (!stagedCode_) return;
        if (status == 0) {
            CFStringRef error = nullptr;
            OSStatus committed = PXStagedFileCommit(stagedCode_.get(), &error);
            if (committed != noErr)
                status =
                    fail(Outcome::BadInput, codeFailure(error, invocation_.emitFile, committed));
        } else {
            std::cerr << "pdehost: no printer code written\n";
        }
        stagedCode_.reset();
    }

    // Everything written must have reached standard output before the
    // settings and the preset take their targets' places: a run whose output
    // was lost fails (a script would take it for done) and saves nothing. So
    // print says where they go just before they go there.
    void finishSave(int& status) {
        const bool succeeded = status == 0;
        const std::optional<std::string> saved =
            staged_ && succeeded ? std::optional(staged_->target()) : std::nullopt;
        const std::optional<std::string> preset =
            preset_ && succeeded ? invocation_.savePreset : std::nullopt;
        if (printed_) {
            if (invocation_.json)
                std::cout << printJson(*printed_, printedSettings_, saved, preset) + "\n";
            else if (invocation_.lpChanged)
                std::cout << lpText(printed_->lpChanged);
            else if (invocation_.lp)
                std::cout << lpText(printed_->lp);
            else
                std::cout << printText(*printed_, saved)
                          << (preset ? "Print settings saved as preset \"" + *preset + "\"\n" : "");
        }
        std::string lost;
        if (!out_.written(lost) && status == 0)
            status = fail(Outcome::BadInput, "standard output: " + lost);
        for (std::unique_ptr<StagedSettings>* staged : {&staged_, &preset_}) {
            if (*staged == nullptr || status != 0) continue;
            try {
                (*staged)->commit();
            } catch (const HarnessError& e) {
                status = fail(e.outcome(), e.what());
            }
        }
        if (status != 0 && saving_) std::cerr << "pdehost: nothing saved\n";
        staged_.reset();
        preset_.reset();
        // After the settings: a run whose settings cannot be saved writes no code.
        finishCode(status);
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
    StandardOutput& out_;
    std::optional<PrintDialog> dialog_;
    std::unique_ptr<StagedSettings> staged_;
    StagedFile stagedCode_;
    std::unique_ptr<StagedSettings> preset_;
    bool saving_ = false; // print was pressed with something to save
    std::optional<PrintResult> printed_;
    std::vector<DialogSetting> printedSettings_; // as the job was printed with them
    bool inFeatures_ = false;                    // pane "Printer Features" is the one shown
    size_t reported_ = 0;
    size_t changesReported_ = 0;
};

} // namespace
} // namespace pane_harness::pdehost

int main(int argc, char** argv) {
    using namespace pane_harness::pdehost;
    StandardOutput out;
    Parsed parsed = parseCommandLine(argc, argv);
    if (!parsed.invocation) {
        // --help and --version write to standard output too.
        std::string lost;
        if (!out.written(lost) && parsed.exitStatus == 0) {
            std::cerr << "pdehost: standard output: " << lost << "\n";
            return static_cast<int>(pane_harness::Outcome::BadInput);
        }
        return parsed.exitStatus;
    }
    if (parsed.invocation->complete) return completeCommand(*parsed.invocation);
    const auto& actions = parsed.invocation->actions;
    if (actions.size() == 1 && actions.front().kind == ActionKind::Serve)
        return serveCommand(*parsed.invocation);
    if (actions.size() == 1 && actions.front().kind == ActionKind::Presets)
        return presetsCommand(*parsed.invocation);
    Run run(*parsed.invocation, out);
    return run.execute();
}
