// A row added to a copy of the key definition (FixtureKey, a Setup checkbox,
// wrapped over three lines) shows in every consumer of the definition: the
// Setup key table built from it, the generated keyword list, and the Setup
// resources the bundle generator writes from it.
#include "leak_check.h"

#include <gtest/gtest.h>
#include <pane_facts/pane_key_rows.h>
#include <pde/key_tables.h>
#include <platform/toolbox.h>

#include <string>

namespace {

// The tests follow one row from the table in memory to a control in a window built from the
// bundle's nib. Order is part of the check: the row has to be last in the table, and it has to
// come directly after RingBindBackFace in both the table and the generated list. Each test reads
// its own inputs, and the class adds no state to its base.
class KeyDefinitionTest : public test_support::LeakCheckedTest {};

// Byte 0 of the keyword is its length and the text starts at byte 1, so the length is passed along
// and no closing zero is needed.
std::string keywordOf(const KEYTABLE_PPD& row) {
    return std::string(reinterpret_cast<const char*>(row.keyword) + 1, row.keyword[0]);
}

TEST_F(KeyDefinitionTest, TheAddedRowEndsTheSetupTable) {
    const SInt32 count = Common_GetPPDKeyTableSize(SetupPPDKeyTable);
    // Both count - 1 and count - 2 are used as indexes below, so a shorter table has to stop the
    // test here.
    ASSERT_GE(count, 2);
    const KEYTABLE_PPD& added = SetupPPDKeyTable[count - 1];
    EXPECT_EQ(keywordOf(added), "FixtureKey");
    EXPECT_EQ(added.index, count - 1);
    EXPECT_EQ(added.ctrlType, kPDECtrlTypeCheckbox);
    EXPECT_EQ(added.ctrlID, 199);
    EXPECT_EQ(added.labelID, 199);
    EXPECT_EQ(added.rowAdvance, 1u);
    EXPECT_EQ(keywordOf(SetupPPDKeyTable[count - 2]), "RingBindBackFace");
}

TEST_F(KeyDefinitionTest, TheGeneratedListHasTheAddedRowInTableOrder) {
    std::string previous;
    bool found = false;
    for (const auto& row : pane_facts::kPaneKeyRows) {
        if (std::string(row.keyword) == "FixtureKey") {
            found = true;
            EXPECT_STREQ(row.pane, "setup");
            EXPECT_TRUE(row.checkbox);
            EXPECT_EQ(previous, "RingBindBackFace");
        }
        previous = row.keyword;
    }
    // Without this check a list that lacks the row would pass, as the expectations in the loop
    // would not run.
    EXPECT_TRUE(found);
}

TEST_F(KeyDefinitionTest, TheGeneratedResourcesLabelAndPlaceTheAddedRow) {
    const std::string setup = std::string(FIXTURE_BUNDLES) + "/Setup/";
    CFStringRef why = nullptr;
    CFPropertyListRef strings =
        PXPropertyListCreateFromFile((setup + "Localizable.strings").c_str(), &why);
    // Released before the assertions, since a failing ASSERT leaves the test at once.
    if (why) CFRelease(why);
    ASSERT_NE(strings, nullptr);
    ASSERT_EQ(CFGetTypeID(strings), CFDictionaryGetTypeID());
    // The label is borrowed from the dictionary: it is read before strings is released and gets no
    // release of its own.
    auto label = (CFStringRef)CFDictionaryGetValue((CFDictionaryRef)strings, CFSTR("FixtureKey"));
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(PXStringGetUTF8(label), "Fixture Key");
    CFRelease(strings);

    IBNibRef nib = nullptr;
    ASSERT_EQ(PXCreateNibReferenceFromFile((setup + "SetupPDE.nib").c_str(), &nib), noErr);
    WindowRef window = nullptr;
    ASSERT_EQ(CreateWindowFromNib(nib, CFSTR("Window"), &window), noErr);
    DisposeNibReference(nib);
    ControlID id = {PLATFORM_FOURCC('q', 'z', 's', 't'), 199};
    ControlRef box = nullptr;
    EXPECT_EQ(GetControlByID(window, &id, &box), noErr);
    EXPECT_EQ(PXGetControlKind(box), kPXControlKindCheckBox);
    DisposeWindow(window);
}

} // namespace
