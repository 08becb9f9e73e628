// Bundles: a folder with Contents/Info.plist, an executable under
// Contents/MacOS and resources under Contents/Resources.
#include "bundle_internal.h"
#include "corefoundation/error_text.h"
#include "corefoundation/file_path.h"
#include "corefoundation/localization.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// Each thread has its own message, so a failure on one thread does not overwrite what another is
// about to read.
thread_local std::string t_lastError;

// The bundles alive now, by resolved folder; a bundle leaves when it is freed.
struct Registry {
    std::mutex mutex;
    // The pointers are not retained, as a reference held here would keep every bundle alive for
    // good. ~__CFBundle takes its own entry out instead.
    std::unordered_map<std::string, __CFBundle*> bundles;
};

Registry& registry() {
    // Allocated once and never destroyed, so a bundle freed while the process is exiting still
    // finds a working mutex and map.
    static auto* instance = new Registry;
    return *instance;
}

[[maybe_unused]] const bool registered =
    (px::registerTypeClass(px::kTypeBundle,
                           {"CFBundle", px::destroyAs<__CFBundle>, nullptr, nullptr}),
     true);

__CFBundle* asBundle(CFTypeRef cf) {
    return px::as<__CFBundle>(cf, px::kTypeBundle);
}

// The path as an absolute one, or an empty string when the URL has no such form or it does not fit
// in PATH_MAX bytes.
std::string pathOf(CFURLRef url) {
    char buffer[PATH_MAX];
    if (!CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(buffer),
                                          sizeof buffer))
        return {};
    return buffer;
}

// stat follows symbolic links, so a link whose target is gone counts as absent.
bool exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// The caller owns the URL and must release it.
CFURLRef makeURL(const std::string& path, bool isDirectory) {
    return CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault,
                                                   reinterpret_cast<const UInt8*>(path.data()),
                                                   static_cast<CFIndex>(path.size()), isDirectory);
}

// A property list may hold a number or an array under any key, so the type is checked before the
// cast. The string still belongs to the info dictionary and lives no longer than it.
CFStringRef infoString(const __CFBundle* bundle, CFStringRef key) {
    CFTypeRef value = CFDictionaryGetValue(bundle->info, key);
    return value && CFGetTypeID(value) == CFStringGetTypeID() ? static_cast<CFStringRef>(value)
                                                              : nullptr;
}

std::string quotedText(CFTypeRef value) {
    const char* text = value && CFGetTypeID(value) == CFStringGetTypeID()
                           ? PXStringGetUTF8(static_cast<CFStringRef>(value))
                           : nullptr;
    return text ? "\"" + std::string(text) + "\"" : "a key that is not a string";
}

// A table's entries that are not string to string: lookups pass over them,
// and the bundle is told once.
void checkEntries(__CFBundle* bundle, const std::string& path, CFDictionaryRef table) {
    const CFIndex count = CFDictionaryGetCount(table);
    // The two vectors are filled in parallel: keys[i] belongs to values[i].
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(table, keys.data(), values.data());
    size_t bad = 0;
    std::string first;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (CFGetTypeID(keys[i]) == CFStringGetTypeID() &&
            CFGetTypeID(values[i]) == CFStringGetTypeID())
            continue;
        // The count goes up for each bad entry but only the first is quoted: with three bad
        // entries bad ends at 3 and first names the one met first, which gives one line in the
        // problems instead of three.
        if (bad++ == 0) first = quotedText(keys[i]);
    }
    if (bad == 1) bundle->problems.push_back(path + ": the entry " + first + " is not a string");
    if (bad > 1)
        bundle->problems.push_back(path + ": " + std::to_string(bad) +
                                   " entries are not strings (the first: " + first + ")");
}

// The names of the bundle's Resources/*.lproj folders, sorted; read once,
// as the bundle's folders do not change while it is open.
const std::vector<std::string>& localizations(__CFBundle* bundle) {
    // An unset optional means the folder was not read yet; an empty list means it was read and
    // held no localization, and is not read again.
    if (bundle->localizations) return *bundle->localizations;
    std::vector<std::string> names;
    const std::string resources = bundle->path + "/Contents/Resources";
    // A bundle without a Resources folder simply has no localizations; that is not reported as a
    // problem.
    if (DIR* folder = ::opendir(resources.c_str())) {
        static const std::string kSuffix = ".lproj";
        while (const dirent* entry = ::readdir(folder)) {
            std::string name = entry->d_name;
            // At least one character must stand before the suffix: "en.lproj" passes and later
            // gives "en", while a folder named just ".lproj" is skipped.
            if (name.size() <= kSuffix.size() ||
                name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
                continue;
            struct stat info;
            // stat looks through symbolic links, so a link to a folder counts as a localization
            // and a plain file with the suffix does not.
            if (::stat((resources + "/" + name).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                continue;
            names.push_back(name.substr(0, name.size() - kSuffix.size()));
        }
        ::closedir(folder);
    }
    // readdir promises no order. Sorting makes the choice of available.front() as a last resort
    // the same on each run.
    std::sort(names.begin(), names.end());
    bundle->localizations = std::move(names);
    return *bundle->localizations;
}

// The localization the bundle falls back to: its CFBundleDevelopmentRegion,
// else English, else the first it has. A bundle without any keeps the
// name its resources were always looked for under.
std::string chooseDevelopmentLocalization(__CFBundle* bundle) {
    const std::vector<std::string>& available = localizations(bundle);
    std::vector<std::string> fallbacks;
    if (const char* region =
            PXStringGetUTF8(infoString(bundle, CFSTR("CFBundleDevelopmentRegion"))))
        if (auto name = px::canonicalLanguage(region)) fallbacks.push_back(*name);
    fallbacks.push_back("en");
    // bestLocalization gives an index into available, so the name returned is spelled as the
    // folder is, not as the language was asked for. That spelling goes into paths.
    if (auto i = px::bestLocalization(available, fallbacks)) return available[*i];
    // With folders "de" and "fr" and no fallback matched, the result is "de", the first in sorted
    // order.
    return available.empty() ? "English" : available.front();
}

// That localization, chosen once: it depends on the bundle's own files.
const std::string& developmentLocalization(__CFBundle* bundle) {
    if (bundle->developmentLocalization) return *bundle->developmentLocalization;
    bundle->developmentLocalization = chooseDevelopmentLocalization(bundle);
    return *bundle->developmentLocalization;
}

// The localization the user's preferred languages choose now, else the
// development one. Chosen at each lookup: a dialog in another language may
// open the same bundle later in the process. The choice for the languages
// asked last is kept, as every text of a pane is looked up under them.
const std::string& currentLocalization(__CFBundle* bundle) {
    std::vector<std::string> preferred = px::preferredLanguages();
    // The whole list is compared, order included, so a changed preference is noticed at the next
    // lookup without anyone having to reset the bundle.
    if (bundle->currentLocalization && bundle->currentLocalization->first == preferred)
        return bundle->currentLocalization->second;
    const std::vector<std::string>& available = localizations(bundle);
    std::string chosen;
    if (auto i = px::bestLocalization(available, preferred))
        chosen = available[*i];
    else
        chosen = developmentLocalization(bundle);
    // Replaces the kept pair. The reference returned points into it, so it holds only until a
    // lookup under other preferred languages; callers use it at once and do not store it.
    bundle->currentLocalization.emplace(std::move(preferred), std::move(chosen));
    return bundle->currentLocalization->second;
}

// A table that is missing or cannot be read leaves every lookup to its
// fallback: the development localization's table, then the key itself (the
// pane would show raw keys). It is read once, and what was wrong with it is
// kept with the bundle; a localization may lack a table it does not
// translate, so only the development localization's missing table is told.
CFDictionaryRef stringTable(__CFBundle* bundle, const std::string& localization,
                            const std::string& name, bool mustExist) {
    // Every text a pane shows is looked up here: the key is built in a
    // buffer the bundle keeps rather than in a new string each time.
    std::string& key = bundle->tableKey;
    // For the table Localizable in the localization en the key is "en/Localizable". assign and
    // append reuse the buffer's memory from the lookup before.
    key.assign(localization).append(1, '/').append(name);
    auto found = bundle->stringTables.find(key);
    // The stored table may be null, which means an earlier attempt failed. It is returned as it
    // is, without touching the file again.
    if (found != bundle->stringTables.end()) return found->second;
    const std::string missing = key; // the key of the table read below
    std::string path =
        bundle->path + "/Contents/Resources/" + localization + ".lproj/" + name + ".strings";
    CFDictionaryRef table = nullptr;
    if (exists(path)) {
        CFStringRef error = nullptr;
        CFPropertyListRef plist = PXPropertyListCreateFromFile(path.c_str(), &error);
        if (plist && CFGetTypeID(plist) == CFDictionaryGetTypeID()) {
            // The reference from the reader passes to the bundle here: the table is kept in
            // stringTables and released in ~__CFBundle.
            table = static_cast<CFDictionaryRef>(plist);
            checkEntries(bundle, path, table);
        } else if (plist) {
            bundle->problems.push_back(path + ": not a dictionary of strings");
            // Something other than a dictionary is not kept, so its reference is given back at
            // once.
            CFRelease(plist);
        } else {
            const char* why = error ? PXStringGetUTF8(error) : nullptr;
            // The reader's own message is preferred; the general one with the path is used only
            // when it left none.
            bundle->problems.push_back(why ? why : path + ": cannot be read");
        }
        if (error) CFRelease(error);
    } else if (mustExist) {
        bundle->problems.push_back(path + ": no such strings table");
    }
    // A null table is stored as well. Without that entry each further lookup would try the file
    // again and add the same problem once more.
    bundle->stringTables.emplace(missing, table);
    return table;
}

// A null table, a missing key and a value that is not a string all give null, so the caller goes
// on to its next fallback. The string found is still owned by the table.
CFStringRef lookUp(CFDictionaryRef table, CFStringRef key) {
    CFTypeRef found = table ? CFDictionaryGetValue(table, key) : nullptr;
    return found && CFGetTypeID(found) == CFStringGetTypeID() ? static_cast<CFStringRef>(found)
                                                              : nullptr;
}

// The caller owns the array. It can be shorter than the list given, as texts that make no string
// are left out.
CFArrayRef stringArray(const std::vector<std::string>& texts) {
    CFMutableArrayRef array = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    if (!array) return nullptr;
    for (const std::string& text : texts) {
        CFStringRef string =
            CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
        if (!string) continue; // a folder name that is not UTF-8 names no language
        CFArrayAppendValue(array, string);
        // The array retained the string when it was appended, so the reference from creating it is
        // given back here.
        CFRelease(string);
    }
    return array;
}

// Entries that are not strings are dropped without a word, so the result may be shorter than the
// array. PXSetPreferredLanguages compares the two counts to notice that. A null array gives an
// empty list.
std::vector<std::string> textsOf(CFArrayRef array) {
    std::vector<std::string> texts;
    const CFIndex count = array ? CFArrayGetCount(array) : 0;
    for (CFIndex i = 0; i < count; ++i) {
        CFTypeRef value = CFArrayGetValueAtIndex(array, i);
        const char* text = value && CFGetTypeID(value) == CFStringGetTypeID()
                               ? PXStringGetUTF8(static_cast<CFStringRef>(value))
                               : nullptr;
        if (text) texts.push_back(text);
    }
    return texts;
}

// The loader maps every PT_LOAD segment of a library straight from the file,
// so a segment that reaches past the end of a truncated file faults (SIGBUS)
// on first touch, inside dlopen, taking the whole dialog down. Checking the
// headers first turns that into a bundle that does not load.
#if __SIZEOF_POINTER__ == 8
using ElfHeader = Elf64_Ehdr;
using ElfProgramHeader = Elf64_Phdr;
constexpr unsigned char kElfClass = ELFCLASS64;
#else
using ElfHeader = Elf32_Ehdr;
using ElfProgramHeader = Elf32_Phdr;
constexpr unsigned char kElfClass = ELFCLASS32;
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kElfData = ELFDATA2LSB;
#else
constexpr unsigned char kElfData = ELFDATA2MSB;
#endif

// Owns one descriptor and closes it on every way out of executableDamage, which returns from many
// places. Copying is disabled, as two owners would close the same number twice.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        // A failed open leaves -1 here, and there is nothing to close.
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Reads exactly size bytes or fails. pread may deliver fewer than asked, so the loop moves the
// buffer, the offset and the remaining count on together until nothing is left.
bool readAt(int fd, void* buffer, size_t size, uint64_t offset) {
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        // A signal that arrives before any data was read is no failure; the same read is tried
        // again.
        if (got < 0 && errno == EINTR) continue;
        // Zero means the end of the file came before the wanted bytes did, which counts as a
        // failure just as an error does.
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

// True when [offset, offset + length) lies inside a file of fileSize bytes.
bool inside(uint64_t offset, uint64_t length, uint64_t fileSize) {
    // Written as a subtraction because offset + length could wrap round for values taken from a
    // damaged header. In a file of 1000 bytes, offset 900 with length 200 fails, since 200 is more
    // than the 100 left. The first test must come first: it keeps fileSize - offset from wrapping.
    return offset <= fileSize && length <= fileSize - offset;
}

// Why the file cannot be a shared library for this process, or nothing when
// its headers hold together.
std::optional<std::string> executableDamage(const std::string& path) {
    // Non-blocking so that a FIFO in place of the executable cannot hang the host.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return std::nullopt; // dlopen names the missing or unreadable file
    struct stat info;
    if (::fstat(file.get(), &info) != 0) return std::nullopt;
    // A folder, a FIFO or a device is turned away before anything is read from it.
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    auto fileSize = static_cast<uint64_t>(info.st_size);

    ElfHeader header{};
    // A file shorter than the header is read as far as it goes and the rest stays zero. So a text
    // file of ten bytes is told to be no ELF file, rather than one that cannot be read.
    size_t headerBytes = fileSize < sizeof header ? static_cast<size_t>(fileSize) : sizeof header;
    if (!readAt(file.get(), &header, headerBytes, 0)) return "cannot be read";
    if (headerBytes < SELFMAG || header.e_ident[EI_MAG0] != ELFMAG0 ||
        header.e_ident[EI_MAG1] != ELFMAG1 || header.e_ident[EI_MAG2] != ELFMAG2 ||
        header.e_ident[EI_MAG3] != ELFMAG3)
        return "not an ELF file";
    // Comes after the test of the magic number, so this message is given only for a file that does
    // begin like an ELF file.
    if (headerBytes < sizeof header) return "shorter than an ELF header";
    if (header.e_ident[EI_CLASS] != kElfClass) return "wrong ELF class for this process";
    if (header.e_ident[EI_DATA] != kElfData) return "wrong byte order for this process";
    if (header.e_type != ET_DYN) return "not a shared library";
    if (header.e_phnum == 0) return "no program headers";
    // The table is read straight into an array of ElfProgramHeader, so entries of another size
    // would be taken apart at the wrong places.
    if (header.e_phentsize != sizeof(ElfProgramHeader)) return "unexpected program header size";
    // Both factors are 16-bit fields, so the product fits easily in 64 bits: nine 64-bit headers
    // of 56 bytes make 504.
    uint64_t tableSize = uint64_t{header.e_phnum} * header.e_phentsize;
    if (!inside(header.e_phoff, tableSize, fileSize))
        return "program headers past the end of the file";

    // Allocated only after the table is known to lie inside the file, so a false count in a small
    // file asks for no memory.
    std::vector<ElfProgramHeader> segments(header.e_phnum);
    if (!readAt(file.get(), segments.data(), tableSize, header.e_phoff))
        return "program headers cannot be read";
    // Only the bytes that come from the file are compared. The size in memory may rightly be
    // larger, as the loader fills the remainder with zeros.
    for (const ElfProgramHeader& segment : segments)
        if (segment.p_type == PT_LOAD && !inside(segment.p_offset, segment.p_filesz, fileSize))
            return "segment past the end of the file";
    return std::nullopt;
}

// dlsym on a library handle also searches everything the library depends on;
// a name taken from Info.plist must not reach the C library or the platform.
bool definedByExecutable(void* handle, void* address) {
    struct link_map* executable = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &executable) != 0 || !executable) return false;
    Dl_info info;
    struct link_map* owner = nullptr;
    if (!::dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP)) return false;
    return owner == executable;
}

// What a symbol of the executable's dynamic table is, unless it is code
// that starts at `address`: a function pointer to anything else would run
// a table or a variable as code.
std::optional<std::string> notAFunction(void* address) {
    Dl_info info;
    void* entry = nullptr;
    // With RTLD_DL_SYMENT the loader also gives the symbol table entry that matches the address;
    // the type checked below is read from it.
    if (!::dladdr1(address, &info, &entry, RTLD_DL_SYMENT) || !entry)
        return "not a symbol of the executable";
    // The type sits in the low bits of st_info in both ELF classes.
    switch (ELF64_ST_TYPE(static_cast<const ElfW(Sym)*>(entry)->st_info)) {
    case STT_FUNC:
        // dli_saddr is where the matched symbol begins. An address further inside a function
        // matches that function too, but must not be called as its entry.
        if (info.dli_saddr == address) return std::nullopt;
        return "not the start of a function";
    case STT_OBJECT:
        return "a data object, not a function";
    case STT_TLS:
        return "a thread-local variable, not a function";
    case STT_GNU_IFUNC:
        return "an indirect function, resolved elsewhere";
    default:
        return "not a function";
    }
}

// The one path behind both public symbol lookups. It loads the executable when that has not
// happened yet, asks dlsym, then refuses a symbol that comes from another library and, for
// functions, one that is not code. A refusal leaves its reason in t_lastError; a failed load has
// already put its own there.
void* findSymbol(CFBundleRef bundle, CFStringRef name, bool function) {
    __CFBundle* self = asBundle(bundle);
    const char* symbol = PXStringGetUTF8(name);
    if (!self || !symbol || !CFBundleLoadExecutable(bundle)) return nullptr;
    void* handle = self->executable->handle();
    ::dlerror();
    void* found = ::dlsym(handle, symbol);
    if (!found) {
        // The error state was cleared just before dlsym, so this text belongs to this lookup and
        // not to an earlier one.
        const char* why = ::dlerror();
        t_lastError = self->path + ": no symbol " + symbol + (why ? std::string(": ") + why : "");
        return nullptr;
    }
    if (!definedByExecutable(handle, found)) {
        t_lastError = std::string(symbol) + " is not defined by the bundle's executable";
        return nullptr;
    }
    // Data lookups skip this test, as for them a variable or a table is just what is wanted.
    if (function) {
        if (std::optional<std::string> what = notAFunction(found)) {
            t_lastError = self->path + ": " + symbol + " is " + *what;
            return nullptr;
        }
    }
    return found;
}

} // namespace

// Runs when the last shared_ptr to the executable goes. Anyone else who holds one keeps the
// library open after the bundle has dropped its own.
px::Executable::~Executable() {
    ::dlclose(handle_);
}

void px::setBundleError(std::string message) {
    t_lastError = std::move(message);
}

__CFBundle::~__CFBundle() {
    {
        // The entry goes first, so that no lookup by folder or identifier finds a bundle whose
        // parts are already being released. The block ends the lock before the calls that follow:
        // the mutex is not recursive, and freeing another bundle under it would lock it a second
        // time on the same thread.
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        auto found = r.bundles.find(path);
        // The folder's entry may by now belong to another bundle object, which must stay
        // registered.
        if (found != r.bundles.end() && found->second == this) r.bundles.erase(found);
    }
    px::plugInBundleFreed(this);
    for (auto& [name, table] : stringTables)
        if (table) CFRelease(table);
    if (info) CFRelease(info);
    // Dropped by hand so that the bundle's share is gone before unloadUnusedPlugIns runs; left to
    // the member's own destructor, it would go only after this body.
    executable.reset();
    px::unloadUnusedPlugIns();
}

extern "C" {

CFTypeID CFBundleGetTypeID(void) {
    return px::kTypeBundle;
}

// The text belongs to the calling thread and is good only until the next call there that changes
// it. CFBundleCreate and CFBundleLoadExecutable clear it when they begin, so after a success it is
// empty.
const char* PXBundleGetLastError(void) {
    return t_lastError.c_str();
}

// A snapshot that the caller owns; problems found by later lookups do not appear in it. An empty
// array means nothing was recorded so far, null that the list could not be made.
CFArrayRef PXBundleCopyProblems(CFBundleRef bundle) try {
    const __CFBundle* self = asBundle(bundle);
    if (!self) return nullptr;
    CFMutableArrayRef problems =
        CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    if (!problems) return nullptr;
    for (const std::string& problem : self->problems) {
        // A bundle folder whose name is not UTF-8 still has its problems told.
        CFStringRef text = CFStringCreateWithCString(
            kCFAllocatorDefault, px::printableText(problem).c_str(), kCFStringEncodingUTF8);
        if (!text) {
            // A list cut short would look complete, so it is given up as a whole.
            CFRelease(problems);
            return nullptr;
        }
        CFArrayAppendValue(problems, text);
        CFRelease(text);
    }
    return problems;
} catch (...) {
    return nullptr;
}

// Gives one object per folder. The URL is turned into a resolved path, a living bundle under that
// path is returned with one more reference, and otherwise Info.plist is read and a new bundle
// registered. The caller owns a reference either way. The executable is not loaded here, and the
// string tables are read only when a text is looked up.
CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) try {
    t_lastError.clear();
    px::unloadUnusedPlugIns();
    std::string given = pathOf(bundleURL);
    if (given.empty()) {
        t_lastError = "no bundle folder given";
        return nullptr;
    }
    // The resolved path is the key in the registry, so that two spellings of one folder lead to
    // the same bundle.
    std::optional<std::string> resolved = px::resolvedPath(given);
    struct stat info;
    if (!resolved || ::stat(resolved->c_str(), &info) != 0) {
        t_lastError = given + ": no such bundle folder";
        return nullptr;
    }
    if (!S_ISDIR(info.st_mode)) {
        t_lastError = given + ": not a folder";
        return nullptr;
    }
    const std::string& path = *resolved;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        auto found = r.bundles.find(path);
        // The block ends the lock here, so reading and parsing Info.plist below does not hold up
        // other threads that look for a bundle.
        if (found != r.bundles.end())
            return static_cast<CFBundleRef>(const_cast<void*>(CFRetain(found->second)));
    }
    std::string plistPath = path + "/Contents/Info.plist";
    CFStringRef error = nullptr;
    CFPropertyListRef plist = PXPropertyListCreateFromFile(plistPath.c_str(), &error);
    if (!plist) {
        // The text has to be taken from error before error is released on the next line;
        // t_lastError keeps its own copy.
        t_lastError = error ? PXStringGetUTF8(error) : plistPath + ": cannot be read";
        if (error) CFRelease(error);
        return nullptr;
    }
    if (CFGetTypeID(plist) != CFDictionaryGetTypeID()) {
        t_lastError = plistPath + ": not a dictionary";
        CFRelease(plist);
        return nullptr;
    }
    __CFBundle* bundle = px::create<__CFBundle>(px::kTypeBundle);
    if (!bundle) {
        // No bundle has taken over the dictionary yet, so it must be released here.
        CFRelease(plist);
        t_lastError = path + ": out of memory";
        return nullptr;
    }
    bundle->path = path;
    // The reference from reading the file passes to the bundle without another retain, and
    // ~__CFBundle gives it back.
    bundle->info = static_cast<CFDictionaryRef>(plist);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.bundles[path] = bundle;
    return bundle;
} catch (...) {
    return nullptr;
}

// Searches the living bundles only; it opens none from disk. The result is not retained, so the
// caller must hold on to it if it is to outlast its other owners. Should two bundles carry the
// same identifier, the one met first in the unordered map is returned.
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID) try {
    if (!bundleID) return nullptr;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto& [path, bundle] : r.bundles) {
        CFStringRef identifier = infoString(bundle, CFSTR("CFBundleIdentifier"));
        if (identifier && CFEqual(identifier, bundleID)) return bundle;
    }
    return nullptr;
} catch (...) {
    return nullptr;
}

// Null when the identifier is absent or not a string. The string belongs to the bundle's
// dictionary and is not retained for the caller.
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) try {
    const __CFBundle* self = asBundle(bundle);
    return self ? infoString(self, CFSTR("CFBundleIdentifier")) : nullptr;
} catch (...) {
    return nullptr;
}

// The dictionary itself, not a copy, good for as long as the bundle lives.
CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle) try {
    const __CFBundle* self = asBundle(bundle);
    return self ? self->info : nullptr;
} catch (...) {
    return nullptr;
}

// Hands out the value whatever its type, unlike infoString, so the caller has to check the type
// before using it.
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) try {
    const __CFBundle* self = asBundle(bundle);
    return self && key ? CFDictionaryGetValue(self->info, key) : nullptr;
} catch (...) {
    return nullptr;
}

// The URL holds the resolved path, which may differ from the one the bundle was opened with.
CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) try {
    const __CFBundle* self = asBundle(bundle);
    return self ? makeURL(self->path, true) : nullptr;
} catch (...) {
    return nullptr;
}

// Looks for the file in the user's localization, then the development one, then directly in
// Resources. For the name icon, the type png and the subfolder images, under the localization de,
// the first place tried is Contents/Resources/de.lproj/images/icon.png. The caller owns the URL;
// null means that no place has the file.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName,
                                 CFStringRef resourceType, CFStringRef subDirName) try {
    __CFBundle* self = asBundle(bundle);
    const char* name = PXStringGetUTF8(resourceName);
    if (!self || !name || !*name) return nullptr;
    std::string file = name;
    if (const char* type = PXStringGetUTF8(resourceType); type && *type)
        file += std::string(".") + type;
    std::string sub;
    if (const char* dir = PXStringGetUTF8(subDirName); dir && *dir) sub = std::string(dir) + "/";
    // A resource name must stay inside the bundle.
    if ((file + "/" + sub).find("..") != std::string::npos) return nullptr;
    std::string resources = self->path + "/Contents/Resources/";
    // The order of the list is the order of preference, and the first path that exists ends the
    // search.
    for (const std::string& candidate :
         {resources + currentLocalization(self) + ".lproj/" + sub + file,
          resources + developmentLocalization(self) + ".lproj/" + sub + file,
          resources + sub + file}) {
        struct stat info;
        if (::stat(candidate.c_str(), &info) == 0) return makeURL(candidate, S_ISDIR(info.st_mode));
    }
    return nullptr;
} catch (...) {
    return nullptr;
}

// Tries the current localization's table, then the development one, then the value given, then the
// key itself, so a text without a translation still shows something. The result carries a
// reference of its own in each case, also when it is the caller's own key or value.
CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value,
                                        CFStringRef tableName) try {
    if (!key) return nullptr;
    if (__CFBundle* self = asBundle(bundle)) {
        const char* table = PXStringGetUTF8(tableName);
        // A null or empty table name means the table Localizable.
        const std::string name = table && *table ? table : "Localizable";
        const std::string& development = developmentLocalization(self);
        const std::string& current = currentLocalization(self);
        CFStringRef found = nullptr;
        // When the two localizations are the same, this step is left out and the table is first
        // asked for below, where a missing file is reported. A translation that lacks the table
        // stays unreported.
        if (current != development) found = lookUp(stringTable(self, current, name, false), key);
        if (!found) found = lookUp(stringTable(self, development, name, true), key);
        if (found) return static_cast<CFStringRef>(CFRetain(found));
    }
    // Also reached when there is no valid bundle. An empty value counts as none given, and the key
    // is returned instead.
    if (value && CFStringGetLength(value) > 0) return static_cast<CFStringRef>(CFRetain(value));
    return static_cast<CFStringRef>(CFRetain(key));
} catch (...) {
    return nullptr;
}

CFArrayRef CFBundleCopyBundleLocalizations(CFBundleRef bundle) try {
    __CFBundle* self = asBundle(bundle);
    return self ? stringArray(localizations(self)) : nullptr;
} catch (...) {
    return nullptr;
}

// The result has one entry, the best match for the user's languages as it is spelled in the given
// array, or none when nothing matches.
CFArrayRef CFBundleCopyPreferredLocalizationsFromArray(CFArrayRef locArray) try {
    const std::vector<std::string> available = textsOf(locArray);
    std::vector<std::string> best;
    if (auto i = px::bestLocalization(available, px::preferredLanguages()))
        best.push_back(available[*i]);
    return stringArray(best);
} catch (...) {
    return nullptr;
}

// The name of the localization that lookups use at this moment; a later change of the preferred
// languages can change it.
CFStringRef PXBundleCopyLocalization(CFBundleRef bundle) try {
    __CFBundle* self = asBundle(bundle);
    if (!self) return nullptr;
    return CFStringCreateWithCString(kCFAllocatorDefault, currentLocalization(self).c_str(),
                                     kCFStringEncodingUTF8);
} catch (...) {
    return nullptr;
}

CFArrayRef CFLocaleCopyPreferredLanguages(void) try {
    return stringArray(px::preferredLanguages());
} catch (...) {
    return nullptr;
}

// All or nothing: the new list is set only when each entry is a known language name, and until
// then the old one stays in force. Null drops the list set before.
Boolean PXSetPreferredLanguages(CFArrayRef languages) try {
    if (!languages) {
        px::setPreferredLanguages(std::nullopt);
        return true;
    }
    std::vector<std::string> canonical;
    for (const std::string& text : textsOf(languages)) {
        std::optional<std::string> name = px::canonicalLanguage(text);
        if (!name) return false;
        canonical.push_back(*name);
    }
    // textsOf leaves out what is not a string. Three entries with a number among them give two
    // names, and 2 against 3 refuses the list.
    if (static_cast<CFIndex>(canonical.size()) != CFArrayGetCount(languages)) return false;
    px::setPreferredLanguages(std::move(canonical));
    return true;
} catch (...) {
    return false;
}

// Null when the text names no language that canonicalLanguage accepts; otherwise the caller owns
// the new string.
CFStringRef PXCopyCanonicalLanguageName(CFStringRef text) try {
    const char* given = PXStringGetUTF8(text);
    if (!given) return nullptr;
    std::optional<std::string> name = px::canonicalLanguage(given);
    return name ? CFStringCreateWithCString(kCFAllocatorDefault, name->c_str(),
                                            kCFStringEncodingUTF8)
                : nullptr;
} catch (...) {
    return nullptr;
}

// Loading happens once: a bundle with its executable in place returns true straight away. The
// headers are checked before dlopen sees the file, as damage found inside dlopen could end the
// process instead of returning an error.
Boolean CFBundleLoadExecutable(CFBundleRef bundle) try {
    t_lastError.clear();
    __CFBundle* self = asBundle(bundle);
    if (!self) {
        t_lastError = "not a bundle";
        return false;
    }
    if (self->executable) return true;
    const char* name = PXStringGetUTF8(infoString(self, CFSTR("CFBundleExecutable")));
    // A slash would let the name in Info.plist point to a file outside Contents/MacOS.
    if (!name || !*name || std::string(name).find('/') != std::string::npos) {
        t_lastError = self->path + "/Contents/Info.plist: no usable CFBundleExecutable";
        return false;
    }
    std::string path = self->path + "/Contents/MacOS/" + name;
    if (std::optional<std::string> damage = executableDamage(path)) {
        t_lastError = path + ": damaged executable (" + *damage + ")";
        return false;
    }
    ::dlerror();
    // RTLD_NOW binds all functions at once, so one that cannot be resolved fails the load here and
    // not in the middle of a later call. RTLD_LOCAL keeps the executable's symbols out of the way
    // of libraries loaded afterwards, so two panes may define the same names.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        t_lastError = path + ": cannot load: " + (why ? why : "unknown error");
        return false;
    }
    // From here on the handle is closed by ~Executable when its last owner goes, and not by hand.
    self->executable = std::make_shared<px::Executable>(handle);
    return true;
} catch (...) {
    return false;
}

Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle) try {
    const __CFBundle* self = asBundle(bundle);
    return self && self->executable;
} catch (...) {
    return false;
}

// Does nothing while instances of the plug-in exist. Otherwise it drops the bundle's share, and
// the next symbol lookup loads the executable again. Pointers from earlier lookups must not be
// used once the library is closed.
void CFBundleUnloadExecutable(CFBundleRef bundle) try {
    __CFBundle* self = asBundle(bundle);
    // Unloading under live instances would pull their code away.
    if (!self || px::plugInHasInstances(bundle)) return;
    self->executable.reset();
} catch (...) {
}

// Only the address where a function of the bundle's own executable begins is returned, as the
// caller will call it.
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName) try {
    return findSymbol(bundle, functionName, true);
} catch (...) {
    return nullptr;
}

// The symbol must still be defined by the bundle's own executable, but its kind is not checked, so
// the caller has to know what type lies at the address.
void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName) try {
    return findSymbol(bundle, symbolName, false);
} catch (...) {
    return nullptr;
}

} // extern "C"
