// XML property lists <-> objects, through libplist.
#include "error_text.h"
#include "object_runtime.h"
#include "staged_file.h"

#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far above any settings file, Info.plist or nib; a bigger file is refused
// rather than read into memory.
constexpr off_t kMaxFileSize = 64L << 20;
// Arrays and dictionaries nested deeper than this are refused: the parser and
// the conversion both recurse, and a hostile file must not exhaust the stack.
constexpr int kMaxDepth = 256;

// plist_free releases a node together with its children, so only the root of a tree may be held by
// a PlistPtr.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// unique_ptr does not call its deleter for null, which matters because CFRelease must not be given
// null.
struct CFDeleter {
    void operator()(CFTypeRef cf) const { CFRelease(cf); }
};
using CFPtr = std::unique_ptr<const void, CFDeleter>;

// No quotes are added; an empty path stands for text that did not come from a file.
std::string quotedPath(const std::string& path) {
    return path.empty() ? "(memory)" : path;
}

// Names only the types that fromNode sends to its default branch; the others are converted and
// need no name.
const char* nodeTypeName(plist_type type) {
    switch (type) {
    case PLIST_DATE:
        return "date";
    case PLIST_DATA:
        return "data";
    case PLIST_UID:
        return "uid";
    default:
        return "unknown";
    }
}

// The caller owns the result. Bytes that are not valid UTF-8 give null, which fromNode turns into
// an error. The final false means that the bytes are not treated as an external representation
// with a byte order mark.
CFStringRef makeString(const char* text, size_t length) {
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text),
                                   static_cast<CFIndex>(length), kCFStringEncodingUTF8, false);
}

// Converts a node; on failure returns nullptr with where (a key path) and why set.
CFTypeRef fromNode(plist_t node, std::string& where, std::string& why) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        // The shared constants are returned without a retain, although callers release the result
        // like any other value. This relies on a release leaving these constants alone.
        return value ? kCFBooleanTrue : kCFBooleanFalse;
    }
    case PLIST_UINT: {
        // libplist keeps every integer as 64 bits; negative numbers come back
        // in two's complement.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // For -5 libplist hands back 2^64 - 5, and the cast turns that into -5 again.
        SInt64 integer = static_cast<SInt64>(value);
        return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &integer);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &value);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // A missing text pointer is read as the empty string, so null from makeString can only
        // mean a failed conversion.
        CFStringRef str = makeString(text ? text : "", text ? length : 0);
        if (!str) why = "text that is not UTF-8";
        return str;
    }
    case PLIST_ARRAY: {
        CFMutableArrayRef array =
            CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
        uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            // Collects the path below this item. Each level puts its own step in front on the way
            // out: a fault in the third item of Items, under Name, grows from /Name to [2]/Name to
            // /Items[2]/Name.
            std::string inner;
            CFTypeRef item = fromNode(plist_array_get_item(node, i), inner, why);
            if (!item) {
                where = "[" + std::to_string(i) + "]" + inner;
                // The array releases the items it already holds, so dropping it frees the whole
                // partial result.
                CFRelease(array);
                return nullptr;
            }
            CFArrayAppendValue(array, item);
            // The array has retained the item, so the reference from fromNode is given up here.
            CFRelease(item);
        }
        return array;
    }
    case PLIST_DICT: {
        CFMutableDictionaryRef dict =
            CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks);
        // The iterator and each key are allocated by libplist and are this function's to free, on
        // the error path as well. The value nodes stay with the tree and must not be freed.
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char* rawKey = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &rawKey, &value);
            // A null value is how libplist reports the end of the dictionary.
            if (!value) {
                std::free(rawKey);
                break;
            }
            // The key is copied so that the raw one can be freed at once, before the paths below
            // branch.
            std::string key = rawKey ? rawKey : "";
            std::free(rawKey);
            std::string inner;
            CFStringRef cfKey = makeString(key.data(), key.size());
            CFTypeRef item = cfKey ? fromNode(value, inner, why) : nullptr;
            if (!item) {
                // When the value failed, the nested call has already set why; only a bad key needs
                // its reason set here.
                if (!cfKey) why = "a key that is not UTF-8";
                where = "/" + key + inner;
                if (cfKey) CFRelease(cfKey);
                CFRelease(dict);
                std::free(iter);
                return nullptr;
            }
            CFDictionarySetValue(dict, cfKey, item);
            CFRelease(cfKey);
            CFRelease(item);
        }
        std::free(iter);
        return dict;
    }
    // Dates, data and uids end here, and one such value refuses the whole list.
    default:
        why = std::string("a value of type ") + nodeTypeName(plist_get_node_type(node)) +
              ", which is not supported";
        return nullptr;
    }
}

// The deepest nesting of <array> and <dict> in the text, counted before the
// parser sees it. Text inside strings cannot hold a raw '<', so the count
// can only err towards refusing.
int nestingDepth(const char* xml, size_t length) {
    // In <array><dict></dict><dict/></array> the depth goes to 1, to 2 and back to 1, stays there
    // for the self-closing dict, and ends at 0. The result is 2.
    int depth = 0, deepest = 0;
    for (size_t i = 0; i < length; ++i) {
        if (xml[i] != '<') continue;
        std::string_view rest(xml + i + 1, length - i - 1);
        bool closing = !rest.empty() && rest[0] == '/';
        if (closing) rest.remove_prefix(1);
        size_t nameLength = rest.starts_with("array") ? 5 : rest.starts_with("dict") ? 4 : 0;
        if (nameLength == 0) continue;
        size_t end = rest.find('>');
        // Without another '>' in the text no complete tag can follow, so the count is finished.
        if (end == std::string_view::npos) break;
        if (end < nameLength ||
            (end > nameLength && rest[nameLength] != ' ' && rest[nameLength] != '/'))
            continue; // another element whose name starts alike
        if (closing)
            --depth;
        else if (rest[end - 1] != '/')
            deepest = std::max(deepest, ++depth);
    }
    return deepest;
}

// Runs the checks from cheap to costly and then converts libplist's tree into objects. The path is
// used only in messages; an empty one shows as (memory). The caller owns the result.
CFPropertyListRef parseXML(const char* xml, size_t length, const std::string& path,
                           CFStringRef* errorString) {
    if (errorString) *errorString = nullptr;
    // Null and zero length are settled first, so the scans below have text to work on.
    if (!xml || length == 0 || length > static_cast<size_t>(kMaxFileSize)) {
        px::setErrorString(errorString, quotedPath(path) + ": empty or oversized property list");
        return nullptr;
    }
    // XML has no NUL character: a string holding one could never be written back.
    if (std::memchr(xml, '\0', length) != nullptr) {
        px::setErrorString(errorString,
                           quotedPath(path) + ": a NUL byte, which XML does not allow");
        return nullptr;
    }
    // This has to come before plist_from_xml and fromNode, because both recurse once for each
    // level.
    if (nestingDepth(xml, length) > kMaxDepth) {
        px::setErrorString(errorString,
                           quotedPath(path) + ": arrays or dictionaries nested too deeply");
        return nullptr;
    }
    // Only the XML form is ours; the parser is told nothing else exists.
    plist_t root = nullptr;
    // The limit of 64 MiB checked above keeps the length within 32 bits, so the cast loses
    // nothing. The return code is not looked at; a root that is still null marks the failure.
    plist_from_xml(xml, static_cast<uint32_t>(length), &root);
    // Frees the tree on each way out. The objects built from it do not refer to its nodes.
    PlistPtr owner(root);
    if (!root) {
        px::setErrorString(errorString, quotedPath(path) + ": not a well-formed XML property list");
        return nullptr;
    }
    std::string where, why;
    CFTypeRef result = fromNode(root, where, why);
    // A date as third item of Items in a text from memory reads: (memory): at /Items[2]: a value
    // of type date, which is not supported. A fault in the root value itself has no path, and the
    // "at" part is left out.
    if (!result)
        px::setErrorString(errorString, quotedPath(path) + ": " +
                                            (where.empty() ? "" : "at " + where + ": ") + why);
    return result;
}

// Converts an object; on failure returns nullptr with where and why set.
plist_t toNode(CFTypeRef cf, std::string& where, std::string& why, int depth = 0) {
    // Also stops an array or dictionary that contains itself.
    if (depth > kMaxDepth) {
        why = "values nested too deeply";
        return nullptr;
    }
    // Covers both a null root from the caller and a null held inside an array or dictionary.
    if (!cf) {
        why = "a missing value";
        return nullptr;
    }
    CFTypeID type = CFGetTypeID(cf);
    if (type == CFStringGetTypeID())
        return plist_new_string(PXStringGetUTF8(static_cast<CFStringRef>(cf)));
    if (type == CFBooleanGetTypeID())
        return plist_new_bool(CFBooleanGetValue(static_cast<CFBooleanRef>(cf)));
    if (type == CFNumberGetTypeID()) {
        auto number = static_cast<CFNumberRef>(cf);
        SInt64 integer = 0;
        // The conversion reports false when it would lose something, as with 0.5, and the number
        // is then stored as a real.
        if (CFNumberGetValue(number, kCFNumberSInt64Type, &integer))
            return plist_new_uint(static_cast<uint64_t>(integer));
        double real = 0;
        CFNumberGetValue(number, kCFNumberFloat64Type, &real);
        return plist_new_real(real);
    }
    if (type == CFArrayGetTypeID()) {
        auto array = static_cast<CFArrayRef>(cf);
        // Owns the partly built node, so that the early return below frees it with the items
        // already added.
        PlistPtr node(plist_new_array());
        for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
            std::string inner;
            plist_t item = toNode(CFArrayGetValueAtIndex(array, i), inner, why, depth + 1);
            if (!item) {
                where = "[" + std::to_string(i) + "]" + inner;
                return nullptr;
            }
            // The array node takes over item, which must not be freed separately from here on.
            plist_array_append_item(node.get(), item);
        }
        return node.release();
    }
    if (type == CFDictionaryGetTypeID()) {
        auto dict = static_cast<CFDictionaryRef>(cf);
        CFIndex count = CFDictionaryGetCount(dict);
        // The extra element keeps both buffers non-empty for an empty dictionary.
        std::unique_ptr<const void*[]> keys(new const void*[static_cast<size_t>(count) + 1]);
        std::unique_ptr<const void*[]> values(new const void*[static_cast<size_t>(count) + 1]);
        CFDictionaryGetKeysAndValues(dict, keys.get(), values.get());
        PlistPtr node(plist_new_dict());
        for (CFIndex i = 0; i < count; ++i) {
            CFTypeRef key = keys[static_cast<size_t>(i)];
            // CFDictionary permits keys of other types, but a property list has only text keys.
            if (!key || CFGetTypeID(key) != CFStringGetTypeID()) {
                why = "a key that is not a string";
                return nullptr;
            }
            const char* keyText = PXStringGetUTF8(static_cast<CFStringRef>(key));
            std::string inner;
            plist_t item = toNode(values[static_cast<size_t>(i)], inner, why, depth + 1);
            if (!item) {
                where = std::string("/") + keyText + inner;
                return nullptr;
            }
            // The dictionary node takes over item, as the array node does above.
            plist_dict_set_item(node.get(), keyText, item);
        }
        return node.release();
    }
    why = std::string("a ") + px::typeName(type) + ", which a property list cannot hold";
    return nullptr;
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
    // Cleared before anything can throw, so that after an exception the caller does not find a
    // stale pointer.
    if (errorString) *errorString = nullptr;
    // Null is passed on to get the usual error message; building a std::string from it would be
    // undefined.
    if (!xml) return parseXML(nullptr, 0, std::string(), errorString);
    // The parser is given a zero-terminated copy: the caller's text need not be.
    std::string text(xml, length);
    return parseXML(text.c_str(), text.size(), std::string(), errorString);
} catch (...) {
    return nullptr;
}

CFPropertyListRef PXPropertyListCreateFromFile(const char* path, CFStringRef* errorString) try {
    if (errorString) *errorString = nullptr;
    if (!path || !*path) {
        px::setErrorString(errorString, "(no file): no path given");
        return nullptr;
    }
    // With O_CLOEXEC a program started by another thread meanwhile does not inherit the
    // descriptor.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        px::setErrorString(errorString,
                           std::string(path) + ": cannot open: " + std::strerror(errno));
        return nullptr;
    }
    struct stat info;
    std::string data;
    // The branches below record their error here and do not return, so that the single close is
    // reached in each case.
    std::string failure;
    if (::fstat(fd, &info) != 0) {
        failure = std::string("cannot read: ") + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        failure = "not a regular file";
    } else if (info.st_size > kMaxFileSize) {
        failure = "too large for a property list";
    } else {
        // The size from fstat fixes how much is read. Bytes appended to the file after that are
        // not picked up.
        data.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < data.size()) {
            ssize_t got = ::read(fd, data.data() + done, data.size() - done);
            // A signal that interrupts the read is no error, so the same range is tried again.
            if (got < 0 && errno == EINTR) continue;
            // Zero means the file ended early: if fstat said 100 bytes and only 60 arrive, the
            // next read returns 0. Going on would parse the zero bytes that resize put at the end.
            if (got <= 0) {
                failure = got < 0 ? std::string("cannot read: ") + std::strerror(errno)
                                  : "file shrank while being read";
                break;
            }
            done += static_cast<size_t>(got);
        }
    }
    ::close(fd);
    if (!failure.empty()) {
        px::setErrorString(errorString, std::string(path) + ": " + failure);
        return nullptr;
    }
    // An empty file gets this far without a failure and is refused by parseXML as empty.
    return parseXML(data.data(), data.size(), path, errorString);
} catch (...) {
    return nullptr;
}

// The caller owns the returned text and gives it back with free(). On failure the result is null,
// and errorString may remain null if an exception was the cause.
char* PXPropertyListCopyXML(CFPropertyListRef plist, CFStringRef* errorString) try {
    if (errorString) *errorString = nullptr;
    std::string where, why;
    // toNode has no path to report when the root itself is at fault, and the message then goes
    // straight to the reason.
    PlistPtr node(toNode(plist, where, why));
    if (!node) {
        px::setErrorString(errorString,
                           "cannot write " + (where.empty() ? std::string() : where + ": ") + why);
        return nullptr;
    }
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node.get(), &xml, &length);
    if (!xml) {
        px::setErrorString(errorString, "cannot write the property list");
        return nullptr;
    }
    // Handed out with malloc so that the caller's free() matches.
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy) {
        std::memcpy(copy, xml, length);
        // length does not count a terminator, so one is added; the callers in this file measure
        // the text with strlen.
        copy[length] = '\0';
    } else {
        px::setErrorString(errorString, "out of memory");
    }
    // Reached whether or not the copy succeeded. The buffer came from libplist and goes back
    // through libplist's own function.
    plist_to_xml_free(xml);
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
