// XML property lists <-> objects: the C entry points, and reading the files.
#include "corefoundation/error_text.h"
#include "corefoundation/staged_file.h"
#include "object_runtime.h"
#include "property_list_format.h"

#include <platform/cf_holder.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far above any settings file, Info.plist or nib; a bigger file is refused
// rather than read into memory.
constexpr off_t kMaxFileSize = 64L << 20;

using CFPtr = px::CFHolder<CFTypeRef>;

// No quotes are added; an empty path stands for text that did not come from a file.
std::string quotedPath(const std::string& path) {
    return path.empty() ? "(memory)" : path;
}

CFPropertyListRef parseXML(std::string_view xml, const std::string& path,
                           CFStringRef* errorString) {
    if (errorString) *errorString = nullptr;
    if (xml.empty() || xml.size() > static_cast<size_t>(kMaxFileSize)) {
        px::setErrorString(errorString, quotedPath(path) + ": empty or oversized property list");
        return nullptr;
    }
    std::string why;
    CFPropertyListRef result = px::readPropertyList(xml, why);
    if (!result) px::setErrorString(errorString, quotedPath(path) + ": " + why);
    return result;
}

// The file's bytes, or nullopt with failure set. A FIFO or a device is
// refused without blocking: it is opened non-blocking and checked before
// anything is read.
std::optional<std::string> readRegularFile(const char* path, std::string& failure) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        failure = std::string("cannot open: ") + std::strerror(errno);
        return std::nullopt;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        failure = std::string("cannot read: ") + std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        failure = "not a regular file";
        return std::nullopt;
    }
    if (info.st_size > kMaxFileSize) {
        failure = "too large for a property list";
        return std::nullopt;
    }
    // A regular file reads the same either way; the flag goes so that a
    // file on a slow file system is read whole, as before.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::string data(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    while (done < data.size()) {
        ssize_t got = ::read(fd, data.data() + done, data.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            failure = got < 0 ? std::string("cannot read: ") + std::strerror(errno)
                              : "file shrank while being read";
            return std::nullopt;
        }
        done += static_cast<size_t>(got);
    }
    return data;
}

using XMLText = std::unique_ptr<char, decltype(&std::free)>;

// The XML text of plist; null with *errorString naming target when a value
// cannot be written.
XMLText xmlFor(CFPropertyListRef plist, const std::string& target, CFStringRef* errorString) {
    // PXPropertyListCopyXML can fail without a reason, since its catch block returns null and sets
    // nothing. That case is reported as out of memory.
    CFStringRef reason = nullptr;
    XMLText xml(PXPropertyListCopyXML(plist, &reason), &std::free);
    // The reason is an object owned here; the new message copies its text before it is released.
    CFPtr reasonOwner(reason);
    if (!xml)
        px::setErrorString(errorString,
                           target + ": " + (reason ? PXStringGetUTF8(reason) : "out of memory"));
    return xml;
}

// Converts plist and writes it into staged. A value that cannot be written
// discards the staged file as a failed write does, so that it can never be
// committed half done or empty.
OSStatus writeStaged(CFPropertyListRef plist, px::StagedFile& staged, CFStringRef* errorString) {
    XMLText xml = xmlFor(plist, staged.target(), errorString);
    if (!xml) {
        staged.discard();
        return EINVAL;
    }
    px::FileFailure failure;
    // On success the file is written but not committed; that step is left to whoever owns the
    // staged file.
    if (staged.write(xml.get(), std::strlen(xml.get()), failure)) return 0;
    px::setErrorString(errorString, failure.message);
    return failure.error;
}

} // namespace

extern "C" {

CFPropertyListRef PXPropertyListCreateFromXML(const char* xml, size_t length,
                                              CFStringRef* errorString) try {
    if (errorString) *errorString = nullptr;
    return parseXML(xml ? std::string_view(xml, length) : std::string_view(), std::string(),
                    errorString);
} catch (...) {
    return nullptr;
}

CFPropertyListRef PXPropertyListCreateFromFile(const char* path, CFStringRef* errorString) try {
    if (errorString) *errorString = nullptr;
    if (!path || !*path) {
        px::setErrorString(errorString, "(no file): no path given");
        return nullptr;
    }
    std::string failure;
    std::optional<std::string> data = readRegularFile(path, failure);
    if (!data) {
        px::setErrorString(errorString, std::string(path) + ": " + failure);
        return nullptr;
    }
    return parseXML(*data, path, errorString);
} catch (...) {
    return nullptr;
}

char* PXPropertyListCopyXML(CFPropertyListRef plist, CFStringRef* errorString) try {
    if (errorString) *errorString = nullptr;
    std::string xml, why;
    if (!px::writePropertyList(plist, xml, why)) {
        px::setErrorString(errorString, "cannot write " + why);
        return nullptr;
    }
    // Handed out with malloc so that the caller's free() matches.
    char* copy = static_cast<char*>(std::malloc(xml.size() + 1));
    if (!copy) {
        px::setErrorString(errorString, "out of memory");
        return nullptr;
    }
    std::memcpy(copy, xml.c_str(), xml.size() + 1);
    return copy;
} catch (...) {
    return nullptr;
}

OSStatus PXPropertyListWriteToFile(CFPropertyListRef plist, const char* path,
                                   CFStringRef* errorString) try {
    if (errorString) *errorString = nullptr;
    if (!path || !*path) {
        px::setErrorString(errorString, "(no file): no path given");
        return EINVAL;
    }
    // Converted first: a value that cannot be written leaves the disk alone.
    XMLText xml = xmlFor(plist, path, errorString);
    if (!xml) return EINVAL;
    px::StagedFile staged;
    px::FileFailure failure;
    // The steps run in order and stop at the first that fails, so commit is reached only after a
    // complete write, and failure describes the step that stopped.
    if (staged.open(path, std::nullopt, failure) &&
        staged.write(xml.get(), std::strlen(xml.get()), failure) && staged.commit(failure))
        return 0;
    px::setErrorString(errorString, failure.message);
    return failure.error;
} catch (...) {
    // An exception here is taken to be a failed allocation and reported as that.
    return memFullErr;
}

// Leaves the commit to the caller. A null staged file gives EINVAL without a message, as there is
// no target to name.
OSStatus PXPropertyListWriteToStagedFile(CFPropertyListRef plist, PXStagedFileRef staged,
                                         CFStringRef* errorString) try {
    if (errorString) *errorString = nullptr;
    if (!staged) return EINVAL;
    return writeStaged(plist, staged->file, errorString);
} catch (...) {
    return memFullErr;
}

} // extern "C"
