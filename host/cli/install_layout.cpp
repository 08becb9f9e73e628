// The installation pdehost runs from, found through the program's own path.
#include "install_layout.h"

#include <filesystem>

namespace pane_harness::pdehost {
namespace {

std::string underPrefix(const char* subpath) {
    std::string prefix = installPrefix();
    return prefix.empty() ? prefix : (std::filesystem::path(prefix) / subpath).string();
}

} // namespace

std::string installPrefix() {
    // The link names the program itself, not a symbolic link to it that
    // the caller may have run: the prefix is where the files really are.
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.has_parent_path()) return {};
    return program.parent_path().parent_path().string();
}

std::string defaultPluginDir() {
    return underPrefix(R4400_PLUGIN_SUBDIR);
}

std::string defaultPPD() {
    return underPrefix(R4400_DEFAULT_PPD_SUBPATH);
}

} // namespace pane_harness::pdehost
