// What bundles and the plug-in registry share. Internal to the platform library.
//
// Bundles and plug-ins are used from the dialog's main thread; the locks
// below keep the registries consistent, not the objects.
#ifndef PLATFORM_COREFOUNDATION_BUNDLE_INTERNAL_H
#define PLATFORM_COREFOUNDATION_BUNDLE_INTERNAL_H

#include "object_runtime.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace px {

// A dlopen()ed executable, closed when the last holder lets go: its bundle,
// and the factories of a plug-in that still has instances.
class Executable {
  public:
    explicit Executable(void* handle) : handle_(handle) {}
    ~Executable();
    Executable(const Executable&) = delete;
    Executable& operator=(const Executable&) = delete;
    void* handle() const { return handle_; }

  private:
    void* handle_;
};

} // namespace px

struct __CFBundle : px::ObjectHeader {
    std::string path; // the folder, resolved
    CFDictionaryRef info = nullptr;
    std::shared_ptr<px::Executable> executable;
    // Strings tables by "localization/name"; nullptr remembers a table that
    // is missing or unreadable.
    std::map<std::string, CFDictionaryRef> stringTables;
    std::string tableKey; // where a lookup builds its key into stringTables
    // The names of its Resources/*.lproj folders, once they were read.
    std::optional<std::vector<std::string>> localizations;
    // The localization it falls back to, once chosen; it depends on the
    // bundle's files alone.
    std::optional<std::string> developmentLocalization;
    // The localization chosen for the preferred languages asked last.
    std::optional<std::pair<std::vector<std::string>, std::string>> currentLocalization;
    bool factoriesRegistered = false;
    // What the bundle's own files hold that could not be used, one line
    // each naming the file (PXBundleCopyProblems); each is found once.
    std::vector<std::string> problems;

    ~__CFBundle();
};

namespace px {

// Called by plug-in code paths that run in the host, never inside a plug-in:
// closes the executables that freed plug-ins kept open for their instances.
void unloadUnusedPlugIns();
// The bundle's factories lose their bundle; those with instances keep its
// executable open.
void plugInBundleFreed(CFBundleRef bundle);
// True while a factory of the bundle has instances.
bool plugInHasInstances(CFBundleRef bundle);
// Sets what PXBundleGetLastError reports on this thread.
void setBundleError(std::string message);

} // namespace px

#endif
