// Presets: print settings the user keeps under a name, one settings file
// per name in the presets folder, $XDG_CONFIG_HOME/r4400/presets (else
// ~/.config/r4400/presets).
#ifndef PANE_HARNESS_PRESETS_H
#define PANE_HARNESS_PRESETS_H

#include <pane_harness/staged_settings.h>

#include <memory>
#include <string>
#include <vector>

namespace pane_harness {

// The longest name, in bytes.
constexpr size_t kMaxPresetNameLength = 100;

// The presets folder. Throws HarnessError(BadInput) when neither
// XDG_CONFIG_HOME nor HOME says where it is.
std::string presetsFolder();
// "" when the name can name a preset, else why not: it is empty, too long,
// names a hidden file, holds a path separator or a control character, is
// not UTF-8, begins or ends with a space, or holds a character that shows
// as nothing or as another space (a direction override, a no-break space).
std::string presetNameProblem(const std::string& name);
// The name as a message quotes it: a byte that is not UTF-8 or a control
// as \xFF, a character presetNameProblem refuses as <U+202E>, the rest as
// it is.
std::string presetNameShown(const std::string& name);
// The settings file of a preset. Throws HarnessError(BadInput) for a name
// that cannot name one, saying why.
std::string presetPath(const std::string& name);
// Whether a preset of that name is saved; the name must be a sound one.
bool presetExists(const std::string& name);
// The names of every preset saved, sorted; none when the folder does not
// exist yet. Throws HarnessError(BadInput) when it cannot be read.
std::vector<std::string> listPresets();
// Stages the ticket's settings as the preset, making the folder when
// needed; the caller commits them. Throws HarnessError(BadInput).
std::unique_ptr<StagedSettings> stagePreset(PMTicketRef printSettings, const std::string& name);
// Removes a preset. Throws HarnessError(Refused) when there is none of that
// name, HarnessError(BadInput) for a bad name or a file that stays.
void removePreset(const std::string& name);

} // namespace pane_harness

#endif
