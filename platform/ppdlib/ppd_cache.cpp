// The compiled-image cache: where images live, when one is current, reading
// and writing them, the images this process shares, and keeping the folder
// tidy.
#include "ppd_cache.h"

#include "ppd_cache_checked.h"
#include "ppd_cache_trust.h"
#include "ppd_compiler.h"
#include "ppd_parser.h"
#include "ppd_source_identity.h"

#include "corefoundation/file_path.h"
#include "corefoundation/hashing.h"
#include "corefoundation/staged_file.h"

#include <platform/invariant.h>
#include <platform/ppd_library.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace ppdlib {
namespace {

std::atomic<uint64_t> compiles{0};
std::atomic<size_t> alive{0};

int64_t nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct StampHash {
    size_t operator()(const FileStamp& f) const {
        return static_cast<size_t>(f.inode * 0x9E3779B97F4A7C15ull ^
                                   static_cast<uint64_t>(f.ctime) ^
                                   static_cast<uint64_t>(f.size) << 20);
    }
};

FileStamp stampOf(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
            static_cast<int64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

// The cache files this process has validated in full, by stamp, so that
// reading one again costs no second check. Bounded: forgetting only costs
// a check.
class CheckedFiles {
  public:
    bool contains(const FileStamp& f) {
        std::lock_guard<std::mutex> hold(lock_);
        return files_.count(f) != 0;
    }
    void add(const FileStamp& f) {
        std::lock_guard<std::mutex> hold(lock_);
        if (files_.size() >= 1024) files_.clear();
        files_.insert(f);
    }

  private:
    std::mutex lock_;
    std::unordered_set<FileStamp, StampHash> files_;
};

CheckedFiles& checkedFiles() {
    static CheckedFiles* files = new CheckedFiles; // outlives every static user
    return *files;
}

// The image each PPD (by canonical path) has in this process now, while
// anyone holds it.
class SharedImages {
  public:
    std::shared_ptr<const LoadedImage> find(const std::string& canonical) {
        std::lock_guard<std::mutex> hold(lock_);
        auto it = images_.find(canonical);
        return it == images_.end() ? nullptr : it->second.lock();
    }
    void put(const std::string& canonical, const std::shared_ptr<const LoadedImage>& image) {
        std::lock_guard<std::mutex> hold(lock_);
        // Entries of released images are dropped here rather than left to grow.
        for (auto it = images_.begin(); it != images_.end();)
            it = it->second.expired() ? images_.erase(it) : std::next(it);
        images_[canonical] = image;
    }

  private:
    std::mutex lock_;
    std::unordered_map<std::string, std::weak_ptr<const LoadedImage>> images_;
};

SharedImages& sharedImages() {
    static SharedImages* images = new SharedImages;
    return *images;
}

// The buffer of the last small image released, kept for the next one read
// whole: a fresh allocation of tens of kilobytes in a heap that a parser
// has just churned costs more than reading the image into it. Buffers of
// images above kSpareLimit are not kept: holding megabytes for the
// process's life to spare one allocation would cost more than it saves.
constexpr size_t kSpareLimit = 1024 * 1024;

// From this size on an image is read into pages of its own, all made
// present by one call: the heap would hand out as many pages, each faulted
// in one by one as the read fills it, which in a new process costs a third
// of the first open.
constexpr size_t kOwnPagesFrom = 64 * 1024;

//
// The kernel rounds the length of both the mapping and its release to whole
// pages: asking the C library for the page size would fault in two pages of
// its own in a new process.
ImageBuffer newBuffer(size_t size, size_t& capacity) {
    if (size >= kOwnPagesFrom) {
        void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (at != MAP_FAILED) {
            capacity = size;
            return ImageBuffer(static_cast<uint8_t*>(at), ImageBufferRelease{size});
        }
    }
    capacity = size;
    return ImageBuffer(new uint8_t[size]);
}

class SpareBuffer {
  public:
    // A buffer of at least `size` bytes, uninitialised, and its capacity.
    // Throws std::bad_alloc when memory runs out.
    ImageBuffer take(size_t size, size_t& capacity) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (buffer_ && capacity_ >= size) {
                capacity = capacity_;
                return std::move(buffer_);
            }
        }
        return newBuffer(size, capacity);
    }
    // Keeps the larger of the spare and `buffer`.
    void give(ImageBuffer buffer, size_t capacity) noexcept {
        if (capacity > kSpareLimit) return;
        std::lock_guard<std::mutex> hold(lock_);
        if (!buffer_ || capacity > capacity_) {
            buffer_ = std::move(buffer);
            capacity_ = capacity;
        }
    }

  private:
    std::mutex lock_;
    ImageBuffer buffer_;
    size_t capacity_ = 0;
};

SpareBuffer& spareBuffer() {
    static SpareBuffer* spare = new SpareBuffer; // outlives every static user
    return *spare;
}

} // namespace

void ImageBufferRelease::operator()(uint8_t* bytes) const noexcept {
    if (pages)
        munmap(bytes, pages);
    else
        delete[] bytes;
}

[[gnu::hot]] LoadedImage::~LoadedImage() {
    if (read_) spareBuffer().give(std::move(read_), readCapacity_);
    if (counted_) alive.fetch_sub(1);
}

[[gnu::hot]] bool LoadedImage::finish(std::string& why, Check check) {
    bool ok = false;
    switch (check) {
    case Check::Full:
    case Check::FullButChecksum:
        ok = ImageView::validate(bytes(), view_, why, check == Check::FullButChecksum);
        break;
    case Check::Sealed:
        ok = ImageView::reseal(bytes(), view_, why);
        break;
    case Check::Layout:
        ok = ImageView::remap(bytes(), view_, why);
        break;
    case Check::Compiled: {
        // The records are the compiler's own, laid out by it moments ago:
        // checking them again would cost several per cent of a cold open
        // and could only find a fault of the compiler, which the builds
        // that check invariants (the suite's) still look for.
#ifdef R4400_INVARIANTS
        ImageView checked;
        std::string fault;
        R4400_INVARIANT(ImageView::validate(bytes(), checked, fault, /*checksumKnown=*/true),
                        "the compiler writes only images that pass their check");
#endif
        ok = ImageView::remap(bytes(), view_, why);
        break;
    }
    }
    if (!ok) return false;
    counted_ = true;
    alive.fetch_add(1);
    return true;
}

const std::shared_ptr<const OptionStates>& LoadedImage::noStates() {
    static const auto* none = new std::shared_ptr<const OptionStates>(new OptionStates);
    return *none;
}

std::shared_ptr<const OptionStates> LoadedImage::statesFor(const Equipment& installed) const {
    std::lock_guard<std::mutex> hold(statesLock_);
    if (lastStates_ && lastEquipment_ == installed) return lastStates_;
    auto states = std::make_shared<OptionStates>();
    states->ruledOut = ruledOutOptions(view_, installed, &states->rules);
    lastEquipment_ = installed;
    lastStates_ = std::move(states);
    return lastStates_;
}

std::shared_ptr<const LoadedImage> LoadedImage::fromBytes(std::vector<uint8_t> bytes,
                                                          std::string& why,
                                                          const FileStamp* written, bool fresh) {
    std::shared_ptr<LoadedImage> image(new LoadedImage);
    image->owned_ = std::move(bytes);
    if (written) {
        image->stamp_ = *written;
        image->stamped_ = true;
    }
    if (!image->finish(why, fresh ? Check::FullButChecksum : Check::Full)) return nullptr;
    return image;
}

std::shared_ptr<const LoadedImage>
LoadedImage::fromCompiler(std::vector<uint8_t> bytes, std::string& why, const FileStamp* written) {
    std::shared_ptr<LoadedImage> image(new LoadedImage);
    image->owned_ = std::move(bytes);
    if (written) {
        image->stamp_ = *written;
        image->stamped_ = true;
    }
    if (!image->finish(why, Check::Compiled)) return nullptr;
    return image;
}

namespace {

std::string baseName(const std::string& file) {
    return file.substr(file.rfind('/') + 1);
}

// Reads exactly size bytes from the start of fd; false on an error or a
// file shorter than that.
bool readFully(int fd, uint8_t* into, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, into + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

[[gnu::hot]] std::shared_ptr<const LoadedImage>
LoadedImage::fromFile(const std::string& file, std::string& why, bool cacheFolder) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        close(fd);
        why = "not a usable image file";
        return nullptr;
    }
    // Whoever else could write the file could have sealed any image in it.
    if (!ownImageFile(st)) {
        close(fd);
        why = "not the user's own file of mode 0600";
        return nullptr;
    }
    // The very file this process checked before was checked in a folder it
    // trusted, and no one else can have changed it since without giving it
    // another stamp: a cached open costs no look at the folder.
    const FileStamp stamp = stampOf(st);
    const bool checked = checkedFiles().contains(stamp);
    // Judged before the bytes are read: a file whose change time had passed
    // then gets another one from any write during the read, so the stamp
    // names the bytes read and none written after.
    const bool settled = !checked && changeTimeSettled(st);
    std::string dir;
    bool recorded = false;
    if (cacheFolder && !checked) {
        dir = px::folderOf(file);
        if (!trustedCacheFolder(dir)) {
            close(fd);
            why = "the cache folder is not the user's alone";
            return nullptr;
        }
        recorded = recordedAsChecked(dir, baseName(file), stamp);
    }
    // Every image is read into memory of its own, never mapped: the cache
    // file is the user's, and whoever truncates it or writes it in place
    // (another program, an editor, a copy over it) would otherwise fault
    // a running dialog with SIGBUS or change the rules under it. The first
    // open reads every byte to check it in any case; the copy adds one pass
    // over bytes already at hand.
    const size_t size = static_cast<size_t>(st.st_size);
    std::shared_ptr<LoadedImage> image(new LoadedImage);
    image->read_ = spareBuffer().take(size, image->readCapacity_);
    image->readSize_ = size;
    const bool whole = readFully(fd, image->read_.get(), size);
    close(fd);
    if (!whole) {
        why = "not a usable image file";
        return nullptr;
    }
    image->fromCacheFile_ = true;
    image->stamp_ = stamp;
    image->stamped_ = true;
    if (!image->finish(why, checked ? Check::Layout : recorded ? Check::Sealed : Check::Full))
        return nullptr;
    if (settled) {
        checkedFiles().add(image->stamp_);
        // The next process that reads the file is spared what this one
        // checked.
        if (cacheFolder && !recorded) recordChecked(dir, baseName(file), stamp);
    }
    return image;
}

std::unique_ptr<CompiledPpd> CompiledPpd::fromBytes(std::vector<uint8_t> bytes, std::string& why) {
    auto image = LoadedImage::fromBytes(std::move(bytes), why);
    return image ? std::make_unique<CompiledPpd>(std::move(image)) : nullptr;
}

std::unique_ptr<CompiledPpd> CompiledPpd::fromFile(const std::string& file, std::string& why) {
    auto image = LoadedImage::fromFile(file, why);
    return image ? std::make_unique<CompiledPpd>(std::move(image)) : nullptr;
}

namespace {

bool makeDirectories(const std::string& dir) {
    std::string partial;
    for (size_t i = 0; i <= dir.size(); ++i) {
        if (i == dir.size() || (dir[i] == '/' && i > 0)) {
            partial = dir.substr(0, i);
            if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat st {};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

enum class Currency { Current, Refresh, Stale };

// Whether the files an image was built from still hold the bytes it was
// built from; `ppd` is what the PPD itself looks like now. Refresh: they
// do, but some were touched or copied since, and `fresh` holds every record
// brought up to date.
[[gnu::hot]] Currency sourcesCurrent(const ImageView& view, const std::string& canonical,
                                     const struct stat& ppd, std::vector<SourceRecord>& fresh) {
    auto sources = view.sources();
    if (view.str(sources[0].path) != canonical) return Currency::Stale;
    fresh.clear();
    std::string path;
    SourceRecord updated;
    for (size_t i = 0; i < sources.size(); ++i) {
        struct stat st {};
        if (i == 0) {
            path = canonical;
            st = ppd;
        } else {
            path.assign(view.str(sources[i].path));
            if (stat(path.c_str(), &st) != 0) return Currency::Stale;
        }
        switch (compareSource(sources[i], path, st, updated)) {
        case SourceState::Same:
            if (!fresh.empty()) fresh.push_back(sources[i]);
            break;
        case SourceState::SameBytes:
            if (fresh.empty()) fresh.assign(sources.begin(), sources.begin() + i);
            fresh.push_back(updated);
            break;
        case SourceState::Changed:
            return Currency::Stale;
        }
    }
    return fresh.empty() ? Currency::Current : Currency::Refresh;
}

// The canonical path of a PPD, resolved once per path and file: while the
// path leads to the same file (device and inode) it is the same PPD, and
// resolving each of its folders again on every open would cost more than
// the rest of a cached open.
class CanonicalPaths {
  public:
    [[gnu::hot]] std::string of(const std::string& path, const struct stat& st) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            auto it = paths_.find(path);
            if (it != paths_.end() && it->second.device == st.st_dev &&
                it->second.inode == st.st_ino)
                return it->second.canonical;
        }
        std::string canonical = px::resolvedPath(path).value_or(path);
        std::lock_guard<std::mutex> hold(lock_);
        if (paths_.size() >= 256) paths_.clear();
        paths_[path] = {st.st_dev, st.st_ino, canonical};
        return canonical;
    }

  private:
    struct Known {
        dev_t device;
        ino_t inode;
        std::string canonical;
    };
    std::mutex lock_;
    std::unordered_map<std::string, Known> paths_;
};

CanonicalPaths& canonicalPaths() {
    static CanonicalPaths* paths = new CanonicalPaths;
    return *paths;
}

// An image is still the one its cache file holds: one that another
// process replaced, or that was damaged, is read again (and rebuilt when it
// must be) rather than served on from memory. An image that only memory
// holds (the folder cannot be written) stands while its PPD does.
[[gnu::hot]] bool stillCached(const LoadedImage& image, const std::string& file) {
    if (!image.stamp()) return true;
    struct stat st {};
    return !file.empty() && stat(file.c_str(), &st) == 0 && stampOf(st) == *image.stamp();
}

// Cache files hold nothing secret, but the folder is the user's own and so
// are its files: 0600, whatever the umask says. Every open validates the
// image it reads, so one torn by a crash is rebuilt: no flush to wait for.
//
// A new image is created under its own name (O_EXCL, no link followed): no
// rename to pay, which is a third of the write, and a reader that opens it
// half-written finds it short and compiles on its own. An image that is
// there already (stale, damaged or a link) is replaced through a staged
// file, so that a reader sees the old one or the new one whole.
enum class Created { Yes, Exists, Failed };

Created createImageFile(const std::string& file, std::span<const uint8_t> bytes, FileStamp& stamp,
                        int& error) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
        return error == EEXIST ? Created::Exists : Created::Failed;
    }
    int failed = 0;
    for (size_t done = 0; failed == 0 && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            failed = n < 0 ? errno : ENOSPC;
        else
            done += static_cast<size_t>(n);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 && failed == 0) failed = errno;
    // Only a umask that takes the owner's own bits leaves it other than 0600.
    if (failed == 0 && (st.st_mode & 07777) != 0600 &&
        (fchmod(fd, 0600) != 0 || fstat(fd, &st) != 0))
        failed = errno;
    if (failed != 0) {
        // A short image is refused by every reader; it goes all the same,
        // unless another writer has put its own in its place meanwhile.
        struct stat there {};
        if (st.st_ino != 0 && stat(file.c_str(), &there) == 0 && there.st_ino == st.st_ino &&
            there.st_dev == st.st_dev)
            unlink(file.c_str());
        close(fd);
        error = failed;
        return Created::Failed;
    }
    if (close(fd) != 0) {
        error = errno;
        return Created::Failed;
    }
    stamp = stampOf(st);
    return Created::Yes;
}

bool replaceImageFile(const std::string& file, std::span<const uint8_t> bytes, FileStamp& stamp) {
    px::StagedFile staged;
    px::FileFailure failure;
    struct stat st {};
    if (!staged.open(file, mode_t{0600}, failure) ||
        !staged.write(bytes.data(), bytes.size(), failure) ||
        !staged.commit(failure, px::StagedFile::Durability::Unflushed) ||
        stat(file.c_str(), &st) != 0)
        return false;
    stamp = stampOf(st);
    return true;
}

// The image in its cache file, and the stamp of the file written; false
// when the folder cannot take it. The folder is made only when the write
// finds it missing, which is once.
bool writeCacheFile(const std::string& file, std::span<const uint8_t> bytes, FileStamp& stamp) {
    int error = 0;
    Created created = createImageFile(file, bytes, stamp, error);
    if (created == Created::Failed && error == ENOENT &&
        makeDirectories(file.substr(0, file.rfind('/'))))
        created = createImageFile(file, bytes, stamp, error);
    if (created == Created::Exists) return replaceImageFile(file, bytes, stamp);
    return created == Created::Yes;
}

bool readAt(int fd, void* out, size_t length, uint64_t offset) {
    return pread(fd, out, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
}

enum class Kept { Keep, Remove };

// Whether a cache file still serves a PPD: one whose PPD is gone serves
// nothing, nor does one that is no image at all. An image of another
// version or build may be another library's, and stays (the cap removes it
// in time).
Kept judge(const std::string& file) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Kept::Keep;
    ImageHeader h{};
    SourceRecord first{};
    std::string path;
    bool readable =
        readAt(fd, &h, sizeof h, 0) && std::memcmp(h.magic, kImageMagic, sizeof h.magic) == 0;
    bool ours = readable && h.version == kImageVersion && h.headerSize == sizeof(ImageHeader);
    if (ours && h.sources.count > 0 && readAt(fd, &first, sizeof first, h.sources.offset) &&
        first.path.offset != kNoString && first.path.length > 0 && first.path.length < 4096 &&
        first.path.offset <= h.strings.count &&
        first.path.length <= h.strings.count - first.path.offset) {
        path.resize(first.path.length);
        if (!readAt(fd, path.data(), path.size(),
                    static_cast<uint64_t>(h.strings.offset) + first.path.offset))
            path.clear();
    }
    close(fd);
    if (!readable) return Kept::Remove;
    if (path.empty()) return Kept::Keep;
    struct stat st {};
    return stat(path.c_str(), &st) != 0 && errno == ENOENT ? Kept::Remove : Kept::Keep;
}

size_t imageCap() {
    if (const char* cap = std::getenv("PPDLIB_CACHE_MAX_IMAGES"); cap && *cap) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(cap, &end, 10);
        if (end && *end == '\0' && n > 0) return n;
    }
    return 256;
}

bool endsWith(const std::string& s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// How long a tidy of the folder holds: PPDLIB_CACHE_TIDY_SECONDS, else an
// hour. Tidying reads every image in the folder, which in a full folder
// costs many times a compile, so it is not done at every write.
long tidyInterval() {
    if (const char* text = std::getenv("PPDLIB_CACHE_TIDY_SECONDS"); text && *text) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (end && *end == '\0' && n >= 0) return n;
    }
    return 3600;
}

// True when the folder was last tidied longer ago than the interval (or
// never, or in the future); the marker `.tidied` is then brought to now.
bool tidyDue(const std::string& dir) {
    const long interval = tidyInterval();
    if (interval == 0) return true;
    const std::string marker = dir + "/.tidied";
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    struct stat st {};
    if (lstat(marker.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtim.tv_sec <= now.tv_sec &&
        st.st_mtim.tv_sec + interval > now.tv_sec)
        return false;
    const int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        futimens(fd, nullptr);
        close(fd);
    }
    return true;
}

// Runs after an image is written, when a tidy is due: removes the images that serve nothing,
// the staged files of writers long gone, and then the oldest images beyond
// the cap. `keep` (just written) always stays.
void tidyFolder(const std::string& dir, const std::string& keep) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    struct Image {
        std::string file;
        int64_t mtime;
    };
    std::vector<Image> images;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        const std::string file = dir + "/" + name;
        struct stat st {};
        if (file == keep || lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (endsWith(name, ".ppdc")) {
            if (judge(file) == Kept::Remove)
                unlink(file.c_str());
            else
                images.push_back({file, nanoseconds(st.st_mtim)});
        } else if (name.size() == 16 + 5 + 7 && name.compare(16, 6, ".ppdc.") == 0 &&
                   st.st_mtim.tv_sec + 3600 < now.tv_sec) {
            unlink(file.c_str()); // a staged image whose writer died an hour ago or more
        }
    }
    closedir(d);
    const size_t cap = imageCap() - 1; // the one just written counts too
    if (images.size() <= cap) return;
    std::sort(images.begin(), images.end(),
              [](const Image& a, const Image& b) { return a.mtime < b.mtime; });
    for (size_t i = 0; i + cap < images.size(); ++i)
        unlink(images[i].file.c_str());
}

// Compiles the PPD into `bytes`; false with the outcome's status and error.
// `canonical`, when known, spares the parser resolving the path again.
bool compileBytes(const std::string& path, OpenOutcome& out, std::vector<uint8_t>& bytes,
                  const std::string* canonical = nullptr) {
    out.rebuilt = true;
    compiles.fetch_add(1);
    ParseResult parsed = canonical ? parsePpdFile(path, *canonical) : parsePpdFile(path);
    if (!parsed.model) {
        const Diagnostic* d = parsed.firstError();
        out.status = parsed.unreadable ? kPPDLibOpenErr
                     : parsed.tooLarge ? kPPDLibTooLargeErr
                                       : kPPDLibSyntaxErr;
        out.error = d ? d->text() : path + ": cannot be read";
        return false;
    }
    std::string why;
    if (!compileImage(*parsed.model, bytes, why)) {
        out.status = kPPDLibTooLargeErr;
        out.error = path + ": " + why;
        return false;
    }
    return true;
}

void adopt(const std::string& path, OpenOutcome& out, std::vector<uint8_t> bytes,
           const FileStamp* written) {
    std::string why;
    if (auto image = LoadedImage::fromCompiler(std::move(bytes), why, written)) {
        out.ppd = std::make_unique<CompiledPpd>(std::move(image));
        return;
    }
    out.status = kPPDLibSyntaxErr;
    out.error = path + ": compiled image failed its own check: " + why;
}

[[gnu::hot]] std::string cacheFileForCanonical(const std::string& canonical) {
    std::string dir = cacheDirectory();
    if (dir.empty()) return {};
    // The version's digits spelt out too: the conversion's own code would be
    // one more page for a new process to fault in.
    std::string keyed = canonical;
    keyed += '\n';
    char digits[12];
    int n = 0;
    for (uint32_t version = kImageVersion; n == 0 || version; version /= 10)
        digits[n++] = static_cast<char>('0' + version % 10);
    while (n)
        keyed += digits[--n];
    const uint64_t key = px::hashBytes(keyed);
    // Spelt out here rather than by printf, whose first call in a new
    // process faults in several pages of the C library.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string file = std::move(dir);
    file += '/';
    for (int shift = 60; shift >= 0; shift -= 4)
        file += kHex[(key >> shift) & 15];
    return file += ".ppdc";
}

} // namespace

[[gnu::hot]] std::string cacheDirectory() {
    if (const char* d = std::getenv("PPDLIB_CACHE_DIR"); d && *d) return d;
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x)
        return std::string(x) + "/r4400-ppd";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.cache/r4400-ppd";
    return {};
}

std::string cacheFileFor(const std::string& path) {
    return cacheFileForCanonical(px::resolvedPath(path).value_or(path));
}

OpenOutcome compilePpd(const std::string& path) {
    OpenOutcome out;
    std::vector<uint8_t> bytes;
    if (compileBytes(path, out, bytes)) adopt(path, out, std::move(bytes), nullptr);
    return out;
}

namespace {

// An image whose files were touched or copied since but hold the same
// bytes: its records are brought up to date, in the cache file too when
// there is one, so that the next open finds every identity and hashes
// nothing. nullptr when memory runs short of the copy's check.
std::shared_ptr<const LoadedImage> refreshed(const LoadedImage& image,
                                             const std::vector<SourceRecord>& fresh,
                                             const std::string& file) {
    std::vector<uint8_t> bytes = withSources(image.bytes(), fresh);
    FileStamp written;
    const bool cached = !file.empty() && writeCacheFile(file, bytes, written);
    std::string why;
    return LoadedImage::fromBytes(std::move(bytes), why, cached ? &written : nullptr,
                                  /*fresh=*/true);
}

} // namespace

[[gnu::hot]] OpenOutcome openCompiledPpd(const std::string& path) {
    OpenOutcome out;
    struct stat ppd {};
    if (stat(path.c_str(), &ppd) != 0) {
        std::vector<uint8_t> none;
        compileBytes(path, out, none); // says why the PPD cannot be read
        return out;
    }
    const std::string canonical = canonicalPaths().of(path, ppd);
    const std::string file = cacheFileForCanonical(canonical);
    std::vector<SourceRecord> fresh;
    std::shared_ptr<const LoadedImage> held = sharedImages().find(canonical);
    if (held) {
        const Currency current = sourcesCurrent(held->view(), canonical, ppd, fresh);
        if (current == Currency::Stale || !stillCached(*held, file))
            held = nullptr;
        else if (current == Currency::Refresh)
            held = refreshed(*held, fresh, trustedCacheFolder(px::folderOf(file)) ? file : "");
        if (held && current == Currency::Refresh) sharedImages().put(canonical, held);
    }
    // The image compiled here is kept in memory for those who opened it;
    // later opens read its cache file, which the process then shares.
    if (held && (held->mapped() || !held->stamp())) {
        out.ppd = std::make_unique<CompiledPpd>(std::move(held));
        return out;
    }
    if (!file.empty()) {
        std::string why;
        if (auto cached = LoadedImage::fromFile(file, why, /*cacheFolder=*/true)) {
            const Currency current = sourcesCurrent(cached->view(), canonical, ppd, fresh);
            if (current == Currency::Refresh) cached = refreshed(*cached, fresh, file);
            if (cached && current != Currency::Stale) {
                sharedImages().put(canonical, cached);
                out.ppd = std::make_unique<CompiledPpd>(std::move(cached));
                return out;
            }
        }
    }
    if (held) {
        out.ppd = std::make_unique<CompiledPpd>(std::move(held));
        return out;
    }
    std::vector<uint8_t> bytes;
    if (!compileBytes(path, out, bytes, &canonical)) return out;
    // The process keeps the bytes it compiled rather than reading the file
    // back. A folder that others could write gets
    // nothing, as nothing there is believed.
    FileStamp written;
    if (!file.empty() && trustedCacheFolder(px::folderOf(file))) {
        const std::string dir = px::folderOf(file);
        out.cacheWritten = writeCacheFile(file, bytes, written);
        if (out.cacheWritten && tidyDue(dir)) tidyFolder(dir, file);
    }
    adopt(path, out, std::move(bytes), written.inode != 0 ? &written : nullptr);
    if (out.ppd) sharedImages().put(canonical, out.ppd->image());
    // The writer does not record its image as checked (ppd_cache_checked.h):
    // the file's change time is the write's own, so someone rewriting it in
    // the same clock tick would keep its stamp. The first process to read it
    // checks it in full and records it.
    return out;
}

uint64_t compiledSoFar() {
    return compiles.load();
}

size_t imagesAlive() {
    return alive.load();
}

} // namespace ppdlib
