// Print settings written in place of a file: staged beside it first, and
// put in place only once whoever writes them says the work went well.
#ifndef PANE_HARNESS_STAGED_SETTINGS_H
#define PANE_HARNESS_STAGED_SETTINGS_H

#include <platform/core_objects.h>
#include <platform/print_session.h>

#include <string>

namespace pane_harness {

class StagedSettings {
  public:
    // Stages the ticket's settings for target. Throws HarnessError(BadInput)
    // naming the target when the file cannot be made or the ticket holds
    // what a settings file cannot.
    StagedSettings(PMTicketRef printSettings, std::string target);
    // Settings never committed are removed; the target stays as it was.
    ~StagedSettings();
    StagedSettings(const StagedSettings&) = delete;
    StagedSettings& operator=(const StagedSettings&) = delete;

    // Puts the settings in place of the target. Throws
    // HarnessError(BadInput) naming the target, which is then untouched.
    void commit();
    const std::string& target() const { return target_; }

  private:
    std::string target_;
    PXStagedFileRef staged_ = nullptr;
};

// The settings a file written from the ticket would hold, as XML text.
// Throws HarnessError(BadInput) when the ticket holds what a settings file
// cannot.
std::string settingsText(PMTicketRef printSettings);

} // namespace pane_harness

#endif
