// The factory and its objects, called the way the dialog calls them.
#include "pde_test_support.h"

#include "pane_bundles.h"

#include <pde/plugin_shell.h>

namespace {

// Loads a plug-in bundle from a temporary folder, calls the factory function directly and follows
// the objects it hands out until their last release. The first test breaks the link from type to
// factory in several ways and expects null each time. The second walks through QueryInterface, the
// function tables and the reference counts, and the last releases an object whose count is already
// 0. The factory is given only an allocator and a type, never the bundle, so a PaneBundle has to
// be alive while it is called.
const char* kFactoryID = "6E1F3A52-0C4B-4D2E-9A71-5B8C2F3D4E60";

// A plug-in folder with the Finishing pane's identifier, its factory and
// the given "CFPlugInTypes" entry (a property-list fragment, or nothing).
class PaneBundle {
  public:
    // The property list maps the factory's UUID to the function name PDEPluginFactory, and
    // plugInTypes adds which types that factory serves. Leaving it empty gives a bundle that loads
    // but offers no type.
    explicit PaneBundle(const std::string& plugInTypes) {
        const std::string folder = test_support::writeBundleFolder(
            dir_, "Finishing",
            "<key>CFBundleIdentifier</key><string>com.torvand.print.pde.R4400.Finishing</string>\n"
            "<key>CFBundleExecutable</key><string>Finishing</string>\n"
            "<key>CFPlugInFactories</key><dict><key>" +
                std::string(kFactoryID) + "</key><string>PDEPluginFactory</string></dict>\n" +
                plugInTypes);
        CFURLRef url = test_support::folderURL(folder);
        bundle_ = CFPlugInCreate(kCFAllocatorDefault, url);
        CFRelease(url);
    }
    ~PaneBundle() {
        // CFRelease must not be given null, which bundle_ is if the bundle could not be created.
        // This body runs before dir_ is destroyed, so the bundle is released while its folder
        // still exists.
        if (bundle_ != nullptr) CFRelease(bundle_);
    }
    // A copy would release the same bundle a second time.
    PaneBundle(const PaneBundle&) = delete;
    PaneBundle& operator=(const PaneBundle&) = delete;
    CFBundleRef get() const { return bundle_; }

  private:
    test_support::TempDir dir_;
    CFBundleRef bundle_ = nullptr;
};

// The type's UUID string is a literal joined in by the preprocessor. The array is passed as raw
// property-list text so that a test can supply an empty or ill-typed one.
std::string TypesEntry(const std::string& array) {
    return "<key>CFPlugInTypes</key><dict><key>" kPDE_PlugInTypeIDStr "</key>" + array +
           "</dict>\n";
}

const std::string kGoodTypes =
    TypesEntry(std::string("<array><string>") + kFactoryID + "</string></array>");

// The caller owns the UUID and has to release it.
CFUUIDRef Uuid(const char* text) {
    return CFUUIDCreateFromString(kCFAllocatorDefault, pdetest::Str(text));
}

// The bytes are copied out by value, so they stay valid after the UUID object is released.
REFIID Bytes(const char* text) {
    CFUUIDRef uuid = Uuid(text);
    CFUUIDBytes bytes = CFUUIDGetUUIDBytes(uuid);
    CFRelease(uuid);
    return bytes;
}

TEST(PluginFactory, ReturnsNullWithoutAUsableFactory) {
    struct Case {
        const char* name;
        std::string types;
        const char* requested;
    } cases[] = {
        {"foreign type", kGoodTypes, "00000000-1111-2222-3333-444444444444"},
        {"no CFPlugInTypes", "", kPDE_PlugInTypeIDStr},
        {"no entry for the type", "<key>CFPlugInTypes</key><dict/>\n", kPDE_PlugInTypeIDStr},
        {"empty factory array", TypesEntry("<array/>"), kPDE_PlugInTypeIDStr},
        {"factory is no string", TypesEntry("<array><integer>3</integer></array>"),
         kPDE_PlugInTypeIDStr},
    };
    for (const Case& c : cases) {
        PaneBundle bundle(c.types);
        // A bundle that failed to load would also make the factory return null, so each case first
        // makes sure that its bundle is there.
        ASSERT_NE(bundle.get(), nullptr) << c.name << ": " << PXBundleGetLastError();
        CFUUIDRef type = Uuid(c.requested);
        EXPECT_EQ(PDEPluginFactory(kCFAllocatorDefault, type), nullptr) << c.name;
        CFRelease(type);
    }
    // And without the pane's bundle at all.
    CFUUIDRef type = Uuid(kPDE_PlugInTypeIDStr);
    // The bundle of the last case was destroyed when the loop ended.
    EXPECT_EQ(PDEPluginFactory(kCFAllocatorDefault, type), nullptr);
    CFRelease(type);
    EXPECT_NOTHING_ALIVE();
}

TEST(PluginFactory, InterfacesAndReferenceCounts) {
    {
        PaneBundle bundle(kGoodTypes);
        ASSERT_NE(bundle.get(), nullptr) << PXBundleGetLastError();
        CFUUIDRef type = Uuid(kPDE_PlugInTypeIDStr);
        CFUUIDRef factory = Uuid(kFactoryID);
        auto* instance = (PDEPluginInstance*)PDEPluginFactory(kCFAllocatorDefault, type);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->refCount, 1u);
        // The function table lies inside the instance, so it is gone with the last reference and
        // must not be called after that.
        EXPECT_EQ(instance->functionTable, &instance->iunknown);
        EXPECT_EQ(instance->iunknown._reserved, nullptr);
        EXPECT_TRUE(CFEqual(instance->factoryID, factory));
        EXPECT_EQ(PXPlugInInstanceCount(factory), 1);
        IUnknownVTbl* iunknown = instance->functionTable;

        // IUnknown: the same instance, one more reference.
        void* same = nullptr;
        // This takes the count from 1 to 2, which is why the plug-in needs two releases at the
        // end.
        EXPECT_EQ(iunknown->QueryInterface(instance, CFUUIDGetUUIDBytes(IUnknownUUID), &same),
                  S_OK);
        EXPECT_EQ(same, instance);
        EXPECT_EQ(instance->refCount, 2u);

        // The PDE interface: a new object each time, each with a table of its own.
        PDEInterfaceInstance* pde[2] = {};
        for (auto*& object : pde) {
            EXPECT_EQ(
                iunknown->QueryInterface(instance, Bytes(kPDE_InterfaceIDStr), (LPVOID*)&object),
                S_OK);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->refCount, 1u);
        }
        EXPECT_NE(pde[0], pde[1]);
        EXPECT_NE(pde[0]->functionTable, pde[1]->functionTable);
        // The PDE objects start with a count of their own and add nothing to the plug-in's, so it
        // is still 2.
        EXPECT_EQ(instance->refCount, 2u);
        const PlugInIntfVTable* table = pde[0]->functionTable;
        EXPECT_EQ(table->Prologue, &Prologue);
        EXPECT_EQ(table->Initialize, &Initialize);
        EXPECT_EQ(table->Sync, &Sync);
        EXPECT_EQ(table->GetSummaryText, &GetSummaryText);
        EXPECT_EQ(table->Open, &Open);
        EXPECT_EQ(table->Close, &Close);
        EXPECT_EQ(table->Terminate, &Terminate);

        // The reasons interface: an object of its own beside the PDE
        // interface, which answers nothing without a pane context.
        PDEReasonsInstance* reasons = nullptr;
        EXPECT_EQ(iunknown->QueryInterface(instance, Bytes(kPDE_ReasonsInterfaceIDStr),
                                           (LPVOID*)&reasons),
                  S_OK);
        ASSERT_NE(reasons, nullptr);
        EXPECT_EQ(reasons->refCount, 1u);
        CFArrayRef none = nullptr;
        EXPECT_EQ(reasons->functionTable->CopyReasons(nullptr, nullptr, &none), -9530);
        EXPECT_EQ(none, nullptr);
        auto* reasonsHeader = (PMPlugInHeaderInterface*)reasons;
        // Release takes the address of the caller's pointer and sets it to null. The only
        // reference goes here, so reasons must not be used afterwards.
        EXPECT_EQ(reasons->functionTable->plugInHeader.Release(&reasonsHeader), 0);
        EXPECT_EQ(reasonsHeader, nullptr);
        EXPECT_EQ(instance->refCount, 2u);

        void* other = (void*)0x1;
        // The factory's UUID is well formed but names no interface. The call has to fail and also
        // replace the marker with null, so that a caller is not left with a stray pointer.
        EXPECT_EQ(iunknown->QueryInterface(instance, Bytes(kFactoryID), &other),
                  (HRESULT)0x80000004);
        EXPECT_EQ(other, nullptr);

        // The nines make sure that all four fields are really written.
        PMPlugInAPIVersion version = {9, 9, 9, 9};
        auto* header = (PMPlugInHeaderInterface*)pde[0];
        EXPECT_EQ(table->plugInHeader.GetAPIVersion(header, &version), 0);
        EXPECT_EQ(version.buildVersionMajor, 1u);
        EXPECT_EQ(version.buildVersionMinor, 0u);
        EXPECT_EQ(version.baseVersionMajor, 1u);
        EXPECT_EQ(version.baseVersionMinor, 0u);

        // Release after an extra Retain: the caller's pointer is gone, the object is not.
        EXPECT_EQ(table->plugInHeader.Retain(header), 0);
        EXPECT_EQ(table->plugInHeader.Retain(nullptr), 0);
        PMPlugInHeaderInterface* held = header;
        EXPECT_EQ(table->plugInHeader.Release(&held), 0);
        EXPECT_EQ(held, nullptr);
        EXPECT_EQ(pde[0]->refCount, 1u);
        EXPECT_EQ(table->plugInHeader.Release(&held), 0); // null: nothing happens
        // Each object is down to its last reference. Release clears only held, so the entries of
        // pde still hold the old addresses and must not be used after this loop.
        for (auto* object : pde) {
            held = (PMPlugInHeaderInterface*)object;
            EXPECT_EQ(object->functionTable->plugInHeader.Release(&held), 0);
        }

        EXPECT_EQ(iunknown->AddRef(nullptr), 0u);
        EXPECT_EQ(iunknown->Release(nullptr), 0u);
        // From 2 to 1: the instance lives on and still counts for its factory. The next release
        // brings it to 0, and only then does the factory's instance count drop.
        EXPECT_EQ(iunknown->Release(instance), 1u);
        EXPECT_EQ(PXPlugInInstanceCount(factory), 1);
        EXPECT_EQ(iunknown->Release(instance), 0u);
        EXPECT_EQ(PXPlugInInstanceCount(factory), 0);
        CFRelease(factory);
        CFRelease(type);
    }
    EXPECT_NOTHING_ALIVE();
}

// A count already at 0 is left alone and nothing is freed twice.
TEST(PluginFactory, ReleaseAtZeroDoesNothing) {
    // This instance lies on the stack, so a Release that tried to free it would corrupt memory
    // instead of passing unnoticed.
    PDEPluginInstance instance{};
    instance.functionTable = &instance.iunknown;
    instance.refCount = 0;
    PaneBundle bundle(kGoodTypes);
    CFUUIDRef type = Uuid(kPDE_PlugInTypeIDStr);
    auto* real = (PDEPluginInstance*)PDEPluginFactory(kCFAllocatorDefault, type);
    ASSERT_NE(real, nullptr);
    // The function comes from a real instance's table because the one on the stack has an empty
    // one. The count must stay 0: it is unsigned, and one step further down would wrap to a huge
    // value.
    EXPECT_EQ(real->functionTable->Release(&instance), 0u);
    EXPECT_EQ(instance.refCount, 0u);
    EXPECT_EQ(real->functionTable->Release(real), 0u);
    CFRelease(type);
}

} // namespace
