/*
 * Writes window descriptions as property lists into a temporary directory, builds windows from
 * them, and checks the controls, the error texts and the lookup inside a bundle. plist() and
 * nibWith() wrap the control snippets into a whole document, load() opens it and builds the
 * window, and find() looks controls up by signature and id. The last error text and the list of
 * missing controls are kept by the toolbox and not by the nib reference. That list is emptied by
 * reading it, so a test that counts its entries must read it once beforehand.
 */
#include "toolbox_test.h"

#include "temp_dir.h"

#include <sys/stat.h>

#include <fstream>

namespace {

// The same four characters as the window signature in nibWith(). The popup and the label give no
// signature of their own and are found under this one, so a control takes its window's signature
// by default.
const OSType kSig = PLATFORM_FOURCC('q', 'z', 'f', 'n');

// The body must be one complete value, here a dict, since it becomes the single child of the plist
// element.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">" +
           body + "</plist>\n";
}

// A window "Window" around the given control descriptions.
std::string nibWith(const std::string& controls) {
    return plist("<dict><key>windows</key><dict><key>Window</key><dict>"
                 "<key>bounds</key><array><integer>0</integer><integer>0</integer>"
                 "<integer>300</integer><integer>645</integer></array>"
                 "<key>title</key><string>Finishing</string>"
                 "<key>signature</key><string>qzfn</string>"
                 "<key>controls</key><array>" +
                 controls + "</array></dict></dict></dict>");
}

// Bounds are given as top, left, bottom, right. The description holds no minimum or maximum, only
// two items and the value 2.
const char* const kPopup =
    "<dict><key>kind</key><string>popup</string><key>id</key><integer>314</integer>"
    "<key>bounds</key><array><integer>20</integer><integer>175</integer>"
    "<integer>40</integer><integer>425</integer></array>"
    "<key>items</key><array><string>Off</string><string>Top Left</string></array>"
    "<key>value</key><integer>2</integer></dict>";
const char* const kLabel =
    "<dict><key>kind</key><string>statictext</string><key>id</key><integer>313</integer>"
    "<key>bounds</key><array><integer>22</integer><integer>20</integer>"
    "<integer>38</integer><integer>170</integer></array>"
    "<key>title</key><string>Staple:</string></dict>";
// The pane has no id, so it cannot be looked up itself; a test reaches it as the parent of its
// checkbox. The checkbox overrides the window's signature and starts checked but disabled.
const char* const kPane =
    "<dict><key>kind</key><string>userpane</string>"
    "<key>bounds</key><array><integer>50</integer><integer>0</integer>"
    "<integer>100</integer><integer>645</integer></array>"
    "<key>controls</key><array>"
    "<dict><key>kind</key><string>checkbox</string><key>id</key><integer>300</integer>"
    "<key>signature</key><string>qzst</string><key>title</key><string>Collate</string>"
    "<key>bounds</key><array><integer>60</integer><integer>175</integer>"
    "<integer>78</integer><integer>375</integer></array>"
    "<key>value</key><integer>1</integer><key>enabled</key><false/></dict>"
    "</array></dict>";

class NibTest : public ToolboxTest {
  protected:
    std::string write(const std::string& name, const std::string& content) {
        return dir_.write(name, content);
    }

    // Creates the window, or returns the status with the error text in why.
    OSStatus load(const std::string& path, const char* window, WindowRef* out, std::string* why) {
        *out = nullptr;
        IBNibRef nib = nullptr;
        OSStatus status = PXCreateNibReferenceFromFile(path.c_str(), &nib);
        if (status == noErr) {
            CFStringRef name = string(window);
            status = CreateWindowFromNib(nib, name, out);
            CFRelease(name);
        }
        *why = PXNibGetLastError();
        // This also runs after a failed open, when nib is still null. The error text has been
        // copied into why by then, so it does not depend on what disposal does.
        DisposeNibReference(nib);
        return status;
    }

    // The status is dropped, and a null result stands for a control that was not found. The call
    // is more than a query: a miss in a nib window is added to the list that
    // PXNibCopyMissingControls hands out.
    ControlRef find(WindowRef window, OSType signature, SInt32 id) {
        ControlID cid = {signature, id};
        ControlRef c = nullptr;
        GetControlByID(window, &cid, &c);
        return c;
    }

    test_support::TempDir dir_;
};

TEST_F(NibTest, BuildsTheWindowWithItsControls) {
    std::string path = write("good.nib", nibWith(std::string(kLabel) + kPopup + kPane));
    WindowRef window = nullptr;
    std::string why;
    ASSERT_EQ(load(path, "Window", &window, &why), noErr) << why;
    EXPECT_EQ(why, "");

    ControlRef popup = find(window, kSig, 314);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(PXGetControlKind(popup), kPXControlKindPopupButton);
    EXPECT_EQ(CountMenuItems(GetControlPopupMenuHandle(popup)), 2);
    // The range comes from the items: two of them give a minimum of 1 and a maximum of 2, which
    // makes the described value 2 the last choice.
    EXPECT_EQ(GetControlMinimum(popup), 1);
    EXPECT_EQ(GetControlMaximum(popup), 2);
    EXPECT_EQ(GetControlValue(popup), 2);
    Rect bounds;
    GetControlBounds(popup, &bounds);
    EXPECT_EQ(bounds.left, 175);
    // Bottom 40 less top 20; together with left 175 this shows that the four numbers were read in
    // the right order.
    EXPECT_EQ(bounds.bottom - bounds.top, 20);

    ControlRef label = find(window, kSig, 313);
    CFStringRef text = nullptr;
    CopyControlTitleAsCFString(label, &text);
    EXPECT_EQ(utf8(text), "Staple:");
    CFRelease(text);

    // Nested in the user pane, with its own signature, value and state.
    ControlRef box = find(window, PLATFORM_FOURCC('q', 'z', 's', 't'), 300);
    ASSERT_NE(box, nullptr);
    ControlRef parent = nullptr;
    GetSuperControl(box, &parent);
    EXPECT_EQ(PXGetControlKind(parent), kPXControlKindUserPane);
    EXPECT_EQ(GetControlValue(box), 1);
    EXPECT_FALSE(IsControlEnabled(box));
    // The label, the popup, the user pane and the checkbox nested in it.
    EXPECT_EQ(PXLiveControlCount(), 4);
    DisposeWindow(window);
}

// A control asked of a nib window and not there is kept for the host to
// tell; one asked of any other window is the caller's affair.
TEST_F(NibTest, ControlsAskedOfANibWindowAndMissingAreKept) {
    std::string path = write("short.nib", nibWith(kPopup));
    WindowRef window = nullptr;
    std::string why;
    ASSERT_EQ(load(path, "Window", &window, &why), noErr) << why;
    // Empties the list of misses kept from earlier, so that the count below covers this test
    // alone. The array belongs to the caller and is released at once.
    CFRelease(PXNibCopyMissingControls());
    // Asked for twice but listed once: the array below holds two entries, this control and the one
    // with signature 0x01020304.
    EXPECT_EQ(find(window, kSig, 313), nullptr);
    EXPECT_EQ(find(window, kSig, 313), nullptr);
    EXPECT_NE(find(window, kSig, 314), nullptr);
    EXPECT_EQ(find(window, 0x01020304, 7), nullptr);
    WindowRef plain = nullptr;
    const Rect bounds{0, 0, 10, 10};
    ASSERT_EQ(PXCreateWindow(&bounds, nullptr, &plain), noErr);
    // A miss as well, but in a window that came from no nib, so it must not add a third entry.
    EXPECT_EQ(find(plain, kSig, 1), nullptr);

    CFArrayRef missing = PXNibCopyMissingControls();
    ASSERT_NE(missing, nullptr);
    ASSERT_EQ(CFArrayGetCount(missing), 2);
    // Each entry names the file, the window, the signature and the id, in the order in which the
    // controls were asked for. Signature bytes that cannot be printed are written as hex escapes.
    const std::string window1 = path + ": window \"Window\": no control ";
    EXPECT_EQ(utf8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(missing, 0))),
              window1 + "qzfn:313");
    EXPECT_EQ(utf8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(missing, 1))),
              window1 + "\\x01\\x02\\x03\\x04:7");
    CFRelease(missing);
    // Reading the list cleared it. A second read still returns an array, only an empty one, which
    // has to be released too.
    missing = PXNibCopyMissingControls();
    EXPECT_EQ(CFArrayGetCount(missing), 0) << "told once";
    CFRelease(missing);
    DisposeWindow(plain);
    DisposeWindow(window);
}

TEST_F(NibTest, EveryFaultFailsTheCallAndNamesTheFile) {
    // The window field is the name asked for, not the one in the file, and reason is only a part
    // of the error text to look for.
    struct Case {
        const char* what;
        std::string content;
        const char* window;
        OSStatus status;
        const char* reason;
    };
    // The case asking for "Dialog" has a sound file and fails on the lookup, hence its different
    // status; in the other cases the file's content is at fault.
    const Case cases[] = {
        {"not xml", "<plist><dict><key>windows</key>", "Window",
         kIBCarbonRuntimeObjectNotOfRequestedType, "not a well-formed property list"},
        {"no windows", plist("<dict><key>panes</key><dict/></dict>"), "Window",
         kIBCarbonRuntimeObjectNotOfRequestedType, "\"windows\""},
        {"no such window", nibWith(kPopup), "Dialog", kIBCarbonRuntimeCantFindObject,
         "no window \"Dialog\""},
        {"unknown kind",
         nibWith(std::string(kPopup) +
                 "<dict><key>kind</key><string>slider</string><key>bounds</key><array>"
                 "<integer>0</integer><integer>0</integer><integer>1</integer><integer>1</integer>"
                 "</array></dict>"),
         "Window", kIBCarbonRuntimeObjectNotOfRequestedType, "unknown kind \"slider\""},
        {"id as text",
         nibWith(
             std::string(kPopup) +
             "<dict><key>kind</key><string>checkbox</string><key>id</key><string>300</string>"
             "<key>bounds</key><array><integer>0</integer><integer>0</integer><integer>1</integer>"
             "<integer>1</integer></array></dict>"),
         "Window", kIBCarbonRuntimeObjectNotOfRequestedType, "\"id\" is not an integer"},
        {"short bounds",
         nibWith(std::string(kPopup) +
                 "<dict><key>kind</key><string>checkbox</string><key>bounds</key><array>"
                 "<integer>0</integer><integer>0</integer></array></dict>"),
         "Window", kIBCarbonRuntimeObjectNotOfRequestedType, "\"bounds\""},
        {"misspelt field",
         nibWith(
             std::string(kPopup) +
             "<dict><key>kind</key><string>checkbox</string><key>titel</key><string>x</string>"
             "<key>bounds</key><array><integer>0</integer><integer>0</integer><integer>1</integer>"
             "<integer>1</integer></array></dict>"),
         "Window", kIBCarbonRuntimeObjectNotOfRequestedType, "unknown field \"titel\""},
    };
    // Each case writes its own file, numbered by its place in the table from bad_0.nib to
    // bad_6.nib, so a text left over from an earlier case cannot pass the check for the path.
    for (const auto& c : cases) {
        // A good control ahead of the fault: what was built goes again.
        std::string path =
            write(std::string("bad_") + std::to_string(&c - cases) + ".nib", c.content);
        WindowRef window = nullptr;
        std::string why;
        EXPECT_EQ(load(path, c.window, &window, &why), c.status) << c.what;
        EXPECT_EQ(window, nullptr) << c.what;
        EXPECT_NE(why.find(path), std::string::npos) << c.what << ": " << why;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        // In the cases that put the popup ahead of a faulty control, a count other than 0 would
        // mean that a half-built window was left alive.
        EXPECT_EQ(PXLiveControlCount(), 0) << c.what;
    }
}

TEST_F(NibTest, AMissingFileIsReportedByName) {
    // The path is only named and nothing is written to it, so opening it must fail.
    std::string path = dir_.file("absent.nib");
    IBNibRef nib = nullptr;
    EXPECT_EQ(PXCreateNibReferenceFromFile(path.c_str(), &nib), kIBCarbonRuntimeCantFindNibFile);
    EXPECT_EQ(nib, nullptr);
    EXPECT_NE(std::string(PXNibGetLastError()).find(path), std::string::npos);
}

TEST_F(NibTest, FindsTheNibInTheBundleResources) {
    std::string root = dir_.file("Pane.plugin");
    std::string lproj = root + "/Contents/Resources/English.lproj";
    // mkdir makes one level at a time, so each parent has to come before its children in this
    // list.
    for (std::string dir : {root, root + "/Contents", root + "/Contents/Resources", lproj})
        mkdir(dir.c_str(), 0755);
    // The stream is a temporary and is closed at the end of the statement, so the file is complete
    // on disk before the bundle is opened.
    std::ofstream(root + "/Contents/Info.plist")
        << plist("<dict><key>CFBundleIdentifier</key><string>com.example.nibtest</string></dict>");
    std::ofstream(lproj + "/PanePDE.nib") << nibWith(kPopup);

    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, (const UInt8*)root.c_str(),
                                                           (CFIndex)root.size(), true);
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    ASSERT_NE(bundle, nullptr) << PXBundleGetLastError();

    IBNibRef nib = nullptr;
    // The caller gives neither directory nor extension: "PanePDE" is found as PanePDE.nib in
    // English.lproj below the bundle's Resources.
    ASSERT_EQ(CreateNibReferenceWithCFBundle(bundle, CFSTR("PanePDE"), &nib), noErr)
        << PXNibGetLastError();
    WindowRef window = nullptr;
    EXPECT_EQ(CreateWindowFromNib(nib, CFSTR("Window"), &window), noErr);
    EXPECT_NE(find(window, kSig, 314), nullptr);
    DisposeWindow(window);
    DisposeNibReference(nib);

    EXPECT_EQ(CreateNibReferenceWithCFBundle(bundle, CFSTR("OtherPDE"), &nib),
              kIBCarbonRuntimeCantFindNibFile);
    // The text must name the localized path that was tried, so that a reader learns where the nib
    // was expected and not merely that it was missing.
    EXPECT_NE(std::string(PXNibGetLastError()).find("English.lproj/OtherPDE.nib"),
              std::string::npos)
        << PXNibGetLastError();
    CFRelease(bundle);
}

} // namespace
