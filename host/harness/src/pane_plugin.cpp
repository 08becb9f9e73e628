// Loading a pane plug-in through the plug-in mechanism and calling its
// entry points.
#include "pane_plugin.h"

#include "cf_text.h"

#include <algorithm>
#include <filesystem>

namespace pane_harness {
namespace {

// Immortal UUIDs, so that the dialog's own identifiers never show up in a
// leak count.
CFUUIDRef constantUUID(const char* text) {
    CFStringRef string =
        CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingASCII);
    CFUUIDRef made = CFUUIDCreateFromString(kCFAllocatorDefault, string);
    CFRelease(string);
    // Just the sixteen bytes are needed from the parsed UUID, so it can be released before the
    // constant one is asked for. The constant one must not be released by callers, which lets the
    // functions below keep it in a static.
    CFUUIDBytes b = CFUUIDGetUUIDBytes(made);
    CFRelease(made);
    return CFUUIDGetConstantUUIDWithBytes(
        kCFAllocatorDefault, b.byte0, b.byte1, b.byte2, b.byte3, b.byte4, b.byte5, b.byte6, b.byte7,
        b.byte8, b.byte9, b.byte10, b.byte11, b.byte12, b.byte13, b.byte14, b.byte15);
}

// Made on the first call and shared from then on; isPane() matches declared types against it, and
// load() finds the factory and makes the instance with it.
CFUUIDRef pdeType() {
    static CFUUIDRef type = constantUUID(kPDE_PlugInTypeIDStr);
    return type;
}

CFUUIDRef pdeInterface() {
    static CFUUIDRef iid = constantUUID(kPDE_InterfaceIDStr);
    return iid;
}

CFUUIDRef reasonsInterface() {
    static CFUUIDRef iid = constantUUID(kPDE_ReasonsInterfaceIDStr);
    return iid;
}

// A missing key and a value of another type both read as "", so callers cannot tell them from a
// text that is really empty.
std::string textOf(CFDictionaryRef dict, CFStringRef key) {
    CFTypeRef value = CFDictionaryGetValue(dict, key);
    return value != nullptr && CFGetTypeID(value) == CFStringGetTypeID()
               ? toString(static_cast<CFStringRef>(value))
               : std::string();
}

// CFNumberGetValue reports failure when the conversion loses something, so 2.5 or a number beyond
// 32 bits gives no value rather than a rounded or cut one.
std::optional<int> numberOf(CFDictionaryRef dict, CFStringRef key) {
    CFTypeRef value = CFDictionaryGetValue(dict, key);
    SInt32 number = 0;
    if (value == nullptr || CFGetTypeID(value) != CFNumberGetTypeID() ||
        !CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &number))
        return std::nullopt;
    return number;
}

// Every key may be absent. A missing position becomes -1, which means every option, and a missing
// line becomes 0, while rule stays unset so that a rule numbered 0 remains distinct from none.
PaneReason readReason(CFDictionaryRef dict) {
    PaneReason reason;
    reason.keyword = textOf(dict, kPDEReasonKeywordKey);
    reason.position = numberOf(dict, kPDEReasonPositionKey).value_or(-1);
    reason.option = textOf(dict, kPDEReasonOptionKey);
    reason.source = textOf(dict, kPDEReasonSourceKey);
    reason.rule = numberOf(dict, kPDEReasonRuleKey);
    reason.ruleText = textOf(dict, kPDEReasonRuleTextKey);
    reason.file = textOf(dict, kPDEReasonFileKey);
    reason.line = numberOf(dict, kPDEReasonLineKey).value_or(0);
    reason.constrainingKeyword = textOf(dict, kPDEReasonConstrainingKeywordKey);
    reason.constrainingOption = textOf(dict, kPDEReasonConstrainingOptionKey);
    reason.ruleOption = textOf(dict, kPDEReasonRuleOptionKey);
    reason.defaultOption = textOf(dict, kPDEReasonDefaultOptionKey);
    reason.assumed = textOf(dict, kPDEReasonAssumedKey);
    return reason;
}

std::string bundleName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The function name that the bundle's Info.plist gives the factory; ""
// when it gives none.
std::string factoryName(CFBundleRef bundle, CFUUIDRef factory) {
    CFTypeRef declared = CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFPlugInFactories"));
    if (declared == nullptr || CFGetTypeID(declared) != CFDictionaryGetTypeID()) return {};
    auto dict = static_cast<CFDictionaryRef>(declared);
    const CFIndex count = CFDictionaryGetCount(dict);
    // The two arrays are filled in step: values[i] is the function name declared for the factory
    // UUID in keys[i].
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    for (size_t i = 0; i < keys.size(); ++i) {
        if (CFGetTypeID(keys[i]) != CFStringGetTypeID() ||
            CFGetTypeID(values[i]) != CFStringGetTypeID())
            continue;
        // The key is parsed and compared as a UUID, not as text, so a difference in letter case
        // does not hide the factory.
        px::CFHolder<CFUUIDRef> id(
            CFUUIDCreateFromString(kCFAllocatorDefault, static_cast<CFStringRef>(keys[i])));
        if (id && CFEqual(id.get(), factory)) return toString(static_cast<CFStringRef>(values[i]));
    }
    return {};
}

// The functions a pane exports besides its factory: the entry points,
// which the dialog reaches through the interface's table, and the one the
// panes share. Each takes arguments of its own, so one named as the
// factory would be handed an allocator and a type where it expects a pane
// context or a ticket.
constexpr const char* kNotFactories[] = {
    "Prologue", "Initialize", "Sync",      "GetSummaryText",
    "Open",     "Close",      "Terminate", "_MyGetOtherPDEDialogSetting"};

// The text brings its own ": ", so callers append it straight to a message, and nothing is added
// when there is no error to tell.
std::string lastBundleError() {
    const char* why = PXBundleGetLastError();
    return why != nullptr && *why != '\0' ? std::string(": ") + why : std::string();
}

} // namespace

// terminate() must come first: it calls through the table of interface_, which release() gives up.
PanePlugIn::~PanePlugIn() {
    terminate();
    release();
}

// plugIn_ stays set even when the answer is false, so that newProblems() can still ask for the
// bundle's problems; release() drops it later.
bool PanePlugIn::isPane(std::string& error, std::string& notPane) {
    info_.bundlePath = bundlePath_;
    px::CFHolder<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bundlePath_.c_str()),
        static_cast<CFIndex>(bundlePath_.size()), true));
    plugIn_ = url ? CFPlugInCreate(kCFAllocatorDefault, url.get()) : nullptr;
    if (plugIn_ == nullptr) {
        error = "bundle " + bundleName(bundlePath_) + " does not load" + lastBundleError();
        return false;
    }
    const std::string skipped = "bundle " + bundleName(bundlePath_) + " is not a print dialog " +
                                "extension, so it is skipped: its Info.plist ";
    CFTypeRef types = CFBundleGetValueForInfoDictionaryKey(plugIn_, CFSTR("CFPlugInTypes"));
    if (types == nullptr) {
        notPane = skipped + "has no CFPlugInTypes";
        return false;
    }
    // One that is no dictionary is a damaged entry, which the bundle reports.
    if (CFGetTypeID(types) != CFDictionaryGetTypeID()) return false;
    auto dict = static_cast<CFDictionaryRef>(types);
    CFIndex count = CFDictionaryGetCount(dict);
    std::vector<const void*> keys(static_cast<size_t>(count));
    // The plug-in types are the keys of this dictionary, with their factories as values, so the
    // values are not fetched.
    CFDictionaryGetKeysAndValues(dict, keys.data(), nullptr);
    std::string declared;
    // The declared types are gathered on the way for the message, joined as "A, B"; the list is
    // used only if no key matches. Keys that are not strings are neither compared nor listed.
    for (const void* key : keys) {
        if (CFGetTypeID(key) != CFStringGetTypeID()) continue;
        const std::string text = toString(static_cast<CFStringRef>(key));
        declared += (declared.empty() ? "" : ", ") + text;
        px::CFHolder<CFUUIDRef> type(
            CFUUIDCreateFromString(kCFAllocatorDefault, static_cast<CFStringRef>(key)));
        if (type && CFEqual(type.get(), pdeType())) return true;
    }
    notPane = skipped + (declared.empty() ? "declares no plug-in type"
                                          : "declares the plug-in type " + declared + ", not " +
                                                kPDE_PlugInTypeIDStr);
    return false;
}

// Needs an isPane() that returned true, since it works on plugIn_. A failure part way undoes
// nothing here: what was obtained so far stays in the members, and release() lets go of whichever
// are set.
bool PanePlugIn::load(std::string& error) {
    const std::string name = bundleName(bundlePath_);
    px::CFHolder<CFArrayRef> factories(
        CFPlugInFindFactoriesForPlugInTypeInPlugIn(pdeType(), plugIn_));
    if (!factories || CFArrayGetCount(factories.get()) == 0) {
        error = "bundle " + name + " names no factory for the dialog-extension type";
        return false;
    }
    // Only the first factory is used, even if the bundle names several. It belongs to the array,
    // so the array's holder has to live until the instance is made.
    auto factory = static_cast<CFUUIDRef>(CFArrayGetValueAtIndex(factories.get(), 0));
    // This has to stand before CFPlugInInstanceCreate, which runs the factory.
    if (!factoryCanBeCalled(factory, error)) return false;
    instance_ = CFPlugInInstanceCreate(kCFAllocatorDefault, factory, pdeType());
    if (instance_ == nullptr) {
        error = "bundle " + name + ": its factory made no plug-in instance" + lastBundleError();
        return false;
    }
    // The instance is a COM-style object: a pointer to a pointer to its function table, hence the
    // double indirection in each call. QueryInterface hands out a reference of its own, so
    // release() gives back the interface and the instance separately.
    auto unknown = static_cast<IUnknownVTbl**>(instance_);
    LPVOID found = nullptr;
    HRESULT result =
        (*unknown)->QueryInterface(instance_, CFUUIDGetUUIDBytes(pdeInterface()), &found);
    if (result != S_OK || found == nullptr) {
        error = "bundle " + name + " does not offer the print dialog extension interface";
        return false;
    }
    interface_ = static_cast<PlugInIntf*>(found);
    // The table pointer is tested first because the second test reads through it.
    if (interface_->vtable == nullptr || table()->Prologue == nullptr) {
        error = "bundle " + name + " hands out an interface without a function table";
        return false;
    }
    // The reasons are the pane's to give: a pane without them still works.
    LPVOID reasons = nullptr;
    if ((*unknown)->QueryInterface(instance_, CFUUIDGetUUIDBytes(reasonsInterface()), &reasons) ==
            S_OK &&
        reasons != nullptr) {
        reasons_ = static_cast<PDEReasonsIntf*>(reasons);
        // An interface lacking either function is treated as not offered at all. keywordsOf() and
        // reasons() therefore test just reasons_ for null and then call through the table
        // directly.
        if (reasons_->vtable == nullptr || reasons_->vtable->CopyReasons == nullptr ||
            reasons_->vtable->CopyControlKeywords == nullptr) {
            auto header = reinterpret_cast<PMPlugInHeaderInterface*>(reasons_);
            if (reasons_->vtable != nullptr) reasons_->vtable->plugInHeader.Release(&header);
            // Cleared so that release() does not give the same reference back a second time.
            reasons_ = nullptr;
        }
    }

    OSType creator = 0;
    CFStringRef kind = nullptr;
    CFStringRef title = nullptr;
    UInt32 width = 0;
    UInt32 height = 0;
    // Prologue fills context_, the handle passed to the pane's later entry points, along with the
    // size that initialize() uses for the user pane.
    OSStatus status = table()->Prologue(&context_, &creator, &kind, &title, &width, &height);
    if (status != noErr) {
        error = "bundle " + name + ": Prologue failed: " + describeStatus(status);
        return false;
    }
    // Set only after success: terminate() looks at this flag, so a pane whose Prologue failed
    // never gets a Terminate call.
    prologueDone_ = true;
    // The title and the kind stay the pane's; only their text is kept here.
    info_.bundleId = toString(kind);
    info_.title = title != nullptr ? toString(title) : name;
    // A pane that gives no kind is named after its bundle's file name instead.
    info_.name = shortPaneName(info_.bundleId.empty() ? name : info_.bundleId);
    width_ = width;
    height_ = height;
    return true;
}

// The factory is looked at before it is called: the platform finds only
// functions of the bundle's own code, and of those the dialog refuses the
// ones it knows to be something else. A function's arguments cannot be
// seen from outside; a function that is no entry point is trusted to be
// the factory the bundle says it is.
bool PanePlugIn::factoryCanBeCalled(CFUUIDRef factory, std::string& error) const {
    // Compares function addresses, not names. If Info.plist names "Open", or another exported name
    // for the same code, the address equals that of the pane's Open and the factory is refused
    // before it runs.
    const std::string bundle = "bundle " + bundleName(bundlePath_);
    const std::string name = factoryName(plugIn_, factory);
    // A factory without a name is refused by the plug-in mechanism itself.
    if (name.empty()) return true;
    px::CFHolder<CFStringRef> named(makeString(name));
    void* function = CFBundleGetFunctionPointerForName(plugIn_, named.get());
    if (function == nullptr) {
        error = bundle + ": the factory " + name + " that its Info.plist names cannot be called" +
                lastBundleError();
        return false;
    }
    for (const char* other : kNotFactories) {
        px::CFHolder<CFStringRef> otherName(makeString(other));
        // An entry point the bundle does not export gives null here, which cannot equal function,
        // already known to be non-null.
        if (CFBundleGetFunctionPointerForName(plugIn_, otherName.get()) != function) continue;
        error = bundle + ": its Info.plist names " + name +
                " as the factory: that is the pane's function " + other + ", not a factory";
        return false;
    }
    return true;
}

OSStatus PanePlugIn::initialize(WindowRef window, PMPrintSession session) {
    // A Rect runs top, left, bottom, right, so the height comes before the width: a pane 500 wide
    // and 300 high gets {0, 0, 300, 500}.
    Rect bounds{0, 0, static_cast<SInt16>(height_), static_cast<SInt16>(width_)};
    OSStatus status = CreateUserPaneControl(window, &bounds, 0, &userPane_);
    if (status == noErr) {
        // Whatever was missing before is another pane's, already told.
        px::CFHolder<CFArrayRef> earlier(PXNibCopyMissingControls());
        PMPDEFlags flags = 0;
        // The pane gets this object as its PMPDERef, so the object must stay at its address while
        // the pane may use that reference; the class cannot be copied.
        status = table()->Initialize(context_, &flags, reinterpret_cast<PMPDERef>(this), userPane_,
                                     session);
        // A control the nib lacks costs the pane the row that shows it.
        px::CFHolder<CFArrayRef> missing(PXNibCopyMissingControls());
        // The names are gathered even when Initialize fails, and wait in missingControls_ until
        // newProblems() hands them on.
        for (CFIndex i = 0; missing && i < CFArrayGetCount(missing.get()); ++i)
            missingControls_.push_back(
                toString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(missing.get(), i))) +
                ", so the pane leaves out the row that shows it");
    }
    // Holds the failure of CreateUserPaneControl if that came first, in which case Initialize was
    // not called; otherwise it is the pane's own status.
    info_.initStatus = status;
    info_.initialized = status == noErr;
    return status;
}

OSStatus PanePlugIn::sync(PMPrintSession session, SyncDirection direction) {
    // The entry point's flag asks the pane to reinitialise from the ticket.
    const Boolean reinitializePane = direction == SyncDirection::TicketToPane;
    return table()->Sync(context_, session, reinitializePane);
}

// Like the other calls that pass context_, this needs a successful load() and no terminate()
// since, which sets the context to null.
OSStatus PanePlugIn::open() {
    return table()->Open(context_);
}

OSStatus PanePlugIn::close() {
    return table()->Close(context_);
}

OSStatus PanePlugIn::summary(PaneSummary& out) {
    CFArrayRef titles = nullptr;
    CFArrayRef values = nullptr;
    OSStatus status = table()->GetSummaryText(context_, &titles, &values);
    // The holders take both arrays before the status is looked at, so that they are released on
    // the early return too.
    px::CFHolder<CFArrayRef> ownTitles(titles);
    px::CFHolder<CFArrayRef> ownValues(values);
    // A pane that reports success but leaves an array null yields noErr with nothing appended to
    // out.
    if (status != noErr || titles == nullptr || values == nullptr) return status;
    // Titles and values are paired by index up to the shorter array: three titles with two values
    // give two pairs.
    CFIndex count = std::min(CFArrayGetCount(titles), CFArrayGetCount(values));
    for (CFIndex i = 0; i < count; ++i) {
        auto title = static_cast<CFStringRef>(CFArrayGetValueAtIndex(titles, i));
        auto value = static_cast<CFStringRef>(CFArrayGetValueAtIndex(values, i));
        out.items.push_back({toString(title), toString(value)});
    }
    return status;
}

// Joins two sources: the bundle's running list of problems, of which a count remembers how many
// were told, and missingControls_, which is emptied once told.
std::vector<std::string> PanePlugIn::newProblems() {
    std::vector<std::string> found;
    const std::string bundle = "bundle " + bundleName(bundlePath_) + ": ";
    px::CFHolder<CFArrayRef> problems(plugIn_ != nullptr ? PXBundleCopyProblems(plugIn_) : nullptr);
    const CFIndex count = problems ? CFArrayGetCount(problems.get()) : 0;
    // With 2 problems told and 5 now in the list, this adds those at 2, 3 and 4, and the count
    // then becomes 5. It relies on the list keeping its order and growing only at the end.
    for (CFIndex i = static_cast<CFIndex>(bundleProblemsTold_); i < count; ++i)
        found.push_back(
            bundle + toString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(problems.get(), i))));
    bundleProblemsTold_ = static_cast<size_t>(std::max<CFIndex>(count, 0));
    for (std::string& missing : missingControls_)
        found.push_back(bundle + missing);
    missingControls_.clear();
    return found;
}

void PanePlugIn::terminate() {
    // Makes the call harmless before Prologue has succeeded and on a repeat, as when the
    // destructor runs after an explicit terminate().
    if (!prologueDone_ || terminated_) return;
    table()->Terminate(context_, noErr);
    terminated_ = true;
    // With the context gone, keywordsOf() answers false and reasons() gives an empty list, instead
    // of calling into a pane that has ended.
    context_ = nullptr;
}

bool PanePlugIn::keywordsOf(ControlRef control, std::string& keyword,
                            std::vector<std::string>& options) const {
    if (reasons_ == nullptr || context_ == nullptr) return false;
    CFStringRef name = nullptr;
    CFArrayRef list = nullptr;
    OSStatus status = reasons_->vtable->CopyControlKeywords(context_, control, &name, &list);
    px::CFHolder<CFStringRef> ownName(name);
    px::CFHolder<CFArrayRef> ownList(list);
    if (status != noErr || name == nullptr || list == nullptr) return false;
    // The output arguments are written only from here on, so a false return leaves the caller's
    // values as they were.
    keyword = toString(name);
    options.clear();
    for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
        CFTypeRef option = CFArrayGetValueAtIndex(list, i);
        // An entry that is not a string still takes a place, as "", so that the options after it
        // keep their index in the pane's list.
        options.push_back(option != nullptr && CFGetTypeID(option) == CFStringGetTypeID()
                              ? toString(static_cast<CFStringRef>(option))
                              : std::string());
    }
    return true;
}

// out is emptied first, so after a failure it holds no reasons from an earlier call. A pane
// without the reasons interface counts as success with none.
OSStatus PanePlugIn::reasons(std::vector<PaneReason>& out) const {
    out.clear();
    if (reasons_ == nullptr || context_ == nullptr) return noErr;
    CFArrayRef list = nullptr;
    OSStatus status = reasons_->vtable->CopyReasons(context_, nullptr, &list);
    px::CFHolder<CFArrayRef> owned(list);
    if (status != noErr || list == nullptr) return status;
    for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
        // Entries that are not dictionaries are left out, so out can be shorter than the pane's
        // list.
        CFTypeRef reason = CFArrayGetValueAtIndex(list, i);
        if (reason != nullptr && CFGetTypeID(reason) == CFDictionaryGetTypeID())
            out.push_back(readReason(static_cast<CFDictionaryRef>(reason)));
    }
    return noErr;
}

// The order matters: the interfaces and the instance are released by code inside the bundle, so
// the plug-in itself goes last. Each member is set to null once released, which makes a second
// call do nothing.
void PanePlugIn::release() {
    if (reasons_ != nullptr) {
        // Release takes the address of a header pointer and can clear only this local copy, so the
        // member is set to null separately.
        auto header = reinterpret_cast<PMPlugInHeaderInterface*>(reasons_);
        if (reasons_->vtable != nullptr) reasons_->vtable->plugInHeader.Release(&header);
        reasons_ = nullptr;
    }
    if (interface_ != nullptr) {
        // The interface object counts its own references: its header's
        // Release frees it and clears the pointer.
        auto header = reinterpret_cast<PMPlugInHeaderInterface*>(interface_);
        if (header->vtable != nullptr) header->vtable->Release(&header);
        interface_ = nullptr;
    }
    if (instance_ != nullptr) {
        auto unknown = static_cast<IUnknownVTbl**>(instance_);
        (*unknown)->Release(instance_);
        instance_ = nullptr;
    }
    // Also reached for a bundle that isPane() turned down, where this is the only member to let go
    // of.
    if (plugIn_ != nullptr) {
        CFRelease(plugIn_);
        plugIn_ = nullptr;
    }
}

} // namespace pane_harness
