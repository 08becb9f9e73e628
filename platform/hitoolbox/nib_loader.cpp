// Nibs: windows described in an XML property list (bundles/NIB_FORMAT.md).
// A nib reference holds the parsed list; each window is built from it on
// request, and a window that cannot be built entirely is not built at all.
#include "toolbox_objects.h"

#include <platform/cf_holder.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

using px::toolbox::registry;

// A parsed nib file. The struct owns one reference, root; windows points into it and stays valid
// just as long, so it is never released on its own. PXCreateNibReferenceFromFile registers the
// record and DisposeNibReference unregisters and deletes it.
struct OpaqueIBNibRef {
    std::string path;
    CFPropertyListRef root = nullptr;  // retained
    CFDictionaryRef windows = nullptr; // inside root

    // root is still null when an exception ends the record before the list was handed to it, and
    // CFRelease must not be given null.
    ~OpaqueIBNibRef() {
        if (root) CFRelease(root);
    }
};

namespace {

// Why the last nib call failed. The calls that load a nib or build a window clear it first and
// fail() fills it; their catch blocks write nothing here, so memFullErr comes without a text.
thread_local std::string t_lastError;
// The controls asked of nib windows and not found, since the host last asked.
thread_local std::vector<std::string> t_missingControls;

// "qzfn:305"; a signature byte that is no printable character is written
// in hexadecimal.
std::string controlName(const ControlID& id) {
    std::string name;
    // Highest byte first, which is the order a four-character code is read in: 0x717A666E gives
    // "qzfn".
    for (int shift = 24; shift >= 0; shift -= 8) {
        // Unsigned, because the two halves of the byte index digits below: 0xE9 becomes digits[14]
        // and digits[9], written "\xe9", where a negative char would index before the table.
        const unsigned char c = static_cast<unsigned char>(id.signature >> shift);
        if (c >= 0x20 && c < 0x7f) {
            name += static_cast<char>(c);
        } else {
            static const char digits[] = "0123456789abcdef";
            name += "\\x";
            name += digits[c >> 4];
            name += digits[c & 0xf];
        }
    }
    return name + ":" + std::to_string(id.id);
}

// Hands the status back so that a caller can record the reason and return in one statement.
// Copying the text can throw; the callers are function-try-blocks that turn this into memFullErr.
OSStatus fail(OSStatus status, const std::string& why) {
    t_lastError = why;
    return status;
}

// The null test comes first because CFGetTypeID needs an object. A missing entry therefore counts
// as the wrong type, and readers of optional fields must test for absence before they ask.
bool isType(CFTypeRef value, CFTypeID type) {
    return value && CFGetTypeID(value) == type;
}

// Copies the characters, so the result outlives the string it came from. A null string, or one
// without UTF-8 text, gives an empty result.
std::string text(CFStringRef s) {
    const char* utf8 = s ? PXStringGetUTF8(s) : nullptr;
    return utf8 ? utf8 : "";
}

using CFPtr = px::CFHolder<CFTypeRef>;

// A window being built: disposed of unless it is handed out whole.
struct WindowDisposer {
    // unique_ptr calls this for a non-null window only. Disposing of the window also takes the
    // controls already placed in it, so a description that fails halfway needs no other cleanup.
    void operator()(WindowRef window) const { DisposeWindow(window); }
};
using OwnedWindow = std::unique_ptr<OpaqueWindowPtr, WindowDisposer>;

} // namespace

// A pane asks its nib window for each control it places; one that is not
// there costs the pane a row, which is otherwise never said.
void px::toolbox::noteMissingControl(WindowRef window, const ControlID& id) {
    // Only CreateWindowFromNib sets nibSource, and only after the whole window is built, so
    // windows made by hand and windows still being read are not noted. The window must not be
    // null.
    if (window->nibSource.empty()) return;
    try {
        // The finished text serves as the key for duplicates: a pane that asks ten times for the
        // same control of the same window leaves one entry.
        std::string missing = window->nibSource + ": no control " + controlName(id);
        if (std::find(t_missingControls.begin(), t_missingControls.end(), missing) ==
            t_missingControls.end())
            t_missingControls.push_back(std::move(missing));
    } catch (...) {
        // Out of memory: the lookup still fails as it should.
    }
}

namespace {

// Reads one window description, building as it goes; the first fault stops
// the reading and is kept with where it was found.
class WindowReader {
  public:
    // where_ starts every message, and each nested level adds its own part, as in: Main.nib:
    // window "Prefs": control 2: control 0: "id" is out of range.
    WindowReader(const std::string& path, const std::string& windowName)
        : where_(path + ": window \"" + windowName + "\"") {}

    // Meaningful once read() has returned null. The reference points into the reader, so it must
    // be copied before the reader ends, as fail() does.
    const std::string& error() const { return error_; }

    // Checks the window's own fields before creating anything, then creates the window and fills
    // it through readControls. The caller owns the window returned; null means that nothing is
    // left behind and error() tells why.
    WindowRef read(CFDictionaryRef description) {
        static constexpr std::string_view fields[] = {"bounds", "title", "signature", "controls"};
        if (!knownFields(description, fields, where_)) return nullptr;
        Rect bounds;
        if (!readRect(description, "bounds", where_, true, &bounds)) return nullptr;
        CFStringRef title = nullptr;
        if (!readString(description, "title", where_, &title)) return nullptr;
        // Read before the controls, since signature_ is what they fall back on. A window without
        // the field leaves it 0.
        if (!readSignature(description, "signature", where_, 0, &signature_)) return nullptr;
        WindowRef created = nullptr;
        if (PXCreateWindow(&bounds, title, &created) != noErr) {
            error_ = where_ + ": cannot create the window";
            return nullptr;
        }
        // From here every early return, and every exception, disposes of the window; release()
        // below gives it up only once all controls are in.
        OwnedWindow window(created);
        if (!readControls(description, window.get(), window->root, where_)) return nullptr;
        return window.release();
    }

  private:
    // The result is false in every case, so a reader can write "return problem(...)". Callers stop
    // at the first false, which keeps the first fault from being overwritten.
    bool problem(const std::string& at, const std::string& what) {
        error_ = at + ": " + what;
        return false;
    }

    // Nothing here is released: the key is a constant string and the value still belongs to the
    // dictionary. Null means that the field is absent.
    CFTypeRef field(CFDictionaryRef dict, const char* name) {
        CFStringRef key = __CFStringMakeConstantString(name);
        return CFDictionaryGetValue(dict, key);
    }

    // Refuses a field that is not in the list, so a misspelled "visable" stops the load instead of
    // silently leaving the default. N is taken from the array, so a new field only has to be added
    // to the caller's list.
    template <size_t N>
    bool knownFields(CFDictionaryRef dict, const std::string_view (&names)[N],
                     const std::string& at) {
        CFIndex count = CFDictionaryGetCount(dict);
        std::vector<const void*> keys(static_cast<size_t>(count));
        CFDictionaryGetKeysAndValues(dict, keys.data(), nullptr);
        for (const void* key : keys) {
            // A key that is not a string is treated as an empty name, which no list contains, so
            // it is refused too.
            const char* utf8 = isType(key, CFStringGetTypeID())
                                   ? PXStringGetUTF8(static_cast<CFStringRef>(key))
                                   : nullptr;
            const std::string_view name = utf8 ? utf8 : "";
            if (std::find(std::begin(names), std::end(names), name) == std::end(names))
                return problem(at, "unknown field \"" + std::string(name) + "\"");
        }
        return true;
    }

    // An absent field is a success that sets present to false and leaves out untouched, so callers
    // must give out its default beforehand. Both limits belong to the allowed range.
    bool readInteger(CFDictionaryRef dict, const char* name, const std::string& at, long lo,
                     long hi, bool* present, long* out) {
        *present = false;
        CFTypeRef value = field(dict, name);
        if (!value) return true;
        SInt64 number = 0;
        if (!isType(value, CFNumberGetTypeID()) ||
            !CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &number))
            return problem(at, std::string("\"") + name + "\" is not an integer");
        // Compared while still 64 bits wide; narrowing first could wrap a huge number into the
        // range.
        if (number < lo || number > hi)
            return problem(at, std::string("\"") + name + "\" is out of range");
        *present = true;
        *out = static_cast<long>(number);
        return true;
    }

    // A field that is present must be a real Boolean: the numbers 0 and 1 are refused. An absent
    // one gives the fallback.
    bool readBool(CFDictionaryRef dict, const char* name, const std::string& at, bool fallback,
                  bool* out) {
        *out = fallback;
        CFTypeRef value = field(dict, name);
        if (!value) return true;
        if (!isType(value, CFBooleanGetTypeID()))
            return problem(at, std::string("\"") + name + "\" is not a Boolean");
        *out = CFBooleanGetValue(static_cast<CFBooleanRef>(value)) != 0;
        return true;
    }

    // The string handed out is borrowed from the property list and must not be released. Null with
    // a true result means that the field is absent, which callers that require it must check
    // themselves.
    bool readString(CFDictionaryRef dict, const char* name, const std::string& at,
                    CFStringRef* out) {
        *out = nullptr;
        CFTypeRef value = field(dict, name);
        if (!value) return true;
        if (!isType(value, CFStringGetTypeID()))
            return problem(at, std::string("\"") + name + "\" is not a string");
        *out = static_cast<CFStringRef>(value);
        return true;
    }

    bool readSignature(CFDictionaryRef dict, const char* name, const std::string& at,
                       OSType fallback, OSType* out) {
        *out = fallback;
        CFStringRef value = nullptr;
        if (!readString(dict, name, at, &value)) return false;
        if (!value) return true;
        std::string code = text(value);
        if (code.size() != 4)
            return problem(at, std::string("\"") + name + "\" is not four ASCII characters");
        *out = PLATFORM_FOURCC(code[0], code[1], code[2], code[3]);
        return true;
    }

    bool readRect(CFDictionaryRef dict, const char* name, const std::string& at, bool required,
                  Rect* out) {
        *out = Rect{0, 0, 0, 0};
        CFTypeRef value = field(dict, name);
        if (!value) return required ? problem(at, std::string("no \"") + name + "\"") : true;
        // One text for every fault of form: not an array, not four entries, or an entry that is no
        // number or does not fit 16 bits.
        std::string bad = std::string("\"") + name + "\" is not [top, left, bottom, right]";
        if (!isType(value, CFArrayGetTypeID()) ||
            CFArrayGetCount(static_cast<CFArrayRef>(value)) != 4)
            return problem(at, bad);
        SInt16 sides[4];
        for (CFIndex i = 0; i < 4; ++i) {
            CFTypeRef side = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(value), i);
            SInt64 number = 0;
            // The range is checked before the cast to SInt16, which would otherwise turn 32768
            // into -32768.
            if (!isType(side, CFNumberGetTypeID()) ||
                !CFNumberGetValue(static_cast<CFNumberRef>(side), kCFNumberSInt64Type, &number) ||
                number < -32768 || number > 32767)
                return problem(at, bad);
            sides[i] = static_cast<SInt16>(number);
        }
        // Equal sides pass, so an empty rectangle is allowed: [10, 20, 10, 80] is accepted, while
        // [30, 20, 10, 80] fails because bottom 10 is less than top 30.
        if (sides[2] < sides[0] || sides[3] < sides[1])
            return problem(at, std::string("\"") + name + "\" is upside down");
        *out = Rect{sides[0], sides[1], sides[2], sides[3]};
        return true;
    }

    // Works in turns with readControl, which calls back here for the controls inside a user pane.
    // Controls are created in list order. On failure those already made stay in the window, whose
    // owner in read() disposes of them.
    bool readControls(CFDictionaryRef dict, WindowRef window, ControlRef container,
                      const std::string& at) {
        CFTypeRef list = field(dict, "controls");
        if (!list) return true;
        if (!isType(list, CFArrayGetTypeID())) return problem(at, "\"controls\" is not an array");
        for (CFIndex i = 0; i < CFArrayGetCount(static_cast<CFArrayRef>(list)); ++i) {
            // Controls are counted from 0 in messages, unlike popup items, which readItems counts
            // from 1.
            std::string here = at + ": control " + std::to_string(i);
            CFTypeRef entry = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list), i);
            if (!isType(entry, CFDictionaryGetTypeID())) return problem(here, "not a dictionary");
            if (!readControl(static_cast<CFDictionaryRef>(entry), window, container, here))
                return false;
        }
        return true;
    }

    // The match is exact, case included. For an unknown name the kind returned is only a filler,
    // so the caller must look at known first.
    static PXControlKind kindNamed(const std::string& name, bool* known) {
        *known = true;
        if (name == "userpane") return kPXControlKindUserPane;
        if (name == "popup") return kPXControlKindPopupButton;
        if (name == "checkbox") return kPXControlKindCheckBox;
        if (name == "statictext") return kPXControlKindStaticText;
        if (name == "pushbutton") return kPXControlKindPushButton;
        *known = false;
        return kPXControlKindRoot;
    }

    // Reads the fields that shape the control before creating it, so most faults cost no control.
    // The steps that need a live control follow: items, then range, then nested controls.
    bool readControl(CFDictionaryRef dict, WindowRef window, ControlRef container,
                     const std::string& at) {
        // The fields of all kinds together; those that suit one kind only, such as "items", are
        // refused for the others further down.
        static constexpr std::string_view fields[] = {
            "kind",    "signature", "id",      "bounds",  "title",    "value",   "minimum",
            "maximum", "items",     "enabled", "visible", "controls", "default", "features"};
        if (!knownFields(dict, fields, at)) return false;

        CFStringRef kindName = nullptr;
        if (!readString(dict, "kind", at, &kindName)) return false;
        if (!kindName) return problem(at, "no \"kind\"");
        bool known = false;
        PXControlKind kind = kindNamed(text(kindName), &known);
        if (!known) return problem(at, "unknown kind \"" + text(kindName) + "\"");

        ControlID id = {0, 0};
        long number = 0;
        bool present = false;
        if (!readSignature(dict, "signature", at, signature_, &id.signature)) return false;
        // present is not looked at: number starts at 0 and an absent "id" leaves it so, which
        // makes 0 the default.
        if (!readInteger(dict, "id", at, INT32_MIN, INT32_MAX, &present, &number)) return false;
        id.id = static_cast<SInt32>(number);
        Rect bounds;
        if (!readRect(dict, "bounds", at, true, &bounds)) return false;
        CFStringRef title = nullptr;
        if (!readString(dict, "title", at, &title)) return false;
        bool enabled = true, visible = true, isDefault = false;
        if (!readBool(dict, "enabled", at, true, &enabled)) return false;
        if (!readBool(dict, "visible", at, true, &visible)) return false;
        if (!readBool(dict, "default", at, false, &isDefault)) return false;
        if (isDefault && kind != kPXControlKindPushButton)
            return problem(at, "only a push button can be the default button");
        // The mere presence of the field counts, so even an empty "items" array is refused on
        // another kind. The same holds for "controls" below.
        if (field(dict, "items") && kind != kPXControlKindPopupButton)
            return problem(at, "only a popup has \"items\"");
        if (field(dict, "controls") && kind != kPXControlKindUserPane)
            return problem(at, "only a user pane holds \"controls\"");
        long features = 0;
        if (!readInteger(dict, "features", at, 0, UINT32_MAX, &present, &features)) return false;

        ControlRef control = nullptr;
        // The status of the create calls is not looked at; a control that is still null afterwards
        // is what reports a failure.
        switch (kind) {
        case kPXControlKindUserPane:
            CreateUserPaneControl(window, &bounds, static_cast<UInt32>(features), &control);
            break;
        case kPXControlKindPopupButton:
            // Created without range or value; readItems and readRange set them once the control
            // exists.
            CreatePopupButtonControl(window, &bounds, title, 0, false, 0, 0, 0, &control);
            break;
        case kPXControlKindCheckBox:
            CreateCheckBoxControl(window, &bounds, title, 0, true, &control);
            break;
        case kPXControlKindStaticText:
            CreateStaticTextControl(window, &bounds, title, nullptr, &control);
            break;
        case kPXControlKindPushButton:
            CreatePushButtonControl(window, &bounds, title, &control);
            break;
        default:
            break;
        }
        if (!control) return problem(at, "cannot create the control");
        // From here on the control belongs to the window, which goes on failure.
        if (container != window->root) EmbedControl(control, container);
        SetControlID(control, &id);
        if (!enabled) DisableControl(control);
        SetControlVisibility(control, visible, false);
        if (isDefault) SetWindowDefaultButton(window, control);
        // Items come before the range, because readItems selects item 1. A "value" of 3 in the
        // description then replaces that choice; the other way round it would be lost.
        if (kind == kPXControlKindPopupButton && !readItems(dict, control, at)) return false;
        if (!readRange(dict, control, at)) return false;
        return readControls(dict, window, control, at);
    }

    // Appends to the menu that the popup already owns. Without "items" the popup stays empty and
    // its range is left alone.
    bool readItems(CFDictionaryRef dict, ControlRef popup, const std::string& at) {
        CFTypeRef list = field(dict, "items");
        if (list && !isType(list, CFArrayGetTypeID()))
            return problem(at, "\"items\" is not an array");
        MenuRef menu = GetControlPopupMenuHandle(popup);
        CFIndex count = list ? CFArrayGetCount(static_cast<CFArrayRef>(list)) : 0;
        for (CFIndex i = 0; i < count; ++i) {
            CFTypeRef item = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(list), i);
            if (!isType(item, CFStringGetTypeID()))
                return problem(at, "item " + std::to_string(i + 1) + " is not a string");
            if (AppendMenuItemTextWithCFString(menu, static_cast<CFStringRef>(item), 0, 0,
                                               nullptr) != noErr)
                return problem(at, "too many items");
        }
        // A filled popup chooses among its items; an empty one chooses nothing.
        if (count > 0) {
            // The maximum goes first so that the minimum never passes it: with three items the
            // range goes from 0..0 to 0..3, then to 1..3, and the value to 1.
            SetControlMaximum(popup, static_cast<SInt16>(count));
            SetControlMinimum(popup, 1);
            SetControlValue(popup, 1);
        }
        return true;
    }

    bool readRange(CFDictionaryRef dict, ControlRef control, const std::string& at) {
        long minimum = 0, maximum = 0, value = 0;
        bool hasMinimum = false, hasMaximum = false, hasValue = false;
        // All three are read before any is applied, so a bad "value" does not leave the control
        // with only its limits changed.
        if (!readInteger(dict, "minimum", at, INT16_MIN, INT16_MAX, &hasMinimum, &minimum) ||
            !readInteger(dict, "maximum", at, INT16_MIN, INT16_MAX, &hasMaximum, &maximum) ||
            !readInteger(dict, "value", at, INT16_MIN, INT16_MAX, &hasValue, &value))
            return false;
        // Compared only when the description gives both; a single limit is set against whatever
        // the control already has.
        if (hasMinimum && hasMaximum && minimum > maximum)
            return problem(at, "\"minimum\" is above \"maximum\"");
        // Limits before value, since a value is kept within them. For 5, 10 and 7 the range
        // becomes 0..10, then 5..10, and 7 fits; offered to a range of 0..0 it would have no room.
        // Absent fields keep what creation or readItems set.
        if (hasMaximum) SetControlMaximum(control, static_cast<SInt16>(maximum));
        if (hasMinimum) SetControlMinimum(control, static_cast<SInt16>(minimum));
        if (hasValue) SetControlValue(control, static_cast<SInt16>(value));
        return true;
    }

    std::string where_;
    std::string error_;
    // The window's signature, the default for its controls at every depth. A control's own
    // signature goes into its ControlID only and is not passed on to the controls inside it.
    OSType signature_ = 0;
};

} // namespace

extern "C" {

// The pointer belongs to this thread's string: it must not be freed, and the next nib call that
// clears or sets the text makes it stale, so copy it to keep it.
const char* PXNibGetLastError(void) {
    return t_lastError.c_str();
}

// The caller releases the array, which is empty rather than null when nothing was missing.
CFArrayRef PXNibCopyMissingControls(void) try {
    CFMutableArrayRef missing =
        CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    if (!missing) return nullptr;
    for (const std::string& control : t_missingControls) {
        // The array retains what it is given, so the holder can drop its own reference at the end
        // of each turn.
        CFPtr text(
            CFStringCreateWithCString(kCFAllocatorDefault, control.c_str(), kCFStringEncodingUTF8));
        if (!text) {
            CFRelease(missing);
            return nullptr;
        }
        CFArrayAppendValue(missing, text.get());
    }
    // Cleared only once the whole array is built, so a call that returned null has lost no notes.
    t_missingControls.clear();
    return missing;
} catch (...) {
    return nullptr;
}

OSStatus PXCreateNibReferenceFromFile(const char* path, IBNibRef* outNibRef) try {
    t_lastError.clear();
    if (!outNibRef) return fail(paramErr, "no place for the nib reference");
    *outNibRef = nullptr;
    if (!path) return fail(paramErr, "no nib file named");
    struct stat info;
    // stat follows symbolic links, so a link to a regular file passes; a directory is refused like
    // a missing file.
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return fail(kIBCarbonRuntimeCantFindNibFile, std::string(path) + ": no such nib file");
    CFStringRef why = nullptr;
    CFPtr root(PXPropertyListCreateFromFile(path, &why));
    // Takes over the reference in why, so it is released on every way out; why itself can still be
    // read while this holder lives.
    CFPtr reason(why);
    if (!root)
        return fail(kIBCarbonRuntimeObjectNotOfRequestedType,
                    std::string(path) +
                        ": not a well-formed property list: " + (why ? text(why) : "unreadable"));
    CFTypeRef windows =
        isType(root.get(), CFDictionaryGetTypeID())
            ? CFDictionaryGetValue(static_cast<CFDictionaryRef>(root.get()), CFSTR("windows"))
            : nullptr;
    // Catches three cases at once: a root that is no dictionary, a missing "windows" entry, and
    // one of another type.
    if (!isType(windows, CFDictionaryGetTypeID()))
        return fail(kIBCarbonRuntimeObjectNotOfRequestedType,
                    std::string(path) + ": not a nib: no \"windows\" dictionary at the root");
    auto nib = std::make_unique<OpaqueIBNibRef>();
    nib->path = path;
    nib->windows = static_cast<CFDictionaryRef>(windows);
    // The holder's reference moves into the record without being released, so windows, which
    // points into the same list, stays valid.
    nib->root = root.release();
    // Inserted while the unique_ptr still owns the record: if the insertion throws, the record and
    // its list are freed and the caller's reference stays null.
    registry().nibs.insert(nib.get());
    *outNibRef = nib.release();
    return noErr;
} catch (...) {
    return memFullErr;
}

OSStatus CreateNibReferenceWithCFBundle(CFBundleRef bundle, CFStringRef nibName,
                                        IBNibRef* outNibRef) try {
    t_lastError.clear();
    if (!outNibRef) return fail(paramErr, "no place for the nib reference");
    *outNibRef = nullptr;
    if (!bundle || !nibName) return fail(paramErr, "no bundle or no nib name");
    CFPtr url(CFBundleCopyResourceURL(bundle, nibName, CFSTR("nib"), nullptr));
    // The path put together here serves the message only and is not tried as a file. Where a part
    // cannot be learned, "bundle" or "English" stands in.
    if (!url) {
        std::string where = "bundle";
        CFPtr bundleURL(CFBundleCopyBundleURL(bundle));
        UInt8 buf[4096];
        if (bundleURL && CFURLGetFileSystemRepresentation(static_cast<CFURLRef>(bundleURL.get()),
                                                          true, buf, sizeof buf))
            where = reinterpret_cast<const char*>(buf);
        CFPtr localization(PXBundleCopyLocalization(bundle));
        const std::string folder =
            localization ? text(static_cast<CFStringRef>(localization.get())) : "English";
        return fail(kIBCarbonRuntimeCantFindNibFile, where + "/Contents/Resources/" + folder +
                                                         ".lproj/" + text(nibName) +
                                                         ".nib: no such nib file");
    }
    UInt8 path[4096];
    if (!CFURLGetFileSystemRepresentation(static_cast<CFURLRef>(url.get()), true, path,
                                          sizeof path))
        return fail(kIBCarbonRuntimeCantFindNibFile, text(nibName) + ".nib: path too long");
    // The file version makes its own checks and sets its own error text, so its status is passed
    // on unchanged.
    return PXCreateNibReferenceFromFile(reinterpret_cast<const char*>(path), outNibRef);
} catch (...) {
    return memFullErr;
}

void DisposeNibReference(IBNibRef nibRef) {
    // erase is both the check and the removal: a null, unknown or already disposed reference is
    // ignored without being dereferenced. Windows built from the nib keep a copy of its path, not
    // a pointer to it.
    if (!nibRef || registry().nibs.erase(nibRef) == 0) return;
    delete nibRef;
}

// Each call builds a new window from the description, so the same name can be asked for
// repeatedly. The nib must be live; the window returned does not depend on it afterwards.
OSStatus CreateWindowFromNib(IBNibRef nibRef, CFStringRef name, WindowRef* window) try {
    t_lastError.clear();
    if (!window) return fail(paramErr, "no place for the window");
    *window = nullptr;
    if (!nibRef || registry().nibs.count(nibRef) == 0)
        return fail(paramErr, "no such nib reference");
    if (!name) return fail(paramErr, nibRef->path + ": no window name");
    CFTypeRef description = CFDictionaryGetValue(nibRef->windows, name);
    if (!description)
        return fail(kIBCarbonRuntimeCantFindObject,
                    nibRef->path + ": no window \"" + text(name) + "\"");
    if (!isType(description, CFDictionaryGetTypeID()))
        return fail(kIBCarbonRuntimeObjectNotOfRequestedType,
                    nibRef->path + ": window \"" + text(name) + "\": not a dictionary");
    WindowReader reader(nibRef->path, text(name));
    WindowRef built = reader.read(static_cast<CFDictionaryRef>(description));
    // Every fault the reader finds gives this one status; the text tells them apart.
    if (!built) return fail(kIBCarbonRuntimeObjectNotOfRequestedType, reader.error());
    // read() has given up its owner, so until the window reaches the caller it must be disposed of
    // by hand if building the string throws. The rethrow ends in the catch below as memFullErr.
    try {
        built->nibSource = nibRef->path + ": window \"" + text(name) + "\"";
    } catch (...) {
        DisposeWindow(built);
        throw;
    }
    *window = built;
    return noErr;
} catch (...) {
    return memFullErr;
}

} // extern "C"
