// The dialog's language: the platform's preferred languages, which the pane
// bundles choose their localization from at every lookup.
#include <pane_harness/dialog_language.h>
#include <pane_harness/print_dialog.h>

#include <platform/cf_holder.h>
#include <platform/core_objects.h>

namespace pane_harness {

void usePreferredLanguage(const std::string& language) {
    px::CFHolder<CFMutableArrayRef> languages(
        CFArrayCreateMutable(kCFAllocatorDefault, 1, &kCFTypeArrayCallBacks));
    if (!languages) throw HarnessError(Outcome::PaneFailed, "no memory for the language");
    // No language at all leaves every bundle to its development region.
    if (!language.empty()) {
        px::CFHolder<CFStringRef> name(CFStringCreateWithCString(
            kCFAllocatorDefault, language.c_str(), kCFStringEncodingUTF8));
        if (name) CFArrayAppendValue(languages.get(), name.get());
    }
    if (!PXSetPreferredLanguages(languages.get()))
        throw HarnessError(Outcome::BadInput, "--lang " + language + ": not a language name");
}

} // namespace pane_harness
