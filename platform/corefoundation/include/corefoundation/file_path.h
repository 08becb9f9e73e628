// Paths of files: the one place that resolves a path and that names the
// folder a file is in. Internal to the platform library.
#ifndef PLATFORM_COREFOUNDATION_FILE_PATH_H
#define PLATFORM_COREFOUNDATION_FILE_PATH_H

#include <optional>
#include <string>

namespace px {

// The absolute path of an existing file or folder, with every symbolic link,
// "." and ".." resolved; nothing when it does not exist or cannot be reached.
std::optional<std::string> resolvedPath(const std::string& path);

// The folder that holds path as written: "." for a bare name, "/" for a file
// at the root.
std::string folderOf(const std::string& path);

} // namespace px

#endif
