// pdehost: the print dialog, for a person at a terminal or a script.
#include "command_line.h"
#include "coverage.h"
#include "queue_run.h"
#include "standalone_commands.h"
#include "standard_output.h"
#include "views.h"

#include <job_resolve/dialog_job.h>
#include <pane_harness/ascii_words.h>
#include <pane_harness/host_words.h>
#include <pane_harness/job_code.h>
#include <pane_harness/presets.h>
#include <pane_harness/run_files.h>
#include <pane_harness/staged_settings.h>

#include <ppdlib/ppd_view.h>

#include <platform/print_session.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>

namespace pane_harness::pdehost {
namespace {

// The panes of the press, by the name the dialog gives each and its title.
constexpr std::pair<const char*, const char*> kPressPanes[] = {
    {"finishing", "Finishing"}, {"setup", "Setup"}, {"image-layout", "Image Layout"}};

int statusOf(Outcome outcome) {
    return static_cast<int>(outcome);
}

// A staged file; one never committed is removed with it.
struct StagedFileDisposer {
    void operator()(PXStagedFileRef staged) const { PXStagedFileDispose(staged); }
};
using StagedFile = std::unique_ptr<PXStagedFile, StagedFileDisposer>;

// The line that says a preset was saved, "" when none was.
std::string presetLine(const std::optional<std::string>& preset) {
    return preset ? hostWords("view.saved-as-preset", {{"name", "\"" + *preset + "\""}}) + "\n"
                  : "";
}

// The platform's reason for a failed write of the printer code, released here.
std::string codeFailure(CFStringRef error, const std::string& target, OSStatus status) {
    std::string reason = error != nullptr && PXStringGetUTF8(error) != nullptr
                             ? PXStringGetUTF8(error)
                             : target + ": " + describeStatus(status);
    if (error != nullptr) CFRelease(error);
    return "printer code " + reason;
}

// What the run reads and writes. The PPD's includes are known only from
// its compiled image, opened here only when the run writes something.
RunFiles filesOf(const Invocation& invocation) {
    RunFiles files;
    files.ppd = invocation.setup.ppdPath;
    files.settings = invocation.setup.settingsFile;
    files.savesSettings = invocation.save;
    if (invocation.savePreset) files.savedPreset = presetPath(*invocation.savePreset);
    if (!invocation.emitFile.empty()) files.code = invocation.emitFile;
    if (!files.code && !files.savesSettings && !files.savedPreset) return files;
    // A PPD that cannot be opened is the dialog's to report.
    ppdlib::PpdViewOutcome opened = ppdlib::openPpdView(files.ppd);
    if (opened.ppd) files.includes = opened.ppd->includes;
    return files;
}

class Run {
  public:
    Run(const Invocation& invocation, StandardOutput& out, const OpenedQueue& queue)
        : invocation_(invocation), out_(out), queue_(queue.queue.get()) {
        queueChanged_ = queue.changed;
    }

    int execute() {
        int status = 0;
        if (queueChanged_ && invocation_.strict) status = statusOf(Outcome::SettingsChanged);
        try {
            refuseOverwritingInputs(filesOf(invocation_));
            if (resolving())
                startResolved();
            else
                dialog_.emplace(invocation_.setup);
            for (const std::string& skipped : dialog_->skipped())
                std::cerr << "pdehost: " << skipped << "\n";
            reportFailures(status);
            if (invocation_.strict) refuseMissingPanes(status);
            reportChanges(status);
            if (!dialog_->hasPanes())
                throw HarnessError(Outcome::PaneFailed, hostWords("choice.no-pane"));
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
            inFeatures_ = namesPrinterFeatures(action.name);
            if (!inFeatures_) dialog_->switchTo(action.name);
            break;
        case ActionKind::Set:
            if (inFeatures_)
                dialog_->chooseFeature(
                    action.name, action.value,
                    hostWords("features.set", {{"choice", action.name + "=" + action.value}}));
            else
                dialog_->choose(action.name, action.value);
            break;
        case ActionKind::Choose:
            // With resolve, every -o is part of the job resolved.
            if (resolving()) break;
            chooseAll(action);
            break;
        case ActionKind::Why:
            why(action);
            break;
        case ActionKind::Resolve:
            std::cout << (invocation_.json ? job_resolve::resolutionJson(*resolved_) + "\n"
                                           : job_resolve::resolutionText(*resolved_));
            break;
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

    bool resolving() const {
        return std::any_of(invocation_.actions.begin(), invocation_.actions.end(),
                           [](const Action& a) { return a.kind == ActionKind::Resolve; });
    }

    // The job of the -o words, the settings and the dialog options,
    // resolved from a dialog that has chosen nothing yet; the dialog of the
    // run then takes the answer, and refuses the run when its panes do not.
    void startResolved() {
        job_resolve::Choices stated;
        for (const Action& action : invocation_.actions)
            if (action.kind == ActionKind::Choose) stated.emplace_back(action.name, action.value);
        {
            PrintDialog probe(invocation_.setup);
            resolved_ = job_resolve::resolveDialogJob(probe, invocation_.setup, stated,
                                                      invocation_.allowEquipment, std::nullopt);
        }
        if (!resolved_->resolution.possible)
            throw HarnessError(Outcome::Refused,
                               "resolve: no job the rules allow keeps the installed equipment "
                               "(--allow-equipment lets it change)");
        dialog_.emplace(resolved_->setup);
        job_resolve::applyResolved(*dialog_, *resolved_);
    }

    // Every reason, then for a disabled item the smallest set of changes
    // that allows it, once a dialog built with them has taken them.
    void why(const Action& action) {
        const std::optional<std::string> item =
            action.hasValue ? std::optional<std::string>(action.value) : std::nullopt;
        WhyAnswer answer =
            inFeatures_ ? dialog_->whyFeature(action.name, item) : dialog_->why(action.name, item);
        std::string changes;
        nlohmann::ordered_json resolution;
        const ControlView& control = answer.control;
        const bool itemDisabled = answer.item && *answer.item < control.items.size() &&
                                  !control.items[*answer.item].enabled;
        if (answer.option && *answer.option < control.options.size() &&
            (!control.enabled || itemDisabled)) {
            const std::string text = answer.item && *answer.item < control.items.size()
                                         ? control.items[*answer.item].text
                                         : control.label + " " + action.value;
            auto resolved = job_resolve::resolveDialogJob(
                *dialog_, invocation_.setup, chosen_, invocation_.allowEquipment,
                std::make_pair(control.keyword, control.options[*answer.option]));
            try {
                if (resolved.resolution.possible) {
                    PrintDialog check(resolved.setup);
                    job_resolve::applyResolved(check, resolved);
                }
                changes = job_resolve::whyChangesText(resolved, text);
                resolution = nlohmann::ordered_json::parse(job_resolve::resolutionJson(resolved));
            } catch (const HarnessError& e) {
                changes = std::string("  the smallest set of changes is not one the panes take: ") +
                          e.what() + "\n";
                resolution = {{"error", e.what()}};
            }
        }
        if (invocation_.json) {
            nlohmann::ordered_json out = nlohmann::ordered_json::parse(whyJson(answer));
            if (!resolution.is_null()) out["resolution"] = std::move(resolution);
            std::cout << out.dump() << "\n";
        } else {
            std::cout << whyText(answer) << changes;
        }
    }

    // Every -o of the command is one request, made where the first stands.
    void chooseAll(const Action& first) {
        if (&first != &*std::find_if(invocation_.actions.begin(), invocation_.actions.end(),
                                     [](const Action& a) { return a.kind == ActionKind::Choose; }))
            return;
        std::vector<std::pair<std::string, std::string>> choices;
        for (const Action& action : invocation_.actions)
            if (action.kind == ActionKind::Choose) choices.emplace_back(action.name, action.value);
        dialog_->chooseKeywords(choices);
        chosen_ = choices;
    }

    // withDialog: the text ends with the dialog's own settings (a run
    // that shows every pane writes them once, after the last).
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
        // At a queue the preset is its instance, saved once the run went well.
        if (invocation_.savePreset && queue_ == nullptr)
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
        // The job goes to the server only from a run that went well, and
        // before anything is saved: a job the server refuses saves nothing.
        std::optional<int> jobId;
        if (printed_ && status == 0 && !invocation_.submit.empty()) {
            try {
                jobId = queue_->submit(invocation_.submit, queueJobOptions(*printed_),
                                       invocation_.copies, invocation_.title);
            } catch (const HarnessError& e) {
                status = fail(e.outcome(), e.what());
            }
        }
        const bool succeeded = status == 0;
        const std::optional<std::string> saved =
            staged_ && succeeded ? std::optional(staged_->target()) : std::nullopt;
        // At a queue the preset is its instance, written with the other saves.
        const bool toInstance = printed_ && invocation_.savePreset && queue_ != nullptr;
        const std::optional<std::string> preset =
            (preset_ || toInstance) && succeeded
                ? std::optional(toInstance ? queue_->name().queue + "/" + *invocation_.savePreset
                                           : *invocation_.savePreset)
                : std::nullopt;
        const std::optional<std::string> job =
            jobId ? std::optional(queue_->name().queue + "-" + std::to_string(*jobId))
                  : std::nullopt;
        if (printed_) {
            if (invocation_.json)
                std::cout << printJson(*printed_, printedSettings_, saved, preset, job) + "\n";
            else if (jobId)
                std::cout << requestLine(*queue_, *jobId, invocation_.submit.size())
                          << (saved ? hostWords("view.saved-to", {{"path", *saved}}) + "\n" : "")
                          << presetLine(preset);
            else if (invocation_.lpChanged)
                std::cout << lpText(printed_->lpChanged);
            else if (invocation_.lp)
                std::cout << lpText(printed_->lp);
            else
                std::cout << printText(*printed_, saved) << presetLine(preset);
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
        if (toInstance && status == 0) {
            try {
                queue_->saveInstance(*invocation_.savePreset, queueJobOptions(*printed_));
            } catch (const HarnessError& e) {
                status = fail(e.outcome(), e.what());
            }
        }
        if (status != 0 && saving_)
            std::cerr << "pdehost: " << hostWords("view.nothing-saved") << "\n";
        staged_.reset();
        preset_.reset();
        // After the settings: a run whose settings cannot be saved writes no code.
        finishCode(status);
    }

    // A strict run needs each of the press's panes: a job printed without
    // one would go out without the choices it adds. One that is there but
    // failed to start is a failure told already.
    void refuseMissingPanes(int& status) {
        const std::vector<PaneInfo> loaded = dialog_->panes();
        for (const auto& [name, title] : kPressPanes) {
            const std::string wanted = name; // clang 14, the fuzzers' compiler, captures no binding
            if (std::any_of(loaded.begin(), loaded.end(),
                            [&](const PaneInfo& pane) { return pane.name == wanted; }))
                continue;
            const int failed =
                fail(Outcome::PaneFailed, std::string("--strict: the ") + title +
                                              " pane is missing: no bundle of " +
                                              invocation_.setup.pluginDir + " is it");
            if (status == 0) status = failed;
        }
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
    const PrintQueue* queue_ = nullptr; // the queue the dialog started from, if any
    bool queueChanged_ = false;
    std::optional<PrintDialog> dialog_;
    std::unique_ptr<StagedSettings> staged_;
    StagedFile stagedCode_;
    std::unique_ptr<StagedSettings> preset_;
    bool saving_ = false; // print was pressed with something to save
    std::optional<PrintResult> printed_;
    std::optional<job_resolve::DialogResolution> resolved_;
    job_resolve::Choices chosen_;                // the -o choices made so far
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
    const auto& actions = parsed.invocation->actions;
    const bool presets = actions.size() == 1 && actions.front().kind == ActionKind::Presets;
    // The queue's PPD and saved options are fetched once, before the dialog
    // starts, and kept until it ends; listing presets needs the queue alone.
    OpenedQueue queue;
    if (!presets) queue = openQueue(*parsed.invocation);
    if (queue.exitStatus != 0) return queue.exitStatus;
    parsed.invocation->queue = queue.queue.get();
    if (parsed.invocation->complete) return completeCommand(*parsed.invocation);
    if (actions.size() == 1 && actions.front().kind == ActionKind::Serve)
        return serveCommand(*parsed.invocation);
    if (presets) {
        const int status = presetsCommand(*parsed.invocation);
        std::string lost;
        if (!out.written(lost) && status == 0) {
            std::cerr << "pdehost: standard output: " << lost << "\n";
            return static_cast<int>(pane_harness::Outcome::BadInput);
        }
        return status;
    }
    Run run(*parsed.invocation, out, queue);
    return run.execute();
}
