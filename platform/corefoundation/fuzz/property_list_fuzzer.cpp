// libFuzzer target: the property-list reader, through each road a file takes
// into the platform. The first byte picks the road; the rest is the file:
//   0  XML in memory; what is read is written back and must read the same
//   1  a file
//   2  saved print settings laid over a ticket; what was accepted is saved
//      and must be accepted again
//   3  a nib, and every window it names
//   4  a bundle's Info.plist
//   5  a bundle's Localizable.strings
// Files go to a private folder made at start and removed at exit. No object
// of the platform may outlive the input that made it.
#include <platform/core_objects.h>
#include <platform/print_session.h>
#include <platform/toolbox.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum Road : uint8_t { Memory, File, PrintSettings, Nib, InfoPlist, Strings, RoadCount };

// Made at the first input; removed at exit by a handler registered once the
// path exists, so that it runs before the path is destroyed.
const fs::path& runFolder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "r4400-plist-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        return fs::path(pattern);
    }();
    static const bool removedAtExit = [] {
        return std::atexit([] {
                   std::error_code error;
                   fs::remove_all(folder, error);
               }) == 0;
    }();
    (void)removedAtExit;
    return folder;
}

void writeFile(const fs::path& path, const uint8_t* data, size_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) std::abort();
}

void release(CFTypeRef object) {
    if (object) CFRelease(object);
}

// The same bytes read in memory, for the keys they hold (NULL when they are
// no dictionary).
CFDictionaryRef dictionaryOf(const uint8_t* data, size_t size) {
    CFPropertyListRef plist =
        PXPropertyListCreateFromXML(reinterpret_cast<const char*>(data), size, nullptr);
    if (plist && CFGetTypeID(plist) == CFDictionaryGetTypeID())
        return static_cast<CFDictionaryRef>(plist);
    release(plist);
    return nullptr;
}

std::vector<CFTypeRef> keysOf(CFDictionaryRef dict, size_t most) {
    if (!dict) return {};
    std::vector<CFTypeRef> keys(static_cast<size_t>(CFDictionaryGetCount(dict)));
    CFDictionaryGetKeysAndValues(dict, keys.data(), nullptr);
    if (keys.size() > most) keys.resize(most);
    return keys;
}

void readInMemory(const uint8_t* data, size_t size) {
    CFStringRef error = nullptr;
    CFPropertyListRef plist =
        PXPropertyListCreateFromXML(reinterpret_cast<const char*>(data), size, &error);
    if (!plist) {
        if (!error) __builtin_trap(); // a refusal always says why
        release(error);
        return;
    }
    release(error);
    // A plist read is one the writer can write, and reading that gives it back.
    char* xml = PXPropertyListCopyXML(plist, nullptr);
    if (!xml) __builtin_trap();
    CFPropertyListRef again = PXPropertyListCreateFromXML(xml, std::strlen(xml), nullptr);
    if (!again || !CFEqual(plist, again)) __builtin_trap();
    std::free(xml);
    release(again);
    release(plist);
}

void readFile(const uint8_t* data, size_t size) {
    const fs::path path = runFolder() / "input.plist";
    writeFile(path, data, size);
    CFStringRef error = nullptr;
    release(PXPropertyListCreateFromFile(path.c_str(), &error));
    release(error);
}

void readPrintSettings(const uint8_t* data, size_t size) {
    const fs::path path = runFolder() / "settings.plist";
    const fs::path saved = runFolder() / "saved.plist";
    writeFile(path, data, size);
    PMPrintSession session = nullptr;
    if (PMCreateSession(&session) != noErr) std::abort();
    PMTicketRef ticket = 0, reread = 0;
    if (PXSessionCreateTicket(session, kPMPrintSettingsTicketType, &ticket) != noErr ||
        PXSessionCreateTicket(session, kPMPrintSettingsTicketType, &reread) != noErr)
        std::abort();
    CFStringRef error = nullptr;
    if (PXTicketReadFromFile(ticket, path.c_str(), &error) == noErr) {
        // Every ticket a file was laid over can be saved and read back.
        if (PXTicketWriteToFile(ticket, saved.c_str(), nullptr) != noErr) __builtin_trap();
        if (PXTicketReadFromFile(reread, saved.c_str(), nullptr) != noErr) __builtin_trap();
    }
    release(error);
    PMRelease(session);
}

void readNib(const uint8_t* data, size_t size) {
    const fs::path path = runFolder() / "Input.nib";
    writeFile(path, data, size);
    IBNibRef nib = nullptr;
    if (PXCreateNibReferenceFromFile(path.c_str(), &nib) == noErr) {
        CFDictionaryRef root = dictionaryOf(data, size);
        CFTypeRef windows =
            root ? CFDictionaryGetValue(root, CFSTR("windows")) : static_cast<CFTypeRef>(nullptr);
        if (windows && CFGetTypeID(windows) == CFDictionaryGetTypeID()) {
            for (CFTypeRef name : keysOf(static_cast<CFDictionaryRef>(windows), 4)) {
                if (CFGetTypeID(name) != CFStringGetTypeID()) continue;
                WindowRef window = nullptr;
                if (CreateWindowFromNib(nib, static_cast<CFStringRef>(name), &window) == noErr)
                    DisposeWindow(window);
            }
        }
        release(root);
        DisposeNibReference(nib);
    }
    release(PXNibCopyMissingControls());
}

// A bundle of the run folder, with `infoPlist` and, when given, the strings.
void readBundle(const uint8_t* info, size_t infoSize, const uint8_t* strings, size_t stringsSize) {
    const fs::path folder = runFolder() / "Input.plugin";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    writeFile(folder / "Contents" / "Info.plist", info, infoSize);
    if (strings)
        writeFile(folder / "Contents" / "Resources" / "English.lproj" / "Localizable.strings",
                  strings, stringsSize);
    const std::string path = folder.string();
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(path.data()), static_cast<CFIndex>(path.size()),
        true);
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    release(url);
    if (!bundle) return;
    (void)CFBundleGetIdentifier(bundle);
    for (CFStringRef key : {CFSTR("CFBundleExecutable"), CFSTR("CFBundleIdentifier"),
                            CFSTR("CFPlugInFactories"), CFSTR("CFPlugInTypes")})
        (void)CFBundleGetValueForInfoDictionaryKey(bundle, key);
    if (strings) {
        CFDictionaryRef table = dictionaryOf(strings, stringsSize);
        std::vector<CFTypeRef> keys = keysOf(table, 8);
        keys.push_back(CFSTR("no such key"));
        for (CFTypeRef key : keys) {
            if (CFGetTypeID(key) != CFStringGetTypeID()) continue;
            release(CFBundleCopyLocalizedString(bundle, static_cast<CFStringRef>(key),
                                                CFSTR("fallback"), nullptr));
        }
        release(table);
    }
    release(bundle);
}

constexpr char kInfoPlist[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleIdentifier</key><string>com.example.fuzz.strings</string>
</dict>
</plist>
)";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto road = static_cast<Road>(data[0] % RoadCount);
    ++data, --size;
    const CFIndex alive = PXLiveObjectCountAll();
    switch (road) {
    case Memory:
        readInMemory(data, size);
        break;
    case File:
        readFile(data, size);
        break;
    case PrintSettings:
        readPrintSettings(data, size);
        break;
    case Nib:
        readNib(data, size);
        break;
    case InfoPlist:
        readBundle(data, size, nullptr, 0);
        break;
    case Strings:
        readBundle(reinterpret_cast<const uint8_t*>(kInfoPlist), sizeof kInfoPlist - 1, data, size);
        break;
    case RoadCount:
        break;
    }
    if (PXLiveObjectCountAll() != alive) __builtin_trap(); // something was left alive
    return 0;
}
