// Compiled images of PPD files, kept in a cache folder between processes and
// shared within one.
//
// The folder is $PPDLIB_CACHE_DIR, else $XDG_CACHE_HOME/r4400-ppd, else
// ~/.cache/r4400-ppd, trusted only when it is the user's alone
// (ppd_cache_trust.h): otherwise PPDs are compiled in memory. One image per
// PPD path; an image is used only when it passes validation and the PPD and
// each file it includes still hold the bytes recorded in it
// (ppd_source_identity.h). Anything else is rebuilt.
// A new image is created in place (O_EXCL): a reader that opens one still
// being written finds it short and compiles on its own. An image that is
// there already is replaced through a staged file and a rename, so readers
// see the old one or the new one whole; concurrent compilers of one PPD
// both succeed; cache files are 0600. After each write the folder is tidied:
// images of PPDs that no longer exist go, and beyond
// $PPDLIB_CACHE_MAX_IMAGES images (256 when unset) the oldest go.
//
// Within a process an image is loaded once and shared by every open of its
// PPD while any of them holds it; it is released with its last user (the
// buffer of a small one is kept for the next read). Images are read into
// memory, never mapped, so that a cache file truncated or rewritten in place
// under a running dialog changes nothing it reads. A
// cache file is checked in full the first time the process reads it,
// unless the folder records it as checked by an earlier process while it
// was the very same file (ppd_cache_checked.h), when its checksum and
// layout are; a later read of the very same file (device, inode, size,
// times) in the process trusts that check.
#pragma once

#include "ppd_image.h"
#include "ppd_installable.h"
#include "ppd_model.h"

#include <platform/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ppdlib {

// What a printer's equipment rules out of one image: one state per UI option
// (1 = ruled out) and the rules behind each (ppd_installable.h); empty when
// nothing is ruled out.
struct OptionStates {
    std::vector<uint8_t> ruledOut;
    std::vector<std::vector<int32_t>> rules;
};

// A file as the file system shows it: images are only ever replaced by a
// rename, so the same stamp means the same bytes unless someone rewrote the
// file in place, which moves its change time.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtime = 0; // ns
    int64_t ctime = 0; // ns
    bool operator==(const FileStamp&) const = default;
};

// Frees the memory an image was read into: pages of their own (`pages`
// bytes of them) or, for a small image, the heap's.
struct ImageBufferRelease {
    size_t pages = 0;
    void operator()(uint8_t* bytes) const noexcept;
};
using ImageBuffer = std::unique_ptr<uint8_t[], ImageBufferRelease>;

// One image in memory, compiled here or read from the cache, immutable once
// validated.
class PLATFORM_API LoadedImage {
  public:
    LoadedImage(const LoadedImage&) = delete;
    LoadedImage& operator=(const LoadedImage&) = delete;
    ~LoadedImage();

    const ImageView& view() const { return view_; }
    // Read from its cache file (into memory of its own), not only compiled
    // in memory.
    bool mapped() const { return fromCacheFile_; }
    // Of the cache file it was read from or written to; nullptr for
    // an image that only memory holds.
    const FileStamp* stamp() const { return stamped_ ? &stamp_ : nullptr; }
    std::span<const uint8_t> bytes() const {
        if (read_) return {read_.get(), readSize_};
        return owned_;
    }
    // The states for `installed`, computed once for the last equipment
    // asked about and shared by every context that asks the same. Throws
    // std::bad_alloc when memory runs out.
    std::shared_ptr<const OptionStates> statesFor(const Equipment& installed) const;
    // Every option available, the states of a context before the equipment
    // is read: no state at all, which reads as 0 for every option.
    static const std::shared_ptr<const OptionStates>& noStates();

    // Validated in full; nullptr with the reason in `why` otherwise.
    // `written`: the cache file the same bytes were written to.
    // `fresh`: bytes the compiler has just written and sealed, whose
    // checksum is not computed again.
    static std::shared_ptr<const LoadedImage> fromBytes(std::vector<uint8_t> bytes,
                                                        std::string& why,
                                                        const FileStamp* written = nullptr,
                                                        bool fresh = false);
    // The image the compiler has just made in this process: its layout is
    // bound, its records are believed (the builds that check invariants
    // check them in full, so a fault of the compiler still shows there);
    // nullptr with the reason in `why` when the layout is wrong.
    static std::shared_ptr<const LoadedImage>
    fromCompiler(std::vector<uint8_t> bytes, std::string& why, const FileStamp* written);
    // Read whole from `file` into memory of its own, which nothing done to
    // the file afterwards changes, validated in full unless this process has
    // already validated this very file; nullptr unless the file is the user's own
    // with mode 0600. `cacheFolder`: the file is in the cache folder, which
    // must then be the user's alone (ppd_cache_trust.h) for a file not
    // validated before; the folder's record of images checked
    // (ppd_cache_checked.h) then spares a file it names the check of its
    // records, and names a file checked here in full.
    static std::shared_ptr<const LoadedImage> fromFile(const std::string& file, std::string& why,
                                                       bool cacheFolder = false);

  private:
    LoadedImage() = default;
    // How much of an image is checked before it is read: everything (or
    // all but the checksum of bytes the compiler has just sealed), the
    // seal and the layout of an image whose records were checked before
    // (ppd_cache_checked.h), the layout alone of a file this process
    // checked itself, or of the image its compiler has just made.
    enum class Check { Full, FullButChecksum, Sealed, Layout, Compiled };
    bool finish(std::string& why, Check check);

    std::vector<uint8_t> owned_; // compiled here
    ImageBuffer read_;           // read whole from its cache file
    size_t readSize_ = 0, readCapacity_ = 0;
    bool fromCacheFile_ = false;
    FileStamp stamp_;
    bool stamped_ = false;
    ImageView view_;
    bool counted_ = false; // in imagesAlive()
    mutable std::mutex statesLock_;
    mutable Equipment lastEquipment_;
    mutable std::shared_ptr<const OptionStates> lastStates_;
};

// One user's hold on a shared image.
class PLATFORM_API CompiledPpd {
  public:
    explicit CompiledPpd(std::shared_ptr<const LoadedImage> image) : image_(std::move(image)) {}

    const ImageView& view() const { return image_->view(); }
    bool mappedFromCache() const { return image_->mapped(); }
    std::span<const uint8_t> bytes() const { return image_->bytes(); }
    const std::shared_ptr<const LoadedImage>& image() const { return image_; }

    // An image held in memory, not shared with anyone (validated here as
    // well, which keeps one road into the view).
    static std::unique_ptr<CompiledPpd> fromBytes(std::vector<uint8_t> bytes, std::string& why);
    // An image read from `file`, not shared with anyone.
    static std::unique_ptr<CompiledPpd> fromFile(const std::string& file, std::string& why);

  private:
    std::shared_ptr<const LoadedImage> image_;
};

struct OpenOutcome {
    std::unique_ptr<CompiledPpd> ppd;
    int status = 0;       // 0 or one of the kPPDLib... statuses
    std::string error;    // "file:line: reason" when status is not 0
    bool rebuilt = false; // compiled now rather than taken from the cache
    bool cacheWritten = false;
};

// Opens the compiled form of the PPD at `path`: the image this process
// already holds for it when that is current, else the cache's when it is
// sound and current, else compiled (and cached) now.
PLATFORM_API OpenOutcome openCompiledPpd(const std::string& path);

// Compiles without touching the cache or sharing the result.
PLATFORM_API OpenOutcome compilePpd(const std::string& path);

PLATFORM_API std::string cacheDirectory();
// The cache file that holds (or would hold) the image of `path`.
PLATFORM_API std::string cacheFileFor(const std::string& path);

// How many PPDs this process has compiled, for tests that show an image
// compiled once serves many opens.
PLATFORM_API uint64_t compiledSoFar();
// How many images this process holds now; 0 once every user has closed.
PLATFORM_API size_t imagesAlive();

} // namespace ppdlib
