// Resolving paths and naming their folders.
#include "corefoundation/file_path.h"

#include <climits>
#include <cstdlib>

namespace px {

[[gnu::hot]] std::optional<std::string> resolvedPath(const std::string& path) {
    char resolved[PATH_MAX];
    // Fails unless the whole path exists, so a missing file yields nullopt.
    if (!::realpath(path.c_str(), resolved)) return std::nullopt;
    return std::string(resolved);
}

[[gnu::hot]] std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // For "/etc" the slash is at 0, and substr(0, 0) would give an empty name.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace px
