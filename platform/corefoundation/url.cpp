// File URLs: a path in the file system, and whether it names a folder.
#include "corefoundation/hashing.h"
#include "object_runtime.h"

#include <cstring>
#include <string>

// Keeps a file URL as a path and a folder flag, and copies the path back out as a C string.
// Creation brings the path to one form, without trailing slashes, and equality and hashing then
// work on those stored bytes. The file system is not consulted: the flag is whatever the caller
// passed.
struct __CFURL : px::ObjectHeader {
    std::string path;
    bool isDirectory = false;
};

namespace {

bool urlsEqual(CFTypeRef a, CFTypeRef b) {
    auto x = static_cast<const __CFURL*>(a);
    auto y = static_cast<const __CFURL*>(b);
    return x->path == y->path && x->isDirectory == y->isDirectory;
}

CFHashCode urlHash(CFTypeRef cf) {
    // Leaving out isDirectory is allowed: equal URLs still hash alike, and two that differ only in
    // the flag merely collide.
    const std::string& path = static_cast<const __CFURL*>(cf)->path;
    return px::hashBytes(path.data(), path.size());
}

[[maybe_unused]] const bool registered =
    (px::registerTypeClass(px::kTypeURL, {"CFURL", px::destroyAs<__CFURL>, urlsEqual, urlHash}),
     true);

} // namespace

extern "C" {

CFTypeID CFURLGetTypeID(void) {
    return px::kTypeURL;
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer,
                                                 CFIndex bufLen, Boolean isDirectory) try {
    if (!buffer || bufLen <= 0) return nullptr;
    std::string path(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bufLen));
    // A path cannot hold a zero byte; what follows one is not part of it.
    path.resize(std::strlen(path.c_str()));
    if (path.empty()) return nullptr;
    // "/tmp//" becomes "/tmp", while the size test keeps the root "/" from becoming empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    __CFURL* url = px::create<__CFURL>(px::kTypeURL);
    if (!url) return nullptr;
    url->path = std::move(path);
    url->isDirectory = isDirectory;
    return url;
} catch (...) {
    return nullptr;
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer,
                                         CFIndex maxBufLen) try {
    const __CFURL* self = px::as<__CFURL>(url, px::kTypeURL);
    if (!self || !buffer || maxBufLen <= 0) return false;
    // The extra byte is the NUL: "/tmp" needs a buffer of 5. A shorter one gets an empty string,
    // not a cut path.
    if (static_cast<CFIndex>(self->path.size()) + 1 > maxBufLen) {
        buffer[0] = 0;
        return false;
    }
    std::memcpy(buffer, self->path.c_str(), self->path.size() + 1);
    return true;
} catch (...) {
    return false;
}

} // extern "C"
