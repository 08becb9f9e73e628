/*
 * Finds staged pane bundles and writes small ones to disk, then opens either kind by folder path
 * through a URL.
 */
#include "pane_bundles.h"

#include <filesystem>

namespace test_support {

std::string builtPaneFolder(const std::string& bundleName) {
    return std::string(R4400_PLUGIN_DIR) + "/" + bundleName + ".plugin";
}

// The length is passed in bytes, and the final true marks the URL as a directory whether or not
// the path ends in a slash.
CFURLRef folderURL(const std::string& path) {
    return CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault,
                                                   reinterpret_cast<const UInt8*>(path.data()),
                                                   static_cast<CFIndex>(path.size()), true);
}

CFBundleRef createBundle(const std::string& folder) {
    CFURLRef url = folderURL(folder);
    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    return bundle;
}

// The element is inserted as it stands, so text inside it must already be escaped for XML.
std::string plistDocument(const std::string& element) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           element + "\n</plist>\n";
}

std::string writeBundleFolder(const TempDir& dir, const std::string& name,
                              const std::string& infoEntries) {
    const std::string folder = dir.file(name + ".plugin");
    writeFile(folder + "/Contents/Info.plist", plistDocument("<dict>" + infoEntries + "</dict>"));
    // canonical resolves symbolic links and throws when the folder does not exist, so it has to
    // come after the write that creates it.
    return std::filesystem::canonical(folder).string();
}

} // namespace test_support
