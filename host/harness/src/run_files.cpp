// A run's outputs against its inputs. Every output is written whole at the
// end of a successful run, in place of its target: an output that is one of
// the inputs would replace the PPD or the settings with printer code, and
// the run would still end with status 0.
#include <pane_harness/run_files.h>

#include <pane_harness/print_dialog.h>

#include <filesystem>
#include <sys/stat.h>

namespace pane_harness {
namespace {

namespace fs = std::filesystem;

// A file as writing to it would reach it: an existing one by its device and
// inode (so hard links and every name of it match), one not made yet by
// the path it would be made at, links followed as a write follows them.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string where;

    bool operator==(const FileIdentity& other) const {
        if (exists != other.exists) return false;
        return exists ? device == other.device && inode == other.inode : where == other.where;
    }
};

// More links than this in a row cannot lead to a file (the system stops at 40).
constexpr int kMaxLinks = 40;

FileIdentity identityOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return {true, st.st_dev, st.st_ino, {}};
    std::error_code error;
    fs::path target = fs::absolute(path, error);
    for (int i = 0; i < kMaxLinks && fs::is_symlink(target, error); ++i) {
        const fs::path next = fs::read_symlink(target, error);
        if (error) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    const fs::path resolved = fs::weakly_canonical(target, error);
    return {false, 0, 0, (error ? target : resolved).lexically_normal().string()};
}

struct Named {
    std::string what; // "the PPD mine.ppd"
    FileIdentity identity;
};

Named named(const std::string& what, const std::string& path) {
    return {what + " " + path, identityOf(path)};
}

void refuse(const std::string& output, const std::string& path, const std::string& becomes,
            const std::vector<Named>& inputs) {
    const FileIdentity written = identityOf(path);
    for (const Named& input : inputs)
        if (input.identity == written)
            throw HarnessError(Outcome::BadInput, output + " " + path + " is " + input.what +
                                                      " (the same file): " + becomes +
                                                      " would replace it; nothing written");
}

} // namespace

void refuseOverwritingInputs(const RunFiles& files) {
    std::vector<Named> read{named("the PPD", files.ppd)};
    for (const std::string& include : files.includes)
        read.push_back(named("a file the PPD includes,", include));
    if (files.code) {
        std::vector<Named> kept = read;
        if (files.settings) kept.push_back(named("the settings file", *files.settings));
        if (files.savedPreset) kept.push_back(named("the preset file", *files.savedPreset));
        refuse("--emit", *files.code, "the printer code", kept);
    }
    if (files.settings && files.savesSettings)
        refuse("--settings", *files.settings, "the settings saved", read);
    if (files.savedPreset) refuse("--save-preset", *files.savedPreset, "the preset", read);
}

} // namespace pane_harness
