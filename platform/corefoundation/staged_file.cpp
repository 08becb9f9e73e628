// Staged files: mkstemp beside the target, write, fsync, rename, fsync of
// the folder; and the C calls that hand a staged file to the host.
#include "corefoundation/staged_file.h"

#include "corefoundation/error_text.h"
#include "corefoundation/file_path.h"

#include <platform/core_objects.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace px {
namespace {

// As many links as the kernel follows in one path before it gives up.
constexpr int kMaxLinkHops = 40;

// Why a staged file that an earlier failure discarded can do nothing more.
constexpr const char* kNothingStaged = "nothing is staged (an earlier step failed)";

// The file that a chain of symbolic links at path ends in; path itself when
// it is no link or does not exist yet. `exists` and `info` tell what is
// there. False with error when a link cannot be read or the chain does not
// end.
bool followLinks(const std::string& path, std::string& destination, bool& exists, struct stat& info,
                 int& error) {
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        exists = ::lstat(current.c_str(), &info) == 0;
        if (!exists || !S_ISLNK(info.st_mode)) {
            destination = std::move(current);
            return true;
        }
        std::string link(PATH_MAX, '\0');
        ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0) {
            error = errno;
            return false;
        }
        if (length == 0 || static_cast<size_t>(length) == link.size()) {
            error = length == 0 ? ENOENT : ENAMETOOLONG;
            return false;
        }
        link.resize(static_cast<size_t>(length));
        // A relative link is read from the folder the link is in.
        current = link.front() == '/' ? link : folderOf(current) + "/" + link;
    }
    error = ELOOP;
    return false;
}

// The process's umask. Setting it is the only portable way to read it, and
// that briefly changes it for every thread; the kernel also tells it in
// /proc, which changes nothing.
mode_t currentUmask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask);
    }
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Makes the rename itself survive a crash. Some file systems cannot flush a
// folder at all; the file is in place by now either way, so this is not a
// failure of the write.
void syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

StagedFile::~StagedFile() {
    discard();
}

bool StagedFile::open(const std::string& target, std::optional<mode_t> mode, FileFailure& failure) {
    discard();
    target_ = target;
    int error = 0;
    bool exists = false;
    struct stat existing {};
    if (!followLinks(target, destination_, exists, existing, error))
        return fail("cannot follow the link", error, failure);
    // Renaming over a device, a FIFO or a folder would swap the node itself
    // rather than write to it.
    if (exists && !S_ISREG(existing.st_mode))
        return S_ISDIR(existing.st_mode)
                   ? fail("not a regular file", EISDIR, failure)
                   : fail("not a regular file", EINVAL, failure, "a FIFO, socket or device");

    staging_ = destination_ + ".XXXXXX";
    fd_ = ::mkostemp(staging_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error = errno;
        staging_.clear();
        return fail("cannot create a temporary file", error, failure);
    }
    mode_t wanted = mode ? *mode : exists ? existing.st_mode & 07777 : 0666 & ~currentUmask();
    if (!mode && exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())) {
        if (::fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
            // Only root, or an owner moving the file between its own groups,
            // may hand the file back; anyone else replaces it as their own.
        }
    }
    // After the owner: a change of owner clears the set-user and set-group bits.
    if (::fchmod(fd_, wanted) != 0) return fail("cannot set permissions", errno, failure);
    return true;
}

bool StagedFile::write(const void* data, size_t length, FileFailure& failure) {
    if (!isOpen()) return fail("cannot write", EBADF, failure, kNothingStaged);
    auto bytes = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t written = ::write(fd_, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return fail("cannot write", written < 0 ? errno : ENOSPC, failure);
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool StagedFile::commit(FileFailure& failure, Durability durability) {
    if (!isOpen()) return fail("cannot replace", EBADF, failure, kNothingStaged);
    const bool flush = durability == Durability::Flushed;
    if (flush && ::fsync(fd_) != 0) return fail("cannot flush", errno, failure);
    if (::close(std::exchange(fd_, -1)) != 0) return fail("cannot close", errno, failure);
    if (::rename(staging_.c_str(), destination_.c_str()) != 0)
        return fail("cannot replace", errno, failure);
    staging_.clear();
    if (flush) syncFolder(folderOf(destination_));
    return true;
}

void StagedFile::discard() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!staging_.empty()) ::unlink(staging_.c_str());
    staging_.clear();
}

bool StagedFile::fail(const char* step, int error, FileFailure& failure, const char* reason) {
    // The temporary file goes first, so that even a message that cannot be
    // built leaves nothing behind.
    discard();
    failure.error = error != 0 ? error : EIO;
    failure.message =
        target_ + ": " + step + ": " + (reason ? reason : std::strerror(failure.error));
    return false;
}

} // namespace px

extern "C" {

OSStatus PXStagedFileCreate(const char* path, PXStagedFileRef* staged,
                            CFStringRef* errorString) try {
    if (errorString) *errorString = nullptr;
    if (!staged) return EINVAL;
    *staged = nullptr;
    if (!path || !*path) {
        px::setErrorString(errorString, "(no file): no path given");
        return EINVAL;
    }
    auto created = std::make_unique<PXStagedFile>();
    px::FileFailure failure;
    if (!created->file.open(path, std::nullopt, failure)) {
        px::setErrorString(errorString, failure.message);
        return failure.error;
    }
    *staged = created.release();
    return 0;
} catch (...) {
    return memFullErr;
}

OSStatus PXStagedFileWrite(PXStagedFileRef staged, const void* bytes, size_t length,
                           CFStringRef* errorString) try {
    if (errorString) *errorString = nullptr;
    if (!staged || (!bytes && length > 0)) return EINVAL;
    px::FileFailure failure;
    if (staged->file.write(bytes, length, failure)) return 0;
    px::setErrorString(errorString, failure.message);
    return failure.error;
} catch (...) {
    return memFullErr;
}

OSStatus PXStagedFileCommit(PXStagedFileRef staged, CFStringRef* errorString) try {
    if (errorString) *errorString = nullptr;
    if (!staged) return EINVAL;
    px::FileFailure failure;
    if (staged->file.commit(failure)) return 0;
    px::setErrorString(errorString, failure.message);
    return failure.error;
} catch (...) {
    return memFullErr;
}

void PXStagedFileDispose(PXStagedFileRef staged) {
    delete staged;
}

} // extern "C"
