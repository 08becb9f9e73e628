// The cache folder's record of the images checked in full: one sealed slot
// per image name and build, read and written in place.
#include "ppd_cache_checked.h"

#include "ppd_build_id.h"
#include "ppd_cache_trust.h"
#include "ppd_source_identity.h"

#include "corefoundation/hashing.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ppdlib {
namespace {

// One image file as checked. A slot is written whole by one pwrite, but a
// reader may still meet one half-written: the seal tells.
struct CheckedSlot {
    uint64_t key = 0; // the image's name and the build that checked it
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtime = 0;
    int64_t ctime = 0;
    uint64_t reserved = 0;
    uint64_t seal = 0; // of the bytes before it
};
static_assert(sizeof(CheckedSlot) == 64);

// Twice the folder's default cap of images, so that two names rarely share
// a slot: a shared one only costs the loser a check. The record is then at
// most 32 KiB, and a reader reads one slot of it.
constexpr uint64_t kSlots = 512;

// Another build may check images by other rules: only this build's records
// count for it.
uint64_t keyOf(const std::string& name) {
    std::string text = name;
    text += '\n';
    text.append(reinterpret_cast<const char*>(&kLibraryBuildId), sizeof kLibraryBuildId);
    return px::hashBytes(text);
}

uint64_t sealOf(const CheckedSlot& slot) {
    return px::hashBytes(&slot, offsetof(CheckedSlot, seal));
}

CheckedSlot slotFor(uint64_t key, const FileStamp& stamp) {
    CheckedSlot slot;
    slot.key = key;
    slot.device = stamp.device;
    slot.inode = stamp.inode;
    slot.size = stamp.size;
    slot.mtime = stamp.mtime;
    slot.ctime = stamp.ctime;
    slot.seal = sealOf(slot);
    return slot;
}

off_t offsetOf(uint64_t key) {
    return static_cast<off_t>((key % kSlots) * sizeof(CheckedSlot));
}

std::string recordIn(const std::string& dir) {
    return dir + "/" + kCheckedRecordName;
}

} // namespace

[[gnu::hot]] bool recordedAsChecked(const std::string& dir, const std::string& name,
                                    const FileStamp& stamp) {
    const int fd = open(recordIn(dir).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const uint64_t key = keyOf(name);
    CheckedSlot slot;
    // Whoever else could write the record could vouch for any image.
    const bool read =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ownImageFile(st) &&
        pread(fd, &slot, sizeof slot, offsetOf(key)) == static_cast<ssize_t>(sizeof slot);
    close(fd);
    if (!read) return false;
    const CheckedSlot expected = slotFor(key, stamp);
    return std::memcmp(&slot, &expected, sizeof slot) == 0;
}

bool recordChecked(const std::string& dir, const std::string& name, const FileStamp& stamp) {
    if (!changeTimeSettled(stamp.ctime)) return false;
    const std::string record = recordIn(dir);
    int fd = open(record.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    bool replace = fd < 0 && errno != ENOENT; // a link, or a file the user may not write
    struct stat st {};
    // A record that was ever another's to write may hold their slots, or
    // be written through a descriptor they still hold: it is replaced by a
    // new one of the user's, never made the user's by a change of mode.
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ownImageFile(st))) {
        close(fd);
        fd = -1;
        replace = true;
    }
    if (replace && unlink(record.c_str()) != 0) return false;
    if (fd < 0) {
        fd = open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        // Only a umask that takes the owner's own bits leaves it other than
        // 0600: no one else has had it.
        if (fstat(fd, &st) != 0 || ((st.st_mode & 07777) != 0600 && fchmod(fd, 0600) != 0)) {
            close(fd);
            return false;
        }
    }
    const uint64_t key = keyOf(name);
    const CheckedSlot slot = slotFor(key, stamp);
    const bool written =
        pwrite(fd, &slot, sizeof slot, offsetOf(key)) == static_cast<ssize_t>(sizeof slot);
    close(fd);
    return written;
}

} // namespace ppdlib
