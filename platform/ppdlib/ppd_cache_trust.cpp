// The cache folder and its image files: whether they are the user's alone,
// and the one warning about a folder that is not.
#include "ppd_cache_trust.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <unistd.h>

namespace ppdlib {
namespace {

// Why `st`, the folder at the cache's path, cannot be trusted; nullptr
// when it can.
const char* refusal(const struct stat& st) {
    // Looked at once: the root does not move under a running process, and
    // a cached open should cost no second stat.
    static const struct stat root = [] {
        struct stat r {};
        if (stat("/", &r) != 0) r.st_ino = 0;
        return r;
    }();
    if (root.st_ino != 0 && root.st_dev == st.st_dev && root.st_ino == st.st_ino)
        return "is the root folder";
    if (st.st_uid != geteuid()) return "is not the user's own";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "may be written by group or others";
    return nullptr;
}

// Said once a process for each folder: a server opens many dialogs.
void warnOnce(const std::string& dir, const char* why) {
    static std::mutex* lock = new std::mutex;
    static std::set<std::string>* warned = new std::set<std::string>;
    std::lock_guard<std::mutex> hold(*lock);
    if (!warned->insert(dir).second) return;
    std::fprintf(stderr, "%s: PPD cache folder %s %s: PPDs are compiled in memory\n",
                 program_invocation_short_name, dir.c_str(), why);
    std::fflush(stderr);
}

} // namespace

[[gnu::hot]] bool trustedCacheFolder(const std::string& dir) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return false;
    const char* why = refusal(st);
    if (!why) return true;
    try {
        warnOnce(dir, why);
    } catch (...) {
        // Out of memory for the note: the folder is refused all the same.
    }
    return false;
}

[[gnu::hot]] bool ownImageFile(const struct stat& st) {
    return st.st_uid == geteuid() && (st.st_mode & 07777) == 0600;
}

} // namespace ppdlib
