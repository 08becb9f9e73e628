// The compiled-image cache: where images live, when one is current, and
// mapping and writing them.
#include "ppd_cache.h"

#include "ppd_compiler.h"
#include "ppd_parser.h"

#include "corefoundation/file_path.h"
#include "corefoundation/hashing.h"
#include "corefoundation/staged_file.h"

#include <platform/ppd_library.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ppdlib {

CompiledPpd::~CompiledPpd() {
    if (map_) munmap(map_, mapSize_);
}

std::unique_ptr<CompiledPpd> CompiledPpd::fromBytes(std::vector<uint8_t> bytes, std::string& why,
                                                    bool fresh) {
    std::unique_ptr<CompiledPpd> c(new CompiledPpd);
    c->owned_ = std::move(bytes);
    if (!ImageView::validate(c->owned_, c->view_, why, fresh)) return nullptr;
    return c;
}

std::unique_ptr<CompiledPpd> CompiledPpd::fromFile(const std::string& file, std::string& why) {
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
    void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) {
        why = std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<CompiledPpd> c(new CompiledPpd);
    c->map_ = map;
    c->mapSize_ = static_cast<size_t>(st.st_size);
    std::span<const uint8_t> bytes(static_cast<const uint8_t*>(map), c->mapSize_);
    if (!ImageView::validate(bytes, c->view_, why)) return nullptr;
    return c;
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

// The files an image was built from still look as they did then.
bool sourcesCurrent(const ImageView& view, const std::string& canonical) {
    auto sources = view.sources();
    if (view.str(sources[0].path) != canonical) return false;
    for (const auto& s : sources) {
        struct stat st {};
        std::string path(view.str(s.path));
        if (stat(path.c_str(), &st) != 0) return false;
        int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        if (static_cast<uint64_t>(st.st_size) != s.size || mtime != s.mtimeNs) return false;
    }
    return true;
}

// Cache files hold nothing secret, but the folder is the user's own and so
// are its files: 0600, whatever the umask says. Every open validates the
// image it maps, so one torn by a crash is rebuilt: no flush to wait for.
bool writeCacheFile(const std::string& file, std::span<const uint8_t> bytes) {
    px::StagedFile staged;
    px::FileFailure failure;
    return staged.open(file, mode_t{0600}, failure) &&
           staged.write(bytes.data(), bytes.size(), failure) &&
           staged.commit(failure, px::StagedFile::Durability::Unflushed);
}

OpenOutcome compile(const std::string& path, const std::string& canonical) {
    OpenOutcome out;
    out.rebuilt = true;
    ParseResult parsed = parsePpdFile(path, canonical);
    if (!parsed.model) {
        const Diagnostic* d = parsed.firstError();
        out.status = parsed.unreadable ? kPPDLibOpenErr
                     : parsed.tooLarge ? kPPDLibTooLargeErr
                                       : kPPDLibSyntaxErr;
        out.error = d ? d->text() : path + ": cannot be read";
        return out;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    if (!compileImage(*parsed.model, bytes, why)) {
        out.status = kPPDLibTooLargeErr;
        out.error = path + ": " + why;
        return out;
    }
    out.ppd = CompiledPpd::fromBytes(std::move(bytes), why, /*fresh=*/true);
    if (!out.ppd) {
        out.status = kPPDLibSyntaxErr;
        out.error = path + ": compiled image failed its own check: " + why;
    }
    return out;
}

} // namespace

std::string cacheDirectory() {
    if (const char* d = std::getenv("PPDLIB_CACHE_DIR"); d && *d) return d;
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x)
        return std::string(x) + "/r4400-ppd";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.cache/r4400-ppd";
    return {};
}

std::string cacheFileFor(const std::string& path) {
    std::string dir = cacheDirectory();
    if (dir.empty()) return {};
    std::string key = px::resolvedPath(path).value_or(path) + "\n" + std::to_string(kImageVersion);
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.ppdc",
                  static_cast<unsigned long long>(px::hashBytes(key)));
    return dir + "/" + name;
}

OpenOutcome compilePpd(const std::string& path) {
    return compile(path, px::resolvedPath(path).value_or(path));
}

OpenOutcome openCompiledPpd(const std::string& path) {
    std::string canonical = px::resolvedPath(path).value_or(path);
    std::string file = cacheFileFor(path);
    if (!file.empty()) {
        std::string why;
        if (auto cached = CompiledPpd::fromFile(file, why)) {
            if (sourcesCurrent(cached->view(), canonical)) {
                OpenOutcome out;
                out.ppd = std::move(cached);
                return out;
            }
        }
    }
    OpenOutcome out = compile(path, canonical);
    if (out.ppd && !file.empty()) {
        std::string dir = file.substr(0, file.rfind('/'));
        out.cacheWritten = makeDirectories(dir) && writeCacheFile(file, out.ppd->bytes());
    }
    return out;
}

} // namespace ppdlib
