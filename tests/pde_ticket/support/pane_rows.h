// Small builders for the tests of the pane's rows: a context with a control
// table made by hand, key tables, keyword-info arrays, a bundle with a
// strings table, print sessions with their tickets, and real controls.
#ifndef TESTS_PANE_ROWS_H
#define TESTS_PANE_ROWS_H

#include <pde/context.h>
#include <pde/option_model.h>
#include <platform/ppd_library.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace panetest {

// Supplies the pane tests with sessions, windows with real controls, contexts and option rows,
// either made by hand or read from a fixture PPD. A TestSession comes first when a PPD is needed,
// because PpdPane, OpenedPPD and OptionIndexOf open the file through its printer-info ticket.
// GiveOptions fills a row by hand, while PpdPane uses the pane's own reading functions. The
// structs free what they hold in their destructors, and LeakCheckedTest then counts what is still
// alive. Str hands its caller a reference to release, so a forgotten one fails the test.
inline CFStringRef Str(const std::string& text) {
    return CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
}

// Null becomes a visible text, so a failed comparison can be read. Anything else must be a
// CFString, as the cast does not check.
inline std::string Text(CFTypeRef str) {
    if (str == nullptr) return "<null>";
    return PXStringGetUTF8(static_cast<CFStringRef>(str));
}

// Needs a buffer of 256 bytes and a text of at most 255, since the length has to fit in the first
// byte. "Fold" becomes 4, F, o, l, d, then zeros.
inline void SetPascal(unsigned char* out, const std::string& text) {
    std::memset(out, 0, 256);
    out[0] = static_cast<unsigned char>(text.size());
    std::memcpy(out + 1, text.data(), text.size());
}

// Rows are written in field order: {"Staple", 3, 314, 313, 1} is a popup with control 314 and
// label 313. Type 3 makes a popup in PpdPane, any other type a checkbox.
struct KeyRow {
    std::string keyword;
    SInt32 ctrlType;
    SInt32 ctrlID;
    SInt32 labelID;
    UInt32 rowAdvance;
};

// A key table with its end row.
inline std::vector<KEYTABLE_PPD> MakeKeyTable(const std::vector<KeyRow>& rows) {
    // One entry more than the rows, for the end row; an empty list still gives a valid table.
    std::vector<KEYTABLE_PPD> table(rows.size() + 1);
    for (size_t i = 0; i <= rows.size(); ++i) {
        KEYTABLE_PPD& k = table[i];
        std::memset(&k, 0, sizeof k);
        if (i == rows.size()) {
            // An index of -1 ends the table. Code that gets only the pointer from data() has no
            // length to go by.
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

// The keyword is what the ticket stores, the translation what the user reads.
struct Option {
    std::string keyword;
    std::string translation;
};

// Gives the three strings in the order main keyword, option keyword, translation. The array holds
// its own references, so the parts are released here and the caller releases the array.
inline CFArrayRef MakeInfo(const std::string& mainKeyword, const Option& option) {
    CFStringRef parts[3] = {Str(mainKeyword), Str(option.keyword), Str(option.translation)};
    CFArrayRef info = CFArrayCreate(kCFAllocatorDefault, reinterpret_cast<const void**>(parts), 3,
                                    &kCFTypeArrayCallBacks);
    for (CFStringRef part : parts)
        CFRelease(part);
    return info;
}

// Gives a row the options, with option indexes firstIndex, firstIndex + 1, ...
inline void GiveOptions(PDECTRLTBL* row, SInt16 mainIndex, const std::string& mainKeyword,
                        const std::vector<Option>& options, SInt16 firstIndex = 10) {
    row->mainIndex = mainIndex;
    // Replaces the pointer without releasing an earlier list; whoever fills a row twice must
    // release the first one.
    row->optionList = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    for (size_t k = 0; k < options.size(); ++k) {
        CFArrayRef info = MakeInfo(mainKeyword, options[k]);
        CFArrayAppendValue(row->optionList, info);
        CFRelease(info);
        // With firstIndex 10, five options get the indexes 10 to 14. Different ranges per row make
        // an index from the wrong row show up in a test.
        row->optionIndex[k] = static_cast<SInt16>(firstIndex + k);
    }
    row->optionCount = static_cast<SInt16>(options.size());
}

// A pane context whose control tables are made by hand. Frees what it owns.
struct TestContext {
    MyContextBlock block{};

    TestContext(SInt32 rows, SInt32 otherRows = 1) {
        block.ctrlCount = rows;
        // calloc leaves the rows with main index 0 and null pointers, which is the state of a row
        // not in use. At least one entry is asked for, because a request for none may return null.
        block.ctrlTable =
            static_cast<PDECTRLTBL*>(std::calloc(rows ? rows : 1, sizeof(PDECTRLTBL)));
        block.otherCtrlCount = otherRows;
        block.otherCtrlTable =
            static_cast<PDECTRLTBL*>(std::calloc(otherRows ? otherRows : 1, sizeof(PDECTRLTBL)));
    }
    ~TestContext() {
        // Lists and tables are released here, but not the controls, which belong to their window.
        for (SInt32 i = 0; i < block.ctrlCount; ++i) {
            if (block.ctrlTable[i].optionList) CFRelease(block.ctrlTable[i].optionList);
        }
        for (SInt32 i = 0; i < block.otherCtrlCount; ++i) {
            if (block.otherCtrlTable[i].optionList) CFRelease(block.otherCtrlTable[i].optionList);
        }
        std::free(block.ctrlTable);
        std::free(block.otherCtrlTable);
        // The list must come from malloc or be null, as it is given to free.
        std::free(block.constraints);
    }
    // A copy would share the tables and free them a second time.
    TestContext(const TestContext&) = delete;
    TestContext& operator=(const TestContext&) = delete;

    PDECTRLTBL& row(SInt32 i) { return block.ctrlTable[i]; }
    MyContextBlock* get() { return &block; }
};

// A scratch folder, removed with everything in it.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // mkdtemp writes the final name over the six X characters, so it needs a string that can
        // be changed.
        std::string pattern = (std::filesystem::temp_directory_path() / "pde-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temp dir";
        path = pattern;
    }
    ~TempDir() {
        // The overload with an error code does not throw when the removal fails, which matters in
        // a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string write(const std::filesystem::path& relative, const std::string& text) const {
        std::filesystem::path file = path / relative;
        // Creates the folders in between, so a path such as Test.plugin/Contents/Info.plist works
        // in an empty directory.
        std::filesystem::create_directories(file.parent_path());
        // The unnamed stream is closed at the end of the statement, so the file is complete when
        // its path is returned.
        std::ofstream(file) << text;
        return file.string();
    }
};

// A file that cannot be opened gives an empty string and no error.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Goes through the text once, so the ampersand of an added entity is not escaped again. Quotes
// stay as they are, which is fine in element text but would not do for an attribute.
inline std::string XmlEscape(const std::string& text) {
    std::string out;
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
    // The destructor's body releases the bundle first; only then does this member remove the files
    // beneath it.
    TempDir dir;
    CFBundleRef bundle = nullptr;

    explicit TestBundle(const std::vector<std::pair<std::string, std::string>>& strings) {
        const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                 "<plist version=\"1.0\">\n<dict>\n";
        const std::string tail = "</dict>\n</plist>\n";
        dir.write("Test.plugin/Contents/Info.plist",
                  head + "<key>CFBundleIdentifier</key><string>com.torvand.test.pane</string>\n" +
                      tail);
        std::string table = head;
        for (const auto& [key, value] : strings) {
            table += "<key>" + XmlEscape(key) + "</key><string>" + XmlEscape(value) + "</string>\n";
        }
        // The table is written before CFBundleCreate, so the bundle is complete on disk when it is
        // opened.
        dir.write("Test.plugin/Contents/Resources/English.lproj/Localizable.strings", table + tail);

        const std::string folder = (dir.path / "Test.plugin").string();
        CFURLRef url = CFURLCreateFromFileSystemRepresentation(
            kCFAllocatorDefault, reinterpret_cast<const UInt8*>(folder.c_str()),
            static_cast<CFIndex>(folder.size()), true);
        bundle = CFBundleCreate(kCFAllocatorDefault, url);
        CFRelease(url);
        EXPECT_NE(bundle, nullptr) << PXBundleGetLastError();
    }
    ~TestBundle() {
        if (bundle) CFRelease(bundle);
    }
};

// A print session with its three tickets; the printer-info ticket names ppdPath.
struct TestSession {
    PMPrintSession session = nullptr;
    PMTicketRef printerInfo = kPMNoTicket;
    PMTicketRef printSettings = kPMNoTicket;
    PMTicketRef pageFormat = kPMNoTicket;
    PMTicketRef paperInfo = kPMNoTicket;

    // Without printer info the member stays kPMNoTicket and the session has no such ticket, which
    // is how a missing printer is tested.
    explicit TestSession(const std::string& ppdPath, bool withPrinterInfo = true) {
        EXPECT_EQ(PMCreateSession(&session), 0);
        if (withPrinterInfo) {
            PXSessionCreateTicket(session, kPMPrinterInfoTicketType, &printerInfo);
            CFStringRef path = Str(ppdPath);
            PMTicketSetCFString(printerInfo, kPXPrinterInfoPPDPathKey, path);
            CFRelease(path);
            PXSessionSetTicket(session, kPDE_PMPrinterInfoRef, printerInfo);
        }
        PXSessionCreateTicket(session, kPMPrintSettingsTicketType, &printSettings);
        PXSessionSetTicket(session, kPDE_PMPrintSettingsRef, printSettings);
        PXSessionCreateTicket(session, kPMPageFormatTicketType, &pageFormat);
        PXSessionSetTicket(session, kPDE_PMPageFormatRef, pageFormat);
        PXSessionCreateTicket(session, kPMPaperInfoTicketType, &paperInfo);
        // The paper info goes inside the page format and not into the session, so code has to
        // reach it through that ticket.
        PMTicketSetTicket(pageFormat, paperInfo, 0);
    }
    ~TestSession() {
        if (session) PMRelease(session);
    }
    void setString(PMTicketRef ticket, CFStringRef key, const std::string& value) const {
        CFStringRef str = Str(value);
        PMTicketSetCFString(ticket, key, str);
        CFRelease(str);
    }
    // Stores a dictionary with just this one pair, and needs a session made with printer info. The
    // three references made here are released once the ticket has been given the dictionary.
    void installed(const std::string& keyword, const std::string& option) const {
        CFMutableDictionaryRef options =
            CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks);
        CFStringRef k = Str(keyword);
        CFStringRef v = Str(option);
        CFDictionarySetValue(options, k, v);
        PMTicketSetItem(printerInfo, kPXPrinterInfoInstalledOptionsKey, options);
        CFRelease(k);
        CFRelease(v);
        CFRelease(options);
    }
    CFMutableDictionaryRef ppdDict() const {
        CFMutableDictionaryRef dict = nullptr;
        EXPECT_EQ(PMTicketGetPPDDict(printSettings, 0, 0, &dict), 0);
        return dict;
    }
};

// A window with a user pane, standing in for the dialog or the nib window.
struct TestWindow {
    WindowRef window = nullptr;
    ControlRef pane = nullptr;

    // A Rect lists top, left, bottom, right, so the default pane starts 20 down and 10 across. The
    // controls' {0, 0, 20, 100} is 20 high and 100 wide.
    explicit TestWindow(Rect paneBounds = Rect{20, 10, 660, 655}) {
        const Rect frame = {0, 0, 700, 700};
        EXPECT_EQ(PXCreateWindow(&frame, CFSTR("test"), &window), 0);
        EXPECT_EQ(CreateUserPaneControl(window, &paneBounds, 0, &pane), 0);
    }
    ~TestWindow() {
        // Disposing of the window also disposes of the controls in it, so the control builders
        // hand out pointers that nobody releases. They are invalid once this struct is gone.
        if (window) DisposeWindow(window);
    }
    ControlRef popup(SInt32 id, Rect bounds, const std::vector<std::string>& items = {}) const {
        ControlRef control = nullptr;
        EXPECT_EQ(CreatePopupButtonControl(window, &bounds, nullptr, 0, false, 0, 0, 0, &control),
                  0);
        MenuRef menu = GetControlPopupMenuHandle(control);
        for (const std::string& item : items) {
            CFStringRef text = Str(item);
            AppendMenuItemTextWithCFString(menu, text, 0, 0, nullptr);
            CFRelease(text);
        }
        // The range runs from 1 to the number of items, so value k selects item k. With two items,
        // 1 and 2 are the valid values.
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
        CFStringRef str = Str(initial);
        EXPECT_EQ(CreateStaticTextControl(window, &bounds, str, nullptr, &control), 0);
        CFRelease(str);
        identify(control, id);
        return control;
    }
    // Uses the signature from the pane's configuration, so code that looks a control up by
    // signature and id finds these too.
    static void identify(ControlRef control, SInt32 id) {
        const ControlID cid = {kPaneConfig.controlSignature, id};
        SetControlID(control, &cid);
    }
};

// The fixture PPDs of the pane tests.
inline std::string FixturePPD(const std::string& name) {
    return std::string(R4400_FIXTURES_DIR) + "/pde/" + name;
}

// Rows filled from a real PPD as the pane's initialisation fills them, with
// real controls standing in for the embedded ones (a popup per type-3 row,
// holding one item per option, and a checkbox otherwise), and the PPD's
// constraints copied into the context.
struct PpdPane {
    TestWindow window;
    // keys is declared before ctx and both after window, so on destruction the context's rows go
    // first and the window with its controls last.
    std::vector<KEYTABLE_PPD> keys;
    TestContext ctx;

    // otherRows has to cover the highest row of the other table that the tested code touches, such
    // as kPDEPageSizeRow.
    PpdPane(const TestSession& session, const std::vector<KeyRow>& rows, SInt32 otherRows = 5)
        : keys(MakeKeyTable(rows)), ctx(static_cast<SInt32>(rows.size()), otherRows) {
        PPDContextViel* ppd = nullptr;
        PPDFileRecord file = {};
        const OSStatus opened = ppdOpenCompiledPPDFromTicket(session.printerInfo, &ppd, &file);
        EXPECT_EQ(opened, 0) << PXPPDGetLastError();
        // The failure is already reported. The rows stay zeroed and the constraints null, which
        // the destructors can handle.
        if (opened != 0) return;
        for (size_t i = 0; i < rows.size(); ++i) {
            PDECTRLTBL& row = ctx.row(static_cast<SInt32>(i));
            row.mainIndex = ppdGetMainIndex(ppd, keys[i].keyword);
            // A keyword that the PPD lacks leaves the row with main index 0, no list and no
            // control.
            if (row.mainIndex == 0) continue;
            row.optionList = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
            Common_GetUIListFromPPD(ppd, keys[i].keyword, &row.optionList, &row.optionCount,
                                    row.optionIndex);
            if (row.optionCount == 0) {
                // A keyword without options counts as dropped too. The empty list stays in the row
                // and is released by TestContext.
                row.mainIndex = 0;
                continue;
            }
            const Rect bounds = {0, 0, 20, 100};
            if (rows[i].ctrlType == kPDECtrlTypePopup) {
                // The items share one text, as only their number matters: it sets the popup's
                // maximum.
                std::vector<std::string> items(static_cast<size_t>(row.optionCount), "item");
                row.control = window.popup(rows[i].ctrlID, bounds, items);
                row.menu = GetControlPopupMenuHandle(row.control);
            } else {
                row.control = window.checkbox(rows[i].ctrlID, bounds);
            }
            // The label points at the control itself, so no separate text control is made.
            row.label = row.control;
        }
        // Has to come before the PPD is closed. The context owns the list from here on and frees
        // it.
        Common_GetUIConstraintsFromPPD(ppd, &ctx.block.constraints);
        ppdCloseCompiledPPDFromTicket(ppd, &file);
    }
    PDECTRLTBL& row(SInt32 i) { return ctx.row(i); }
};

// A PPD opened from the session's printer-info ticket for the test's own calls.
struct OpenedPPD {
    PPDContextViel* ppd = nullptr;
    PPDFileRecord file = {};
    explicit OpenedPPD(const TestSession& session) {
        EXPECT_EQ(ppdOpenCompiledPPDFromTicket(session.printerInfo, &ppd, &file), 0)
            << PXPPDGetLastError();
    }
    ~OpenedPPD() {
        // After a failed open the pointer is still null and there is nothing to close.
        if (ppd) ppdCloseCompiledPPDFromTicket(ppd, &file);
    }
    // A copy would close the same PPD twice.
    OpenedPPD(const OpenedPPD&) = delete;
    OpenedPPD& operator=(const OpenedPPD&) = delete;
};

// The PPD's option index of a keyword's option, or 0.
inline SInt16 OptionIndexOf(const TestSession& session, const std::string& keyword,
                            const std::string& option) {
    PPDContextViel* ppd = nullptr;
    PPDFileRecord file = {};
    // A PPD that does not open gives 0, just like an option that is not found; a test that needs a
    // real option must also check for 0.
    if (ppdOpenCompiledPPDFromTicket(session.printerInfo, &ppd, &file) != 0) return 0;
    Str255 main;
    SetPascal(main, keyword);
    const SInt16 mainIndex = ppdGetMainIndex(ppd, main);
    SInt16 found = 0;
    // Positions count from 0, while the result is the option index from the record, which is what
    // the rows store.
    for (SInt16 i = 0; i < ppdCountUIOptions(ppd, mainIndex); ++i) {
        PPDOptionRecord record = {};
        Str255 name = {};
        // The conditions run in order, since each uses the one before: the record gives the index
        // and the index gives the name. The name is a Pascal string, so its length is taken from
        // the first byte and not from an end mark.
        if (ppdGetIndUIOption(ppd, mainIndex, i, &record) &&
            ppdGetOptionString(ppd, record.optionIndex, name) &&
            std::string(reinterpret_cast<char*>(name + 1), name[0]) == option) {
            // The loop goes on after a match, so of two options with the same name the later one
            // counts.
            found = record.optionIndex;
        }
    }
    ppdCloseCompiledPPDFromTicket(ppd, &file);
    return found;
}

inline std::string Report() {
    char buffer[1024];
    PXLiveObjectReport(buffer, sizeof buffer);
    return buffer;
}

// Every test ends with nothing of the platform left alive.
class LeakCheckedTest : public ::testing::Test {
  protected:
    // Runs after the test body has returned, so sessions, windows and contexts declared there are
    // already destroyed. Members of a fixture would still be alive at this point and would be
    // counted.
    void TearDown() override {
        EXPECT_EQ(PXLiveObjectCountAll(), 0) << Report();
        EXPECT_EQ(PXLiveWindowCount(), 0);
        EXPECT_EQ(PXLiveControlCount(), 0);
    }
};

} // namespace panetest

#endif
