// The presets folder and the names that may be kept in it.
#include <pane_harness/presets.h>
#include <pane_harness/print_dialog.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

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

// The code point that begins at text[at], and its length in bytes; nothing
// when the bytes there are not well-formed UTF-8 (cut short, overlong, a
// surrogate, past U+10FFFF).
std::optional<std::pair<char32_t, size_t>> decodeUtf8(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return std::pair<char32_t, size_t>{lead, 1};
    size_t length = 0;
    char32_t point = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, point = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, point = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, point = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() - at < length) return std::nullopt;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        point = (point << 6) | (byte(i) & 0x3F);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return std::nullopt;
    return std::pair<char32_t, size_t>{point, length};
}

// Characters that show as nothing, or as a space, and so let two names
// that differ look the same, or make a name read in another order than it
// is kept: C1 controls, the direction marks, embeddings, overrides and
// isolates, invisible separators, and every space but the ASCII one.
// Zero-width joiner and non-joiner are left alone, as some scripts need
// them inside words.
const char* unseenCharacter(char32_t c) {
    if (c >= 0x80 && c <= 0x9F) return "a control character";
    switch (c) {
    case 0x00AD:
        return "a soft hyphen";
    case 0x061C:
    case 0x200E:
    case 0x200F:
        return "a direction mark";
    case 0x202A:
    case 0x202B:
    case 0x202C:
        return "a direction embedding";
    case 0x202D:
    case 0x202E:
        return "a direction override";
    case 0x2066:
    case 0x2067:
    case 0x2068:
    case 0x2069:
        return "a direction isolate";
    case 0x200B:
    case 0x2060:
    case 0x2061:
    case 0x2062:
    case 0x2063:
    case 0x2064:
    case 0xFEFF:
        return "an invisible character";
    case 0x00A0:
    case 0x1680:
    case 0x180E:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return "a space other than the plain one";
    default:
        break;
    }
    if (c >= 0x2000 && c <= 0x200A) return "a space other than the plain one";
    if (c >= 0x206A && c <= 0x206F) return "an invisible character";
    if (c >= 0xFFF9 && c <= 0xFFFB) return "an invisible character";
    return nullptr;
}

std::string codePoint(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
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
    // A name is text the page sends back as it was saved, and that reads
    // on screen as it is kept.
    if (name.front() == ' ' || name.back() == ' ')
        return "a preset name may not begin or end with a space";
    for (size_t at = 0; at < name.size();) {
        const auto decoded = decodeUtf8(name, at);
        if (!decoded) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X",
                          static_cast<unsigned>(static_cast<unsigned char>(name[at])));
            return "a preset name must be UTF-8 text (byte " + std::string(byte) + " at " +
                   std::to_string(at + 1) + " is not)";
        }
        if (const char* what = unseenCharacter(decoded->first))
            return "a preset name may not hold " + std::string(what) + " (" +
                   codePoint(decoded->first) + ")";
        at += decoded->second;
    }
    return {};
}

std::string presetNameShown(const std::string& name) {
    std::string shown;
    for (size_t at = 0; at < name.size();) {
        const auto decoded = decodeUtf8(name, at);
        const unsigned char byte = static_cast<unsigned char>(name[at]);
        if (!decoded || byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
            shown += escaped;
            ++at;
        } else if (unseenCharacter(decoded->first) != nullptr) {
            shown += "<" + codePoint(decoded->first) + ">";
            at += decoded->second;
        } else {
            shown.append(name, at, decoded->second);
            at += decoded->second;
        }
    }
    return shown;
}

std::string presetPath(const std::string& name) {
    if (std::string problem = presetNameProblem(name); !problem.empty())
        throw HarnessError(Outcome::BadInput,
                           "preset \"" + presetNameShown(name) + "\": " + problem);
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
