// Assembles bundle folders for the bundle and plug-in tests.
#ifndef TESTS_COREFOUNDATION_BUNDLE_FOLDER_H
#define TESTS_COREFOUNDATION_BUNDLE_FOLDER_H

#include "live_object_check.h"
#include "temp_dir.h"

#include <filesystem>
#include <string>

// Wraps the caller's XML entries, unescaped, in a property list, writes it as a plug-in folder's
// Info.plist, and turns folder paths into directory URLs.
inline std::string plistText(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body +
           "\n</plist>\n";
}

// Name.plugin/Contents/Info.plist holding a dictionary with the given entries.
inline std::string makeBundleFolder(const TempDir& dir, const std::string& name,
                                    const std::string& infoEntries) {
    std::string folder = dir.file(name + ".plugin");
    writeFile(folder + "/Contents/Info.plist", plistText("<dict>" + infoEntries + "</dict>"));
    // The path must exist before canonical can resolve it, so this follows the write; links and
    // dot segments are gone from the result.
    return std::filesystem::canonical(folder).string();
}

// The caller owns the returned URL and must release it.
inline CFURLRef folderURL(const std::string& path) {
    return CFURLCreateFromFileSystemRepresentation(nullptr,
                                                   reinterpret_cast<const UInt8*>(path.data()),
                                                   static_cast<CFIndex>(path.size()), true);
}

#endif
