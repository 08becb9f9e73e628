// Pane bundles for tests: the ones the build stages, and bundle folders a
// test writes for itself.
#ifndef TESTS_SUPPORT_PANE_BUNDLES_H
#define TESTS_SUPPORT_PANE_BUNDLES_H

#include "temp_dir.h"

#include <platform/core_objects.h>

#include <string>

namespace test_support {

// The folder of a bundle the build staged in the plug-in folder, by its
// name ("Finishing", "Setup", "ImageLayout").
std::string builtPaneFolder(const std::string& bundleName);

// A folder URL for path; the caller releases it.
CFURLRef folderURL(const std::string& path);
// The bundle of a folder, nullptr when it does not open (PXBundleGetLastError
// says why); the caller releases it.
CFBundleRef createBundle(const std::string& folder);

// An XML property-list document holding one element (a <dict>, an <array>).
std::string plistDocument(const std::string& element);
// Writes name.plugin/Contents/Info.plist in dir, a dictionary of the given
// entries ("<key>...</key><string>...</string>..."); returns the bundle
// folder's real path, as a bundle reports it.
std::string writeBundleFolder(const TempDir& dir, const std::string& name,
                              const std::string& infoEntries);

} // namespace test_support

#endif
