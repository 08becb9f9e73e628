// Print settings staged beside their file and committed, through the
// platform's staged files; and the same settings as text, for a copy that
// goes elsewhere than a file.
#include <pane_harness/print_dialog.h>
#include <pane_harness/staged_settings.h>

#include "cf_text.h"

#include <cstdlib>
#include <memory>

namespace pane_harness {
namespace {

// The platform's reason, which names the file, else the status in words.
std::string failure(CFStringRef error, const std::string& target, OSStatus status) {
    px::CFHolder<CFStringRef> owned(error);
    std::string reason = error != nullptr ? toString(error) : describeStatus(status);
    if (reason.find(target) == std::string::npos) reason = target + ": " + reason;
    return "settings " + reason;
}

} // namespace

StagedSettings::StagedSettings(PMTicketRef printSettings, std::string target)
    : target_(std::move(target)) {
    CFStringRef error = nullptr;
    OSStatus status = PXStagedFileCreate(target_.c_str(), &staged_, &error);
    if (status == noErr) status = PXTicketWriteToStagedFile(printSettings, staged_, &error);
    if (status != noErr) {
        PXStagedFileDispose(staged_);
        staged_ = nullptr;
        throw HarnessError(Outcome::BadInput, failure(error, target_, status));
    }
}

StagedSettings::~StagedSettings() {
    PXStagedFileDispose(staged_);
}

void StagedSettings::commit() {
    CFStringRef error = nullptr;
    OSStatus status = staged_ != nullptr ? PXStagedFileCommit(staged_, &error) : OSStatus{EINVAL};
    PXStagedFileDispose(staged_);
    staged_ = nullptr;
    if (status != noErr) throw HarnessError(Outcome::BadInput, failure(error, target_, status));
}

std::string settingsText(PMTicketRef printSettings) {
    CFDictionaryRef items = nullptr;
    CFMutableDictionaryRef ppd = nullptr;
    OSStatus status = PXTicketCopyItems(printSettings, &items);
    px::CFHolder<CFDictionaryRef> ownItems(items);
    if (status == noErr) status = PMTicketGetPPDDict(printSettings, 0, 0, &ppd);
    if (status != noErr || items == nullptr || ppd == nullptr)
        throw HarnessError(Outcome::BadInput, "settings: " + describeStatus(status));
    // Laid out as a saved file is: the items, and the PPD choices under a
    // key of their own that no item may take.
    if (CFDictionaryContainsKey(items, kPXPPDDictKey))
        throw HarnessError(Outcome::BadInput, "settings: the ticket has an item named " +
                                                  toString(kPXPPDDictKey) +
                                                  ", which is reserved for the PPD choices");
    px::CFHolder<CFMutableDictionaryRef> settings(
        CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, items));
    if (!settings) throw HarnessError(Outcome::BadInput, "settings: out of memory");
    CFDictionarySetValue(settings.get(), kPXPPDDictKey, ppd);
    CFStringRef error = nullptr;
    std::unique_ptr<char, decltype(&std::free)> xml(PXPropertyListCopyXML(settings.get(), &error),
                                                    &std::free);
    px::CFHolder<CFStringRef> ownError(error);
    if (!xml) throw HarnessError(Outcome::BadInput, "settings: " + toString(error));
    return xml.get();
}

} // namespace pane_harness
