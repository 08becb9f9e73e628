// The resources of the three pane bundles against the panes' key tables:
// each nib holds exactly the controls the pane looks up, laid out inside the
// pane; each strings table labels every keyword; each Info.plist names the
// bundle and its plug-in factory.
#include "leak_check.h"
#include "pane_bundles.h"

#include <gtest/gtest.h>
#include <pde/key_tables.h>
#include <platform/toolbox.h>

#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Checks that four descriptions of each pane agree: the rows of pane_keys.def, the key table
// compiled into the pane, the source resources, and the staged bundle. The definition is expanded
// here into Row tables, which serve as the expected values, and kPanes ties each table to its
// pane's names, size and factory. Every test takes one Pane as its parameter. Most open a property
// list through PlistFile or build a window from the nib, then compare what they find with the
// rows. The references they create are released by hand, apart from the property lists, which
// PlistFile releases.
enum { kPopupRow = 3, kCheckboxRow = 4 };
// The row macros paste a k before the control column, so an entry with Popup becomes kPopup, which
// is 3, and Checkbox becomes kCheckbox, which is 4. Renaming these constants breaks the expansion.
constexpr int kPopup = kPopupRow;
constexpr int kCheckbox = kCheckboxRow;

struct Row {
    const char* keyword;
    int type;
    SInt32 ctrlID;
    // The ID of the static text beside a popup. A checkbox row has no such control in the nib,
    // because the checkbox carries its label as its title.
    SInt32 labelID;
    int rowAdvance;
    const char* label; // English, in Localizable.strings
};

// The rows as the key definition gives them, which the pane's table and its
// resources must both follow.
const std::vector<Row> kFinishing = {
#define FINISHING_KEY(keyword, control, ctrlID, labelID, rowAdvance, label)                        \
    {#keyword, k##control, ctrlID, labelID, rowAdvance, label},
#include <pane_keys.def>
};

// The definition file is included once for each pane, with a different row macro defined
// beforehand, so that each table receives its own pane's rows.
const std::vector<Row> kSetup = {
#define SETUP_KEY(keyword, control, ctrlID, labelID, rowAdvance, label)                            \
    {#keyword, k##control, ctrlID, labelID, rowAdvance, label},
#include <pane_keys.def>
};

const std::vector<Row> kImageLayout = {
#define IMAGE_LAYOUT_KEY(keyword, control, ctrlID, labelID, rowAdvance, label)                     \
    {#keyword, k##control, ctrlID, labelID, rowAdvance, label},
#include <pane_keys.def>
};

// What the tests expect of one pane. The pointers refer to tables with static storage, so a Pane
// can be copied freely as a test parameter.
struct Pane {
    const char* folder;
    const char* title;
    // Every control in the pane's nib must carry this signature beside its own ID.
    OSType signature;
    const char* nib;
    // The limits, with height, that the right and bottom edges of the controls must not pass.
    SInt16 width;
    SInt16 height;
    const std::vector<Row>* table;
    // The factory's UUID as text, which Info.plist has to give in two places.
    const char* factory;
    const KEYTABLE_PPD* compiled; // the key table built into the pane
};

// Folder and title are separate because they can differ: the folder is ImageLayout but the title
// shown is "Image Layout". A new pane needs a row table above and an entry here to be covered by
// all the tests.
const Pane kPanes[] = {
    {"Finishing", "Finishing", PLATFORM_FOURCC('q', 'z', 'f', 'n'), "FinishingPDE", 645, 653,
     &kFinishing, "8B37A021-3E1C-449C-85A9-93170D5C93D1", FinishPPDKeyTable},
    {"Setup", "Setup", PLATFORM_FOURCC('q', 'z', 's', 't'), "SetupPDE", 600, 550, &kSetup,
     "92D2F48F-569B-48F4-8B95-9C40B3A6A1A2", SetupPPDKeyTable},
    {"ImageLayout", "Image Layout", PLATFORM_FOURCC('q', 'z', 'i', 'm'), "ImageLayoutPDE", 585, 595,
     &kImageLayout, "0D2BCC36-FF93-487F-98C1-A945F271FB83", ImagePPDKeyTable},
};

// Names the pane in test output instead of dumping its bytes.
void PrintTo(const Pane& pane, std::ostream* os) {
    *os << pane.folder;
}

// Points into the source tree; the tests of staged bundles use builtPaneFolder instead.
std::string sourceFile(const Pane& pane, const std::string& name) {
    return std::string(R4400_SOURCE_DIR) + "/bundles/" + pane.folder + "/" + name;
}

// Null or a value of another type gives a marker text, so a missing entry shows up as a failed
// comparison rather than a crash.
std::string text(CFTypeRef s) {
    if (!s || CFGetTypeID(s) != CFStringGetTypeID()) return "(not a string)";
    return PXStringGetUTF8((CFStringRef)s);
}

// The result is borrowed from dict and must not be released. It is null when the key is missing,
// and text() accepts that.
CFTypeRef value(CFDictionaryRef dict, const char* key) {
    CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFTypeRef v = CFDictionaryGetValue(dict, k);
    CFRelease(k);
    return v;
}

// A dictionary read from a file, released at the end of the scope.
struct PlistFile {
    explicit PlistFile(const std::string& path) {
        CFStringRef why = nullptr;
        root = PXPropertyListCreateFromFile(path.c_str(), &why);
        if (why) {
            error = text(why);
            CFRelease(why);
        }
    }
    ~PlistFile() {
        if (root) CFRelease(root);
    }
    // Also null when the file was read but its root is not a dictionary; error is then empty. The
    // result lives only as long as this PlistFile.
    CFDictionaryRef dict() const {
        return root && CFGetTypeID(root) == CFDictionaryGetTypeID() ? (CFDictionaryRef)root
                                                                    : nullptr;
    }
    CFPropertyListRef root = nullptr;
    std::string error;
};

// Each TEST_P below runs once for each entry of kPanes, so seven tests over three panes make 21
// runs.
class BundleResourcesTest : public test_support::LeakCheckedTest,
                            public ::testing::WithParamInterface<Pane> {};

// Holds copies of a control's properties, so it remains usable after the window is disposed of.
struct Placed {
    PXControlKind kind;
    SInt32 id;
    Rect bounds;
    std::string title;
};

// Walks the control tree depth first, adding each control before those inside it. The container
// passed in is not added itself, so the root control stays out of the comparison.
void collect(ControlRef container, OSType signature, std::vector<Placed>* out) {
    UInt16 count = 0;
    CountSubControls(container, &count);
    // Sub-controls are numbered from 1, so the loop includes count.
    for (UInt16 i = 1; i <= count; ++i) {
        ControlRef c = nullptr;
        GetIndexedSubControl(container, i, &c);
        ControlID id;
        GetControlID(c, &id);
        EXPECT_EQ(id.signature, signature) << "control " << id.id;
        Placed p{PXGetControlKind(c), id.id, {}, ""};
        GetControlBounds(c, &p.bounds);
        CFStringRef title = nullptr;
        CopyControlTitleAsCFString(c, &title);
        p.title = text(title);
        CFRelease(title);
        out->push_back(p);
        collect(c, signature, out);
    }
}

// Edges that merely touch do not count as overlap: a control ending at 100 and one starting at 100
// fail the strict comparison.
bool overlap(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The table built into the pane is the definition's, row for row: index,
// keyword, control, IDs and row advance.
TEST_P(BundleResourcesTest, ThePanesKeyTableIsTheLayoutItsResourcesFollow) {
    const Pane& pane = GetParam();
    const std::vector<Row>& rows = *pane.table;
    for (size_t i = 0; i < rows.size(); ++i) {
        const KEYTABLE_PPD& key = pane.compiled[i];
        // Stops the test here, since going on past an early end marker would read beyond the
        // compiled table.
        ASSERT_EQ(key.index, static_cast<SInt32>(i)) << "the table ends early at row " << i;
        // A Pascal string: the first byte is the length and the text follows it, so a keyword of
        // three letters has 3 in byte 0 and its letters in bytes 1 to 3.
        const std::string keyword(reinterpret_cast<const char*>(key.keyword + 1), key.keyword[0]);
        EXPECT_EQ(keyword, rows[i].keyword) << "row " << i;
        EXPECT_EQ(key.ctrlType, rows[i].type) << rows[i].keyword;
        EXPECT_EQ(key.ctrlID, rows[i].ctrlID) << rows[i].keyword;
        EXPECT_EQ(key.labelID, rows[i].labelID) << rows[i].keyword;
        // Only the low byte is compared with the definition; the higher bits are not looked at.
        EXPECT_EQ(static_cast<int>(key.rowAdvance & 0xFF), rows[i].rowAdvance) << rows[i].keyword;
    }
    // The row after the last one must be the end marker, with index -1 and an empty keyword. Extra
    // rows in the compiled table would fail here.
    const KEYTABLE_PPD& end = pane.compiled[rows.size()];
    EXPECT_EQ(end.index, -1);
    EXPECT_EQ(end.keyword[0], 0);
    EXPECT_EQ(Common_GetPPDKeyTableSize(pane.compiled), static_cast<SInt32>(rows.size()));
}

TEST_P(BundleResourcesTest, NibHoldsExactlyTheKeyTableControlsInsideThePane) {
    const Pane& pane = GetParam();
    IBNibRef nib = nullptr;
    std::string path = sourceFile(pane, std::string(pane.nib) + ".nib");
    ASSERT_EQ(PXCreateNibReferenceFromFile(path.c_str(), &nib), noErr) << PXNibGetLastError();
    WindowRef window = nullptr;
    ASSERT_EQ(CreateWindowFromNib(nib, CFSTR("Window"), &window), noErr) << PXNibGetLastError();
    // The window has been built by now and no longer needs the nib reference.
    DisposeNibReference(nib);
    ControlRef root = nullptr;
    GetRootControl(window, &root);
    std::vector<Placed> placed;
    collect(root, pane.signature, &placed);
    DisposeWindow(window);

    // The kind is part of the entry, so a control with the right ID but of the wrong kind counts
    // as a mismatch.
    std::set<std::pair<PXControlKind, SInt32>> expected, found;
    for (const Row& row : *pane.table) {
        // A popup row calls for two controls, the button and its label, and a checkbox row for
        // one. Two popups and one checkbox would make five entries.
        if (row.type == kPopupRow) {
            expected.insert({kPXControlKindPopupButton, row.ctrlID});
            expected.insert({kPXControlKindStaticText, row.labelID});
        } else {
            expected.insert({kPXControlKindCheckBox, row.ctrlID});
        }
    }
    for (const Placed& p : placed) {
        // insert reports false when the same kind and ID were seen before; the set alone would
        // hide such a duplicate from the comparison below.
        EXPECT_TRUE(found.insert({p.kind, p.id}).second) << "twice: " << p.id;
        EXPECT_GE(p.bounds.left, 0) << p.id;
        EXPECT_LE(p.bounds.right, pane.width) << p.id;
        EXPECT_LE(p.bounds.bottom, pane.height) << p.id;
        SInt16 height = p.bounds.bottom - p.bounds.top;
        switch (p.kind) {
        case kPXControlKindPopupButton:
            EXPECT_EQ(height, 20) << p.id;
            break;
        case kPXControlKindStaticText:
            EXPECT_EQ(height, 16) << p.id;
            break;
        case kPXControlKindCheckBox:
            EXPECT_EQ(height, 18) << p.id;
            break;
        default:
            ADD_FAILURE() << "unexpected kind for " << p.id;
        }
    }
    // Equality works both ways: it fails for a row without its control and for a control without a
    // row.
    EXPECT_EQ(found, expected);
    // Starting j at i + 1 tests each pair once and never a control against itself: four controls
    // make six tests.
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j)
            EXPECT_FALSE(overlap(placed[i].bounds, placed[j].bounds))
                << placed[i].id << " and " << placed[j].id;

    // Each label sits left of its popup, on its line.
    for (const Row& row : *pane.table) {
        if (row.type != kPopupRow) continue;
        const Placed *popup = nullptr, *label = nullptr;
        for (const Placed& p : placed) {
            if (p.kind == kPXControlKindPopupButton && p.id == row.ctrlID) popup = &p;
            if (p.kind == kPXControlKindStaticText && p.id == row.labelID) label = &p;
        }
        if (!popup || !label) continue; // reported above
        EXPECT_LE(label->bounds.right, popup->bounds.left) << row.keyword;
        // The label must lie within the popup's height. A popup from 40 to 60 with a label from 42
        // to 58 passes; a label from 38 to 54 fails because it starts above the popup.
        EXPECT_GE(label->bounds.top, popup->bounds.top) << row.keyword;
        EXPECT_LE(label->bounds.bottom, popup->bounds.bottom) << row.keyword;
    }
}

TEST_P(BundleResourcesTest, StringsLabelEveryKeywordAndTheTitle) {
    const Pane& pane = GetParam();
    PlistFile strings(sourceFile(pane, "Localizable.strings"));
    ASSERT_NE(strings.dict(), nullptr) << strings.error;
    EXPECT_EQ(text(value(strings.dict(), "PDETitle")), pane.title);
    // Collects the labels of this pane to catch two rows with the same one.
    std::set<std::string> labels;
    for (const Row& row : *pane.table) {
        // A missing keyword becomes the marker text of text(), which then fails the comparison
        // with the definition.
        std::string label = text(value(strings.dict(), row.keyword));
        EXPECT_EQ(label, row.label) << row.keyword;
        EXPECT_FALSE(label.empty() || label == "(not a string)") << row.keyword;
        EXPECT_NE(label.back(), ':') << row.keyword << ": the pane adds the colon";
        // The dialog finds a control by its label.
        EXPECT_TRUE(labels.insert(label).second) << row.keyword << ": \"" << label << "\" twice";
    }
}

TEST_P(BundleResourcesTest, CheckboxTitlesAreTheirLabels) {
    const Pane& pane = GetParam();
    PlistFile strings(sourceFile(pane, "Localizable.strings"));
    ASSERT_NE(strings.dict(), nullptr) << strings.error;
    IBNibRef nib = nullptr;
    ASSERT_EQ(PXCreateNibReferenceFromFile(sourceFile(pane, std::string(pane.nib) + ".nib").c_str(),
                                           &nib),
              noErr);
    WindowRef window = nullptr;
    ASSERT_EQ(CreateWindowFromNib(nib, CFSTR("Window"), &window), noErr);
    DisposeNibReference(nib);
    for (const Row& row : *pane.table) {
        // A popup's label is a separate static text, so only checkboxes have a title to compare.
        if (row.type != kCheckboxRow) continue;
        // A control is looked up by signature and ID together, so one with a foreign signature is
        // not found.
        ControlID id = {pane.signature, row.ctrlID};
        ControlRef box = nullptr;
        if (GetControlByID(window, &id, &box) != noErr) continue; // reported elsewhere
        CFStringRef title = nullptr;
        CopyControlTitleAsCFString(box, &title);
        EXPECT_EQ(text(title), text(value(strings.dict(), row.keyword))) << row.keyword;
        CFRelease(title);
    }
    DisposeWindow(window);
}

TEST_P(BundleResourcesTest, InfoPlistNamesTheBundleAndItsFactory) {
    const Pane& pane = GetParam();
    PlistFile info(sourceFile(pane, "Info.plist"));
    ASSERT_NE(info.dict(), nullptr) << info.error;
    EXPECT_EQ(text(value(info.dict(), "CFBundleIdentifier")),
              std::string("com.torvand.print.pde.R4400.") + pane.folder);
    EXPECT_EQ(text(value(info.dict(), "CFBundleExecutable")), pane.folder);
    EXPECT_EQ(text(value(info.dict(), "CFBundlePackageType")), "BNDL");

    auto factories = (CFDictionaryRef)value(info.dict(), "CFPlugInFactories");
    // The type is checked before the dictionary is used, since the cast above proves nothing about
    // what the file holds.
    ASSERT_TRUE(factories && CFGetTypeID(factories) == CFDictionaryGetTypeID());
    // A single factory, whose UUID is the key and whose function name is the value.
    EXPECT_EQ(CFDictionaryGetCount(factories), 1);
    EXPECT_EQ(text(value(factories, pane.factory)), "PDEPluginFactory");

    auto types = (CFDictionaryRef)value(info.dict(), "CFPlugInTypes");
    ASSERT_TRUE(types && CFGetTypeID(types) == CFDictionaryGetTypeID());
    // CFPlugInTypes maps a type's UUID to an array of factory UUIDs. The one listed must be the
    // UUID registered under CFPlugInFactories, or the type would lead to no factory.
    auto list = (CFArrayRef)value(types, "BDB091F4-E57F-11D3-B5CC-0050E4603277");
    ASSERT_TRUE(list && CFGetTypeID(list) == CFArrayGetTypeID());
    ASSERT_EQ(CFArrayGetCount(list), 1);
    EXPECT_EQ(text(CFArrayGetValueAtIndex(list, 0)), pane.factory);
}

TEST_P(BundleResourcesTest, TheStagedBundleFindsItsResources) {
    const Pane& pane = GetParam();
    // From here the resources are found through the bundle calls, not by file path, which also
    // tests that they were staged where those calls look.
    CFBundleRef bundle = test_support::createBundle(test_support::builtPaneFolder(pane.folder));
    ASSERT_NE(bundle, nullptr) << PXBundleGetLastError();

    EXPECT_EQ(text(CFBundleGetIdentifier(bundle)),
              std::string("com.torvand.print.pde.R4400.") + pane.folder);
    // The key is passed as the default too, so a missing entry would come back as "PDETitle" and
    // fail the comparison.
    CFStringRef title =
        CFBundleCopyLocalizedString(bundle, CFSTR("PDETitle"), CFSTR("PDETitle"), nullptr);
    EXPECT_EQ(text(title), pane.title);
    if (title) CFRelease(title);

    CFStringRef nibName = CFStringCreateWithCString(nullptr, pane.nib, kCFStringEncodingUTF8);
    IBNibRef nib = nullptr;
    EXPECT_EQ(CreateNibReferenceWithCFBundle(bundle, nibName, &nib), noErr) << PXNibGetLastError();
    CFRelease(nibName);
    WindowRef window = nullptr;
    EXPECT_EQ(CreateWindowFromNib(nib, CFSTR("Window"), &window), noErr) << PXNibGetLastError();
    DisposeWindow(window);
    DisposeNibReference(nib);
    CFRelease(bundle);
}

// Every localization the staged bundle carries says all that English says,
// and no more: a label left out would show in English, a key English lacks
// would name a row the pane does not have. Its nib titles each checkbox
// with its own label, as the English nib does.
TEST_P(BundleResourcesTest, EveryLocalizationLabelsWhatEnglishLabels) {
    const Pane& pane = GetParam();
    const std::string resources =
        test_support::builtPaneFolder(pane.folder) + "/Contents/Resources/";
    // The staged English table is the reference for the number of keys in the other localizations.
    PlistFile english(resources + "English.lproj/Localizable.strings");
    ASSERT_NE(english.dict(), nullptr) << english.error;
    CFBundleRef bundle = test_support::createBundle(test_support::builtPaneFolder(pane.folder));
    ASSERT_NE(bundle, nullptr) << PXBundleGetLastError();
    CFArrayRef found = CFBundleCopyBundleLocalizations(bundle);
    std::set<std::string> localizations;
    // If no array came back the loop does not run, and the checks for the shipped localizations
    // then fail on the empty set.
    for (CFIndex i = 0; found && i < CFArrayGetCount(found); ++i)
        localizations.insert(text(CFArrayGetValueAtIndex(found, i)));
    if (found) CFRelease(found);
    CFRelease(bundle);
    // These four are the minimum. Any further localization in the bundle is allowed, and goes
    // through the same checks below.
    for (const char* shipped : {"English", "fr", "de", "ja"})
        EXPECT_EQ(localizations.count(shipped), 1u) << shipped;

    for (const std::string& localization : localizations) {
        if (localization == "English") continue;
        const std::string folder = resources + localization + ".lproj/";
        PlistFile strings(folder + "Localizable.strings");
        ASSERT_NE(strings.dict(), nullptr) << localization << ": " << strings.error;
        // The count catches surplus keys and the calls of check below catch missing ones. Together
        // they pin down the key set, as long as English holds just the title and the row keywords.
        EXPECT_EQ(CFDictionaryGetCount(strings.dict()), CFDictionaryGetCount(english.dict()))
            << localization << ": not the keys English has";
        // Starts afresh for each localization. The title goes in as well, so a row may not have
        // the same text as the pane's title.
        std::set<std::string> labels;
        // A failed ASSERT inside the lambda leaves only the lambda, so the remaining keys are
        // still checked and reported.
        auto check = [&](const char* key) {
            CFTypeRef label = value(strings.dict(), key);
            ASSERT_TRUE(label && CFGetTypeID(label) == CFStringGetTypeID())
                << localization << " lacks " << key;
            const std::string shown = text(label);
            EXPECT_FALSE(shown.empty()) << localization << ": " << key;
            EXPECT_NE(shown.back(), ':') << localization << ": " << key;
            EXPECT_TRUE(labels.insert(shown).second)
                << localization << ": \"" << shown << "\" twice";
        };
        check("PDETitle");
        for (const Row& row : *pane.table)
            check(row.keyword);

        IBNibRef nib = nullptr;
        // Each localization has its own copy of the nib in its folder, because the checkbox titles
        // are stored there.
        ASSERT_EQ(PXCreateNibReferenceFromFile((folder + pane.nib + ".nib").c_str(), &nib), noErr)
            << PXNibGetLastError();
        WindowRef window = nullptr;
        ASSERT_EQ(CreateWindowFromNib(nib, CFSTR("Window"), &window), noErr);
        DisposeNibReference(nib);
        for (const Row& row : *pane.table) {
            if (row.type != kCheckboxRow) continue;
            ControlID id = {pane.signature, row.ctrlID};
            ControlRef box = nullptr;
            ASSERT_EQ(GetControlByID(window, &id, &box), noErr) << localization << row.keyword;
            CFStringRef title = nullptr;
            CopyControlTitleAsCFString(box, &title);
            // The expected title comes from the strings of the same localization, not from the
            // English label in the row.
            EXPECT_EQ(text(title), text(value(strings.dict(), row.keyword)))
                << localization << ": " << row.keyword;
            CFRelease(title);
        }
        DisposeWindow(window);
    }
}

// The folder name becomes the last part of the test's name, as in Setup or ImageLayout. GoogleTest
// allows no spaces there, so the title "Image Layout" would not do, and the names have to be
// unique.
INSTANTIATE_TEST_SUITE_P(Panes, BundleResourcesTest, ::testing::ValuesIn(kPanes),
                         [](const ::testing::TestParamInfo<Pane>& info) {
                             return std::string(info.param.folder);
                         });

} // namespace
