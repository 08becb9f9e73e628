// Plug-ins loaded for real: factories, instances and the executable's life.
#include "cf_refs.h"
#include "leak_check.h"
#include "pane_bundles.h"
#include "temp_dir.h"

#include <dlfcn.h>
#include <elf.h>
#include <limits>

namespace {

using test_support::folderURL;
using test_support::LeakCheckedTest;
using test_support::makeUTF8;
using test_support::Owned;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeBundleFolder;
using test_support::writeFile;

// Macros rather than constants, because the preprocessor must join them to the neighbouring plist
// literals and CFSTR needs a literal.
#define TEST_PLUGIN_TYPE "7A3F0C2E-0B6D-4E59-9C1A-1D2B3C4D5E6F"
#define TEST_PLUGIN_FACTORY "0C9E4B52-6A1D-4F3B-8E2C-5D6A7B8C9D0E"

class PlugInTest : public LeakCheckedTest {
  protected:
    // A bundle holding the test plug-in; executableName empty leaves MacOS/ empty.
    std::string makePlugIn(const std::string& executableName = "TestPlugIn.so",
                           const std::string& factoryFunction = "TestPlugInFactory") {
        // The plist names TestPlugIn.so whatever executableName is, so passing an empty name gives
        // a valid bundle whose declared executable does not exist.
        std::string folder = writeBundleFolder(
            dir, "Test",
            "<key>CFBundleIdentifier</key><string>com.r4400.test.plugin</string>"
            "<key>CFBundleExecutable</key><string>TestPlugIn.so</string>"
            "<key>CFPlugInFactories</key><dict><key>" TEST_PLUGIN_FACTORY "</key><string>" +
                factoryFunction +
                "</string></dict>"
                "<key>CFPlugInTypes</key><dict><key>" TEST_PLUGIN_TYPE
                "</key><array><string>" TEST_PLUGIN_FACTORY "</string></array></dict>");
        // This is the path the plist declares, set even when nothing is copied there, so that a
        // test can look for it in an error message.
        executable = folder + "/Contents/MacOS/TestPlugIn.so";
        std::filesystem::create_directories(folder + "/Contents/MacOS");
        if (!executableName.empty())
            std::filesystem::copy_file(R4400_TEST_PLUGIN,
                                       folder + "/Contents/MacOS/" + executableName);
        return folder;
    }
    // Whether the dynamic loader has the plug-in's executable open now.
    bool executableIsOpen() const {
        // RTLD_NOLOAD gives a handle only if the file is already open and never opens it. A handle
        // that is returned counts as one more reference, so it is closed again; otherwise asking
        // would itself keep the executable open.
        void* handle = dlopen(executable.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle) dlclose(handle);
        return handle != nullptr;
    }

    TempDir dir;
    // Empty until makePlugIn sets it, so executableIsOpen has a meaningful answer only after that
    // call.
    std::string executable;
};

using ReleaseFunction = void (*)(void*);

TEST_F(PlugInTest, InstancesKeepTheExecutableOpenAfterTheBundleIsReleased) {
    Owned<CFURLRef> url(folderURL(makePlugIn()));
    // Not wrapped in Owned, because the test gives up this reference halfway through while
    // instances are still alive.
    CFPlugInRef plugIn = CFPlugInCreate(nullptr, url.get());
    ASSERT_NE(plugIn, nullptr) << PXBundleGetLastError();
    Owned<CFUUIDRef> type(CFUUIDCreateFromString(nullptr, CFSTR(TEST_PLUGIN_TYPE)));
    Owned<CFUUIDRef> factory(CFUUIDCreateFromString(nullptr, CFSTR(TEST_PLUGIN_FACTORY)));

    Owned<CFArrayRef> factories(CFPlugInFindFactoriesForPlugInTypeInPlugIn(type.get(), plugIn));
    ASSERT_EQ(CFArrayGetCount(factories.get()), 1);
    EXPECT_TRUE(CFEqual(CFArrayGetValueAtIndex(factories.get(), 0), factory.get()));
    // Looking up factories is answered without loading any code; the executable is opened by the
    // first instance created below.
    EXPECT_FALSE(CFBundleIsExecutableLoaded(plugIn));

    // Instances are asked for by factory and type alone. The bundle is not passed, so the factory
    // has to be found among the plug-ins alive.
    void* first = CFPlugInInstanceCreate(nullptr, factory.get(), type.get());
    void* second = CFPlugInInstanceCreate(nullptr, factory.get(), type.get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(CFBundleIsExecutableLoaded(plugIn));
    EXPECT_EQ(PXPlugInInstanceCount(factory.get()), 2);
    // The value 4400 is set inside the plug-in, so reading it through the pointer shows that the
    // lookup reached the right object.
    auto* marker =
        static_cast<int*>(CFBundleGetDataPointerForName(plugIn, CFSTR("gTestPlugInMarker")));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(*marker, 4400);
    // Fetched now because plugIn may not be used once it is released below. The pointer stays
    // callable after that, since the instances keep the code mapped.
    auto release = reinterpret_cast<ReleaseFunction>(
        CFBundleGetFunctionPointerForName(plugIn, CFSTR("TestPlugInRelease")));
    ASSERT_NE(release, nullptr);

    // Instances pin the code: neither an unload request nor the bundle's release closes it.
    CFBundleUnloadExecutable(plugIn);
    EXPECT_TRUE(CFBundleIsExecutableLoaded(plugIn));
    // From here on the bundle cannot be asked whether it is loaded, so the checks go to the
    // dynamic loader instead.
    CFRelease(plugIn);
    EXPECT_TRUE(executableIsOpen());
    release(first);
    EXPECT_EQ(PXPlugInInstanceCount(factory.get()), 1);
    // One instance is left, so this sweep must pass the executable over.
    PXPlugInUnloadUnused();
    EXPECT_TRUE(executableIsOpen());

    // The last instance leaves from inside the plug-in; closing waits for the host.
    release(second);
    EXPECT_EQ(PXPlugInInstanceCount(factory.get()), 0);
    EXPECT_TRUE(executableIsOpen());
    // Both calls to release have returned, so no plug-in code is on the stack. Closing as soon as
    // the count reached 0 would have unmapped the function that was still running.
    PXPlugInUnloadUnused();
    EXPECT_FALSE(executableIsOpen());
}

TEST_F(PlugInTest, BundleWithoutInstancesUnloadsWhenAsked) {
    Owned<CFURLRef> url(folderURL(makePlugIn()));
    Owned<CFPlugInRef> plugIn(CFPlugInCreate(nullptr, url.get()));
    ASSERT_TRUE(plugIn);
    // Loading by hand creates no instance, so nothing pins the code and the unload request below
    // takes effect at once. The test above makes the same request with two instances alive and is
    // turned down.
    ASSERT_TRUE(CFBundleLoadExecutable(plugIn.get()));
    EXPECT_TRUE(executableIsOpen());
    EXPECT_EQ(CFBundleGetFunctionPointerForName(plugIn.get(), CFSTR("NoSuchFunction")), nullptr);
    // This wording is for a name found nowhere. A name that exists, but in another library, gets
    // "is not defined by the bundle's executable".
    EXPECT_NE(std::string(PXBundleGetLastError()).find("no symbol NoSuchFunction"),
              std::string::npos)
        << PXBundleGetLastError();
    CFBundleUnloadExecutable(plugIn.get());
    // Both views are checked: the bundle's own record, and the loader, which would still hold the
    // file if the handle had not really been closed.
    EXPECT_FALSE(CFBundleIsExecutableLoaded(plugIn.get()));
    EXPECT_FALSE(executableIsOpen());
}

TEST_F(PlugInTest, FailuresGiveNullAndSayWhy) {
    // With MacOS/ left empty the plug-in can still be created, since the executable is not needed
    // until something is loaded from it.
    Owned<CFURLRef> url(folderURL(makePlugIn("")));
    Owned<CFPlugInRef> plugIn(CFPlugInCreate(nullptr, url.get()));
    ASSERT_TRUE(plugIn);
    Owned<CFUUIDRef> type(CFUUIDCreateFromString(nullptr, CFSTR(TEST_PLUGIN_TYPE)));
    Owned<CFUUIDRef> factory(CFUUIDCreateFromString(nullptr, CFSTR(TEST_PLUGIN_FACTORY)));
    // A well-formed UUID that the plist does not declare, so the lookups fail for want of a match
    // and not because of the text.
    Owned<CFUUIDRef> unknown(
        CFUUIDCreateFromString(nullptr, CFSTR("00000000-0000-0000-0000-000000000001")));

    EXPECT_FALSE(CFBundleLoadExecutable(plugIn.get()));
    // Copied, because the failing calls below replace the last error.
    std::string why = PXBundleGetLastError();
    EXPECT_NE(why.find(executable + ": cannot load: "), std::string::npos) << why;
    EXPECT_NE(why.find("No such file"), std::string::npos) << why;
    // The factory is declared, but its code cannot be loaded. The next call fails earlier, at
    // finding a plug-in for the factory, and the message checked after it belongs to that one.
    EXPECT_EQ(CFPlugInInstanceCreate(nullptr, factory.get(), type.get()), nullptr);
    EXPECT_EQ(CFPlugInInstanceCreate(nullptr, unknown.get(), type.get()), nullptr);
    EXPECT_STREQ(PXBundleGetLastError(), "no plug-in alive declares the factory");
    Owned<CFArrayRef> none(CFPlugInFindFactoriesForPlugInTypeInPlugIn(unknown.get(), plugIn.get()));
    // No match gives an empty array, not null, so a caller can count it without a check.
    EXPECT_EQ(CFArrayGetCount(none.get()), 0);
    EXPECT_EQ(PXPlugInInstanceCount(unknown.get()), 0);
}

// The test plug-in's bytes with one damage done to them.
std::string damagedPlugIn(void (*damage)(std::string&)) {
    // Read afresh on each call, so one case's damage never carries over into the next.
    std::string bytes = readFile(R4400_TEST_PLUGIN);
    damage(bytes);
    return bytes;
}

// Points into the string, so writes through it change the bytes. It needs a whole header to be
// present and is invalid once the string is resized.
Elf64_Ehdr* headerOf(std::string& bytes) {
    return reinterpret_cast<Elf64_Ehdr*>(bytes.data());
}

// Follows e_phoff without checking it, so it is for bytes whose header is still intact. It gives
// null when there is no PT_LOAD entry.
Elf64_Phdr* firstLoadSegment(std::string& bytes) {
    Elf64_Ehdr* header = headerOf(bytes);
    auto* segments = reinterpret_cast<Elf64_Phdr*>(bytes.data() + header->e_phoff);
    for (int i = 0; i < header->e_phnum; ++i)
        if (segments[i].p_type == PT_LOAD) return &segments[i];
    return nullptr;
}

// Loading any of these used to reach dlopen; the truncated one killed the
// process with SIGBUS when the loader touched the missing pages.
TEST_F(PlugInTest, DamagedExecutablesAreRefusedBeforeTheyAreMapped) {
    // This is 2^64 - 17, chosen so that adding a size wraps round. With one 56-byte program header
    // the sum is 39, which lies inside the file, so a check of the form offset + size <= length
    // would let it through.
    constexpr auto kFar = std::numeric_limits<Elf64_Off>::max() - 16;
    // The reasons depend on the order of the checks. An empty file has no ELF magic, so it is "not
    // an ELF file", while the one cut to 40 bytes has the magic but not the full 64-byte header.
    // The one cut to 4096 keeps its header and is caught by a segment that ends beyond the file.
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"truncated", damagedPlugIn([](std::string& b) { b.resize(4096); }),
         "segment past the end of the file"},
        {"text", "#!/bin/sh\necho not a library\n", "not an ELF file"},
        {"empty", "", "not an ELF file"},
        {"header cut", damagedPlugIn([](std::string& b) { b.resize(40); }),
         "shorter than an ELF header"},
        {"32-bit", damagedPlugIn([](std::string& b) { b[EI_CLASS] = ELFCLASS32; }),
         "wrong ELF class for this process"},
        {"program", damagedPlugIn([](std::string& b) { headerOf(b)->e_type = ET_EXEC; }),
         "not a shared library"},
        {"header table far away",
         damagedPlugIn([](std::string& b) { headerOf(b)->e_phoff = kFar; }),
         "program headers past the end of the file"},
        {"header table size", damagedPlugIn([](std::string& b) { headerOf(b)->e_phentsize = 8; }),
         "unexpected program header size"},
        {"segment offset wraps",
         damagedPlugIn([](std::string& b) { firstLoadSegment(b)->p_offset = kFar; }),
         "segment past the end of the file"},
        {"segment size wraps", damagedPlugIn([](std::string& b) {
             // The largest size there is: at offset 4096 the sum would wrap to 4095, and at offset
             // 0 it is simply too large. Both must give the same reason.
             firstLoadSegment(b)->p_filesz = std::numeric_limits<Elf64_Xword>::max();
         }),
         "segment past the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, so no earlier case's bundle or file is in the way.
        TempDir caseDir;
        std::string folder =
            writeBundleFolder(caseDir, "Damaged",
                              "<key>CFBundleExecutable</key><string>Damaged.so</string>"
                              "<key>CFPlugInFactories</key><dict><key>" TEST_PLUGIN_FACTORY
                              "</key><string>TestPlugInFactory</string></dict>");
        std::string path = folder + "/Contents/MacOS/Damaged.so";
        writeFile(path, c.bytes);
        Owned<CFURLRef> url(folderURL(folder));
        Owned<CFPlugInRef> plugIn(CFPlugInCreate(nullptr, url.get()));
        // Creating the plug-in must succeed even here, because the damage is meant to be found by
        // the load and reported by it.
        ASSERT_TRUE(plugIn) << PXBundleGetLastError();

        EXPECT_FALSE(CFBundleLoadExecutable(plugIn.get()));
        // The whole message is compared: the executable's path, the fixed text, then the reason in
        // brackets.
        EXPECT_EQ(PXBundleGetLastError(), path + ": damaged executable (" + c.reason + ")");
        EXPECT_FALSE(CFBundleIsExecutableLoaded(plugIn.get()));
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        // Expected rather than asserted, so that a handle obtained by mistake is still closed
        // before the next case.
        EXPECT_EQ(handle, nullptr);
        if (handle) dlclose(handle);
    }
}

// Info.plist is data: whatever it names, only the plug-in's own code may run.
TEST_F(PlugInTest, NamesDefinedOutsideTheExecutableAreNotFound) {
    // The plist names abort as the factory. If it were looked up in all the loaded libraries and
    // called, the test process would end here.
    Owned<CFURLRef> url(folderURL(makePlugIn("TestPlugIn.so", "abort")));
    Owned<CFPlugInRef> plugIn(CFPlugInCreate(nullptr, url.get()));
    ASSERT_TRUE(plugIn) << PXBundleGetLastError();
    Owned<CFUUIDRef> type(CFUUIDCreateFromString(nullptr, CFSTR(TEST_PLUGIN_TYPE)));
    Owned<CFUUIDRef> factory(CFUUIDCreateFromString(nullptr, CFSTR(TEST_PLUGIN_FACTORY)));
    EXPECT_EQ(CFPlugInInstanceCreate(nullptr, factory.get(), type.get()), nullptr);
    EXPECT_STREQ(PXBundleGetLastError(), "abort is not defined by the bundle's executable");

    // Reachable through the plug-in's dependencies: the C library and the platform.
    for (const char* function : {"getenv", "system", "CFRetain"}) {
        // Made at run time because CFSTR takes a literal, and function is a variable.
        Owned<CFStringRef> name(makeUTF8(function));
        EXPECT_EQ(CFBundleGetFunctionPointerForName(plugIn.get(), name.get()), nullptr) << function;
        EXPECT_EQ(PXBundleGetLastError(),
                  std::string(function) + " is not defined by the bundle's executable");
    }
    // Data lookups keep to the same rule as function lookups.
    EXPECT_EQ(CFBundleGetDataPointerForName(plugIn.get(), CFSTR("environ")), nullptr);
    EXPECT_STREQ(PXBundleGetLastError(), "environ is not defined by the bundle's executable");
    // The counterpart of the refusals: a name the plug-in does define is still found, so the check
    // does not simply turn everything down.
    EXPECT_NE(CFBundleGetDataPointerForName(plugIn.get(), CFSTR("gTestPlugInMarker")), nullptr);
}

// A factory named after the plug-in's data would be run as code: it is
// refused before it is called, and the data stays readable as data.
TEST_F(PlugInTest, AFactoryThatNamesDataIsNoFunction) {
    // Kept in a variable because this message starts with the bundle's folder, not with the path
    // of its executable.
    const std::string folder = makePlugIn("TestPlugIn.so", "gTestPlugInMarker");
    Owned<CFURLRef> url(folderURL(folder));
    Owned<CFPlugInRef> plugIn(CFPlugInCreate(nullptr, url.get()));
    ASSERT_TRUE(plugIn) << PXBundleGetLastError();
    Owned<CFUUIDRef> type(CFUUIDCreateFromString(nullptr, CFSTR(TEST_PLUGIN_TYPE)));
    Owned<CFUUIDRef> factory(CFUUIDCreateFromString(nullptr, CFSTR(TEST_PLUGIN_FACTORY)));
    EXPECT_EQ(CFPlugInInstanceCreate(nullptr, factory.get(), type.get()), nullptr);
    EXPECT_EQ(PXBundleGetLastError(),
              folder + ": gTestPlugInMarker is a data object, not a function");
    // A refused factory leaves no instance behind in the count.
    EXPECT_EQ(PXPlugInInstanceCount(factory.get()), 0);
    auto* marker =
        static_cast<int*>(CFBundleGetDataPointerForName(plugIn.get(), CFSTR("gTestPlugInMarker")));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(*marker, 4400);
    // The refusal concerns that one name, not the executable: its real factory function can still
    // be looked up.
    EXPECT_NE(CFBundleGetFunctionPointerForName(plugIn.get(), CFSTR("TestPlugInFactory")), nullptr);
}

} // namespace
