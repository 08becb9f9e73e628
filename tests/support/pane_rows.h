// Pane rows made by hand, for the tests of what the pane does with its
// rows: a context with its control tables, key tables, keyword-info arrays,
// a bundle with a strings table, and real controls in a window.
#ifndef TESTS_SUPPORT_PANE_ROWS_H
#define TESTS_SUPPORT_PANE_ROWS_H

#include "cf_refs.h"
#include "pane_bundles.h"
#include "temp_dir.h"

#include <pde/context.h>
#include <pde/option_model.h>
#include <pde/ticket_sync.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// Writes a length byte, then the text, then zeros up to 256 bytes: "Fold" becomes 4, F, o, l, d.
// The buffer must hold 256 bytes and the text at most 255, the most a length byte can express.
inline void SetPascal(unsigned char* out, const std::string& text) {
    std::memset(out, 0, 256);
    out[0] = static_cast<unsigned char>(text.size());
    std::memcpy(out + 1, text.data(), text.size());
}

// One row as a test writes it. The index is left out because MakeKeyTable numbers the rows by
// their position.
struct KeyRow {
    std::string keyword;
    SInt32 ctrlType;
    SInt32 ctrlID;
    SInt32 labelID;
    UInt32 rowAdvance;
};

// A key table with its end row.
inline std::vector<KEYTABLE_PPD> MakeKeyTable(const std::vector<KeyRow>& rows) {
    // One element more than the rows, for the end row: two rows give the indexes 0, 1 and -1. Code
    // that walks the table needs that -1 to stop.
    std::vector<KEYTABLE_PPD> table(rows.size() + 1);
    for (size_t i = 0; i <= rows.size(); ++i) {
        KEYTABLE_PPD& k = table[i];
        std::memset(&k, 0, sizeof k);
        if (i == rows.size()) {
            k.index = -1;
            continue;
        }
        k.index = static_cast<SInt32>(i);
        SetPascal(k.keyword, rows[i].keyword);
        k.ctrlType = rows[i].ctrlType;
        k.ctrlID = rows[i].ctrlID;
        k.labelID = rows[i].labelID;
        k.rowAdvance = rows[i].rowAdvance;
    }
    return table;
}

struct Option {
    std::string keyword;
    std::string translation;
};

// Builds the three strings in fixed order: main keyword, option keyword, translation. The caller
// releases the array.
inline CFArrayRef MakeInfo(const std::string& mainKeyword, const Option& option) {
    CFStringRef parts[3] = {makeUTF8(mainKeyword), makeUTF8(option.keyword),
                            makeUTF8(option.translation)};
    CFArrayRef info = CFArrayCreate(kCFAllocatorDefault, reinterpret_cast<const void**>(parts), 3,
                                    &kCFTypeArrayCallBacks);
    // The array's callbacks retained each string, so dropping the references made here leaves the
    // array as their owner. Without this they would outlive the test.
    for (CFStringRef part : parts)
        CFRelease(part);
    return info;
}

// Gives a row the options, with option indexes firstIndex, firstIndex + 1, ...
inline void GiveOptions(PDECTRLTBL* row, SInt16 mainIndex, const std::string& mainKeyword,
                        const std::vector<Option>& options, SInt16 firstIndex = 10) {
    row->mainIndex = mainIndex;
    // The row owns this list until the TestContext destructor releases it. Give options to a row
    // only once, as a second call would replace the pointer without releasing the first list.
    row->optionList = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    for (size_t k = 0; k < options.size(); ++k) {
        CFArrayRef info = MakeInfo(mainKeyword, options[k]);
        CFArrayAppendValue(row->optionList, info);
        CFRelease(info);
        // optionIndex runs parallel to optionList: with the default firstIndex, three options get
        // 10, 11 and 12. The options must fit in the row's optionIndex.
        row->optionIndex[k] = static_cast<SInt16>(firstIndex + k);
    }
    row->optionCount = static_cast<SInt16>(options.size());
}

// A pane context whose control tables are made by hand. Frees what it owns.
struct TestContext {
    // Zeroed, so pointers that a test never sets are null when the destructor comes to them.
    MyContextBlock block{};

    TestContext(SInt32 rows, SInt32 otherRows = 1) {
        // Allocates at least one row even for a count of 0, so the table pointer does not depend
        // on what calloc returns for zero size. The count itself stays 0.
        block.ctrlCount = rows;
        block.ctrlTable =
            static_cast<PDECTRLTBL*>(std::calloc(rows ? rows : 1, sizeof(PDECTRLTBL)));
        block.otherCtrlCount = otherRows;
        block.otherCtrlTable =
            static_cast<PDECTRLTBL*>(std::calloc(otherRows ? otherRows : 1, sizeof(PDECTRLTBL)));
    }
    ~TestContext() {
        // The option lists hang from the rows, so they are released before the tables are freed.
        // The counts must still match the allocated tables here.
        for (SInt32 i = 0; i < block.ctrlCount; ++i) {
            if (block.ctrlTable[i].optionList) CFRelease(block.ctrlTable[i].optionList);
        }
        for (SInt32 i = 0; i < block.otherCtrlCount; ++i) {
            if (block.otherCtrlTable[i].optionList) CFRelease(block.otherCtrlTable[i].optionList);
        }
        std::free(block.ctrlTable);
        std::free(block.otherCtrlTable);
        // Not allocated by this struct: whatever a test leaves here must come from malloc or
        // calloc. Null is fine.
        std::free(block.constraints);
        Common_FreePaperRules(&block);
    }
    // A copy would share the tables, and both destructors would free them.
    TestContext(const TestContext&) = delete;
    TestContext& operator=(const TestContext&) = delete;

    PDECTRLTBL& row(SInt32 i) { return block.ctrlTable[i]; }
    MyContextBlock* get() { return &block; }
};

inline std::string XmlEscape(const std::string& text) {
    std::string out;
    // Looks at the source characters only, so the ampersand of an inserted entity is not escaped a
    // second time.
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

// A bundle whose strings table holds the given entries. Released with it.
struct TestBundle {
    // Members are destroyed after the destructor's body, so dir still exists while the bundle is
    // released.
    TempDir dir;
    CFBundleRef bundle = nullptr;

    explicit TestBundle(const std::vector<std::pair<std::string, std::string>>& strings) {
        const std::string folder = writeBundleFolder(
            dir, "Test", "<key>CFBundleIdentifier</key><string>com.torvand.test.pane</string>\n");
        std::string table;
        for (const auto& [key, value] : strings) {
            table += "<key>" + XmlEscape(key) + "</key><string>" + XmlEscape(value) + "</string>\n";
        }
        writeFile(folder + "/Contents/Resources/English.lproj/Localizable.strings",
                  plistDocument("<dict>\n" + table + "</dict>"));
        bundle = createBundle(folder);
        // ASSERT macros return from the function and cannot be used in a constructor. After a
        // failure the object lives on with a null bundle, which the destructor allows for.
        EXPECT_NE(bundle, nullptr) << PXBundleGetLastError();
    }
    ~TestBundle() {
        if (bundle) CFRelease(bundle);
    }
};

// A window with a user pane, standing in for the dialog or the nib window.
struct TestWindow {
    WindowRef window = nullptr;
    ControlRef pane = nullptr;

    // A Rect runs top, left, bottom, right, so the default pane is 645 wide and 640 high.
    explicit TestWindow(Rect paneBounds = Rect{20, 10, 660, 655}) {
        const Rect frame = {0, 0, 700, 700};
        EXPECT_EQ(PXCreateWindow(&frame, CFSTR("test"), &window), 0);
        EXPECT_EQ(CreateUserPaneControl(window, &paneBounds, 0, &pane), 0);
    }
    ~TestWindow() {
        // Disposing of the window takes its controls along, so the pane and the controls made
        // below are not released one by one.
        if (window) DisposeWindow(window);
    }
    ControlRef popup(SInt32 id, Rect bounds, const std::vector<std::string>& items = {}) const {
        ControlRef control = nullptr;
        EXPECT_EQ(CreatePopupButtonControl(window, &bounds, nullptr, 0, false, 0, 0, 0, &control),
                  0);
        MenuRef menu = GetControlPopupMenuHandle(control);
        for (const std::string& item : items) {
            CFStringRef text = makeUTF8(item);
            AppendMenuItemTextWithCFString(menu, text, 0, 0, nullptr);
            CFRelease(text);
        }
        // Menu items count from 1, so the control's value is an item number: three items give the
        // range 1 to 3.
        SetControlMinimum(control, 1);
        SetControlMaximum(control, static_cast<SInt16>(items.size()));
        identify(control, id);
        return control;
    }
    ControlRef checkbox(SInt32 id, Rect bounds) const {
        ControlRef control = nullptr;
        EXPECT_EQ(CreateCheckBoxControl(window, &bounds, CFSTR("box"), 0, true, &control), 0);
        identify(control, id);
        return control;
    }
    ControlRef text(SInt32 id, Rect bounds, const std::string& initial = "nib text") const {
        ControlRef control = nullptr;
        CFStringRef str = makeUTF8(initial);
        EXPECT_EQ(CreateStaticTextControl(window, &bounds, str, nullptr, &control), 0);
        CFRelease(str);
        identify(control, id);
        return control;
    }
    static void identify(ControlRef control, SInt32 id) {
        // The signature comes from the pane's own configuration, so lookups by the pane's
        // signature and ID can find controls made here.
        const ControlID cid = {kPaneConfig.controlSignature, id};
        SetControlID(control, &cid);
    }
};

} // namespace test_support

#endif
