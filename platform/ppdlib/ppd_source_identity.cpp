// The identity and bytes of the files an image was built from, checked
// against those files as they are now.
#include "ppd_source_identity.h"

#include "ppd_image.h"

#include "corefoundation/hashing.h"

#include <platform/invariant.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace ppdlib {
namespace {

std::atomic<uint64_t> hashes{0};

int64_t nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool sameIdentity(const SourceRecord& r, const struct stat& st) {
    return r.inode == static_cast<uint64_t>(st.st_ino) &&
           r.device == static_cast<uint64_t>(st.st_dev) &&
           r.size == static_cast<uint64_t>(st.st_size) && r.mtimeNs == nanoseconds(st.st_mtim) &&
           r.ctimeNs == nanoseconds(st.st_ctim);
}

// The hash of the whole file open at fd, which is `size` bytes long; none
// when it cannot be read whole or is not that long any more.
std::optional<uint64_t> hashOfFile(int fd, size_t size) {
    auto bytes = std::make_unique_for_overwrite<uint8_t[]>(size + 1);
    size_t got = 0;
    // One byte more than expected: a file that grew since the stat is
    // another file.
    while (got <= size) {
        const ssize_t n = read(fd, bytes.get() + got, size + 1 - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got != size) return std::nullopt;
    return px::hashBytes(bytes.get(), size);
}

} // namespace

bool changeTimeSettled(int64_t ctimeNs) {
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return false;
    const int64_t margin = ctimeNs % 1000000000 != 0 ? 0 : 2000000000;
    return ctimeNs + margin < nanoseconds(now);
}

bool changeTimeSettled(const struct stat& st) {
    return changeTimeSettled(nanoseconds(st.st_ctim));
}

void recordIdentity(const struct stat& st, SourceFile& source) {
    source.size = static_cast<uint64_t>(st.st_size);
    source.mtimeNs = nanoseconds(st.st_mtim);
    source.ctimeNs = nanoseconds(st.st_ctim);
    source.device = static_cast<uint64_t>(st.st_dev);
    source.inode = static_cast<uint64_t>(st.st_ino);
    source.settled = changeTimeSettled(st);
}

SourceState compareSource(const SourceRecord& recorded, const std::string& path,
                          const struct stat& now, SourceRecord& fresh) {
    const bool sameStamps = sameIdentity(recorded, now);
    if (sameStamps && (recorded.flags & kSourceSettled) != 0) return SourceState::Same;
    // Bytes of another length are other bytes: no need to read them.
    if (static_cast<uint64_t>(now.st_size) != recorded.size || !S_ISREG(now.st_mode))
        return SourceState::Changed;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return SourceState::Changed;
    // The identity is taken before the bytes are read: a write during the
    // read moves the change time past it, and the next open looks again.
    struct stat st {};
    std::optional<uint64_t> hash;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_size) == recorded.size) {
        hashes.fetch_add(1);
        hash = hashOfFile(fd, recorded.size);
    }
    close(fd);
    if (!hash || *hash != recorded.contentHash) return SourceState::Changed;
    SourceFile identity;
    recordIdentity(st, identity);
    fresh = recorded;
    fresh.mtimeNs = identity.mtimeNs;
    fresh.ctimeNs = identity.ctimeNs;
    fresh.device = identity.device;
    fresh.inode = identity.inode;
    fresh.flags = identity.settled ? kSourceSettled : 0u;
    // A file read again within the tick of its last change: nothing new to
    // record, and the next open hashes it again until its time has passed.
    if (std::memcmp(&fresh, &recorded, sizeof fresh) == 0) return SourceState::Same;
    return SourceState::SameBytes;
}

std::vector<uint8_t> withSources(std::span<const uint8_t> image,
                                 std::span<const SourceRecord> sources) {
    std::vector<uint8_t> copy(image.begin(), image.end());
    ImageHeader h{};
    std::memcpy(&h, copy.data(), sizeof h);
    R4400_INVARIANT(h.sources.count == sources.size(), "one record for each source of the image");
    std::memcpy(copy.data() + h.sources.offset, sources.data(), sources.size_bytes());
    const uint64_t checksum = imageChecksum(copy);
    std::memcpy(copy.data() + offsetof(ImageHeader, checksum), &checksum, sizeof checksum);
    return copy;
}

uint64_t hashedSoFar() {
    return hashes.load();
}

} // namespace ppdlib
