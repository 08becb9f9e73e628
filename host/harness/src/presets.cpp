// The presets folder and the names that may be kept in it.
#include <pane_harness/presets.h>
#include <pane_harness/print_dialog.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace pane_harness {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPresetExtension = ".plist";

// A variable that names a folder: set, and an absolute path (a relative
// one would mean a different folder from every working directory).
const char* absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

} // namespace

std::string presetsFolder() {
    if (const char* config = absoluteVariable("XDG_CONFIG_HOME"))
        return (fs::path(config) / "r4400" / "presets").string();
    if (const char* home = absoluteVariable("HOME"))
        return (fs::path(home) / ".config" / "r4400" / "presets").string();
    throw HarnessError(Outcome::BadInput,
                       "presets: neither XDG_CONFIG_HOME nor HOME names a folder to keep them in");
}

std::string presetNameProblem(const std::string& name) {
    if (name.empty()) return "a preset needs a name";
    if (name.size() > kMaxPresetNameLength)
        return "a preset name has at most " + std::to_string(kMaxPresetNameLength) + " bytes";
    // A name is one file of the folder: never another folder's, never one
    // hidden from a listing, and nothing a terminal or a list would garble.
    if (name.front() == '.') return "a preset name may not begin with \".\"";
    for (unsigned char c : name) {
        if (c == '/' || c == '\\') return "a preset name may not hold \"/\" or \"\\\"";
        if (c < 0x20 || c == 0x7F) return "a preset name may not hold control characters";
    }
    return {};
}

std::string presetPath(const std::string& name) {
    if (std::string problem = presetNameProblem(name); !problem.empty())
        throw HarnessError(Outcome::BadInput, "preset \"" + name + "\": " + problem);
    return (fs::path(presetsFolder()) / (name + kPresetExtension)).string();
}

bool presetExists(const std::string& name) {
    std::error_code error;
    return fs::is_regular_file(presetPath(name), error);
}

std::vector<std::string> listPresets() {
    const std::string folder = presetsFolder();
    std::vector<std::string> names;
    std::error_code error;
    if (!fs::exists(folder, error)) return names;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        if (path.extension() != kPresetExtension || !it->is_regular_file(error)) continue;
        const std::string name = path.stem().string();
        // What the folder holds beside the presets (a staged file, one
        // put there by hand) is no preset.
        if (presetNameProblem(name).empty()) names.push_back(name);
    }
    if (error) throw HarnessError(Outcome::BadInput, "presets " + folder + ": " + error.message());
    std::sort(names.begin(), names.end());
    return names;
}

std::unique_ptr<StagedSettings> stagePreset(PMTicketRef printSettings, const std::string& name) {
    const std::string path = presetPath(name);
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    if (error)
        throw HarnessError(Outcome::BadInput, "presets " + fs::path(path).parent_path().string() +
                                                  ": " + error.message());
    return std::make_unique<StagedSettings>(printSettings, path);
}

void removePreset(const std::string& name) {
    const std::string path = presetPath(name);
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        throw HarnessError(Outcome::Refused, "preset \"" + name + "\": no such preset");
    if (!fs::remove(path, error) || error)
        throw HarnessError(Outcome::BadInput, "preset \"" + name + "\": " + path + ": " +
                                                  (error ? error.message() : "not removed"));
}

} // namespace pane_harness
