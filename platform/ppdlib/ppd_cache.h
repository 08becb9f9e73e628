// Compiled images of PPD files, kept in a cache folder between processes.
//
// The folder is $PPDLIB_CACHE_DIR, else $XDG_CACHE_HOME/r4400-ppd, else
// ~/.cache/r4400-ppd. One image per PPD path; an image is used only when it
// passes validation and the PPD and each file it includes still have the
// size and modification time recorded in it. Anything else is rebuilt.
// Images are written through a staged file and renamed into place, so
// readers never see a partial one and concurrent compilers of one PPD both
// succeed; cache files are 0600.
#pragma once

#include "ppd_image.h"
#include "ppd_model.h"

#include <platform/types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ppdlib {

class PLATFORM_API CompiledPpd {
  public:
    CompiledPpd(const CompiledPpd&) = delete;
    CompiledPpd& operator=(const CompiledPpd&) = delete;
    ~CompiledPpd();

    const ImageView& view() const { return view_; }
    bool mappedFromCache() const { return map_ != nullptr; }
    std::span<const uint8_t> bytes() const {
        return map_ ? std::span<const uint8_t>(static_cast<const uint8_t*>(map_), mapSize_)
                    : std::span<const uint8_t>(owned_);
    }

    // An image held in memory (validated here as well, which costs little
    // and keeps one road into the view).
    // `fresh`: bytes the compiler has just written and sealed, whose checksum
    // need not be computed again.
    static std::unique_ptr<CompiledPpd> fromBytes(std::vector<uint8_t> bytes, std::string& why,
                                                  bool fresh = false);
    // An image mapped read-only from `file`.
    static std::unique_ptr<CompiledPpd> fromFile(const std::string& file, std::string& why);

  private:
    CompiledPpd() = default;
    std::vector<uint8_t> owned_;
    void* map_ = nullptr;
    size_t mapSize_ = 0;
    ImageView view_;
};

struct OpenOutcome {
    std::unique_ptr<CompiledPpd> ppd;
    int status = 0;       // 0 or one of the kPPDLib... statuses
    std::string error;    // "file:line: reason" when status is not 0
    bool rebuilt = false; // compiled now rather than taken from the cache
    bool cacheWritten = false;
};

// Opens the compiled form of the PPD at `path`, from the cache when it is
// sound and current, compiling (and caching) it otherwise.
PLATFORM_API OpenOutcome openCompiledPpd(const std::string& path);

// Compiles without touching the cache.
PLATFORM_API OpenOutcome compilePpd(const std::string& path);

PLATFORM_API std::string cacheDirectory();
// The cache file that holds (or would hold) the image of `path`.
PLATFORM_API std::string cacheFileFor(const std::string& path);

} // namespace ppdlib
