// Saved print settings: a ticket's items and its PPD dictionary in one XML
// property list. A file is checked from end to end before the ticket takes
// anything from it, so a damaged file changes nothing.
#include "printcore/ticket_table.h"

#include "corefoundation/error_text.h"
#include "corefoundation/staged_file.h"

#include <platform/cf_holder.h>

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using px::print::findTicket;
using px::print::Ticket;

namespace {

// Converts between a ticket and a flat settings dictionary stored as a property list, with the PPD
// choices nested under kPXPPDDictKey. Both write calls build that dictionary in settingsToSave,
// and the read call takes it apart again. Saving and reading run the same checkSettings, which
// returns an empty string for good settings and otherwise the text of the error. Nothing is
// written to the ticket's dictionaries until the whole file has passed that check.
bool hasType(CFTypeRef cf, CFTypeID type) {
    return cf && CFGetTypeID(cf) == type;
}

bool isScalar(CFTypeRef cf) {
    return hasType(cf, CFStringGetTypeID()) || hasType(cf, CFNumberGetTypeID()) ||
           hasType(cf, CFBooleanGetTypeID());
}

// Arrays may hold scalars only, one level deep: an empty array passes, an array within an array
// does not.
bool isSettingValue(CFTypeRef cf) {
    if (isScalar(cf)) return true;
    if (!hasType(cf, CFArrayGetTypeID())) return false;
    auto array = static_cast<CFArrayRef>(cf);
    for (CFIndex i = 0; i < CFArrayGetCount(array); ++i)
        if (!isScalar(CFArrayGetValueAtIndex(array, i))) return false;
    return true;
}

// Gives a phrase that fits after "is" or "are" in the error messages; null gives "missing".
const char* describeType(CFTypeRef cf) {
    if (!cf) return "missing";
    CFTypeID type = CFGetTypeID(cf);
    if (type == CFStringGetTypeID()) return "a string";
    if (type == CFNumberGetTypeID()) return "a number";
    if (type == CFBooleanGetTypeID()) return "a Boolean";
    if (type == CFArrayGetTypeID())
        return isSettingValue(cf)
                   ? "an array"
                   : "an array holding other values than strings, numbers or Booleans";
    if (type == CFDictionaryGetTypeID()) return "a dictionary";
    return "of an unsupported type";
}

std::string keyText(CFTypeRef key) {
    if (hasType(key, CFStringGetTypeID())) return PXStringGetUTF8(static_cast<CFStringRef>(key));
    return "(a key that is not a string)";
}

// Empty when every entry is a string keyed by a string, else the reason.
std::string checkPPDDict(CFTypeRef cf) {
    if (!hasType(cf, CFDictionaryGetTypeID()))
        return std::string("the PPD choices are ") + describeType(cf) + ", not a dictionary";
    auto dict = static_cast<CFDictionaryRef>(cf);
    CFIndex count = CFDictionaryGetCount(dict);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    // Fills two parallel arrays, keys[i] belonging to values[i]. The references are borrowed and
    // hold while dict is alive and unchanged. An empty dictionary gives empty arrays and passes.
    CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!hasType(keys[i], CFStringGetTypeID()) || !hasType(values[i], CFStringGetTypeID()))
            return "the PPD choice " + keyText(keys[i]) + " is " + describeType(values[i]) +
                   ", not a string";
    }
    return {};
}

// Empty when the settings can be saved and read back, else the reason.
std::string checkSettings(CFDictionaryRef settings, CFStringRef ppdKey) {
    CFIndex count = CFDictionaryGetCount(settings);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(settings, keys.data(), values.data());
    for (size_t i = 0; i < keys.size(); ++i) {
        // Has to come first: the comparison with ppdKey and the messages below rely on a string
        // key.
        if (!hasType(keys[i], CFStringGetTypeID())) return "a key is not a string";
        // The only entry that may be a dictionary; under any other key isSettingValue refuses one.
        if (CFEqual(keys[i], ppdKey)) {
            std::string reason = checkPPDDict(values[i]);
            if (!reason.empty()) return reason;
            continue;
        }
        if (!isSettingValue(values[i]))
            return "the value of " + keyText(keys[i]) + " is " + describeType(values[i]) +
                   "; print settings hold strings, numbers, Booleans or arrays of those";
    }
    return {};
}

using OwnedSettings = px::CFHolder<CFMutableDictionaryRef>;

// What a saved file holds: the ticket's items and, under kPXPPDDictKey, its
// PPD dictionary. Null with status and *errorString (naming path) when the
// ticket holds something that reading the file back would refuse.
OwnedSettings settingsToSave(Ticket& ticket, const std::string& path, CFStringRef* errorString,
                             OSStatus& status) {
    CFStringRef ppdKey = kPXPPDDictKey;
    // Without this check the item would be overwritten by the PPD dictionary below and lost from
    // the file without notice.
    if (CFDictionaryContainsKey(ticket.items, ppdKey)) {
        px::setErrorString(errorString, path + ": the ticket has an item named " + keyText(ppdKey) +
                                            ", which is reserved for the PPD choices");
        status = kPMInvalidKey;
        return {};
    }
    // Works on a copy, so the reserved key never gets into the ticket's own items.
    OwnedSettings settings(CFDictionaryCreateMutableCopy(kCFAllocatorDefault, 0, ticket.items));
    if (!settings) {
        status = memFullErr;
        return {};
    }
    // ensurePPDDict makes the dictionary if the ticket has none, so the entry is written even when
    // there are no choices.
    CFDictionarySetValue(settings.get(), ppdKey, ticket.ensurePPDDict());
    // Callers can store any value with PMTicketSetItem, so the types are not known to be savable
    // until here.
    if (std::string reason = checkSettings(settings.get(), ppdKey); !reason.empty()) {
        px::setErrorString(errorString, path + ": cannot save: " + reason);
        status = kPMInvalidValue;
        return {};
    }
    return settings;
}

} // namespace

extern "C" {

OSStatus PXTicketWriteToFile(PMTicketRef handle, const char* path, CFStringRef* errorString) try {
    // Cleared before any check, so the caller never finds an old value there, even on returns that
    // set no message.
    if (errorString) *errorString = nullptr;
    Ticket* ticket = findTicket(handle);
    if (!ticket) return kPMInvalidTicket;
    if (!path || !*path) return kPMInvalidParameter;
    OSStatus status = kPMNoError;
    OwnedSettings settings = settingsToSave(*ticket, path, errorString, status);
    // An empty holder means that settingsToSave has set status to the reason.
    if (!settings) return status;
    return PXPropertyListWriteToFile(settings.get(), path, errorString);
} catch (...) {
    return memFullErr;
}

OSStatus PXTicketWriteToStagedFile(PMTicketRef handle, PXStagedFileRef staged,
                                   CFStringRef* errorString) try {
    if (errorString) *errorString = nullptr;
    Ticket* ticket = findTicket(handle);
    if (!ticket) return kPMInvalidTicket;
    if (!staged) return kPMInvalidParameter;
    OSStatus status = kPMNoError;
    // The target path serves only to name the file in error messages here.
    OwnedSettings settings = settingsToSave(*ticket, staged->file.target(), errorString, status);
    if (!settings) {
        // A refused ticket must not leave a committable, empty file behind.
        staged->file.discard();
        return status;
    }
    return PXPropertyListWriteToStagedFile(settings.get(), staged, errorString);
} catch (...) {
    return memFullErr;
}

OSStatus PXTicketReadFromFile(PMTicketRef handle, const char* path, CFStringRef* errorString) try {
    if (errorString) *errorString = nullptr;
    Ticket* ticket = findTicket(handle);
    if (!ticket) return kPMInvalidTicket;
    if (!path || !*path) return kPMInvalidParameter;
    CFStringRef parseError = nullptr;
    CFPropertyListRef plist = PXPropertyListCreateFromFile(path, &parseError);
    if (!plist) {
        // The caller takes over the parser's message and has to release it; if no message was
        // asked for, it is released here.
        if (errorString)
            *errorString = parseError;
        else if (parseError)
            CFRelease(parseError);
        // The parser gives no status of its own, so a file that does not exist is told apart
        // afterwards: fnfErr when it is absent, kPMInvalidValue when it is there but could not be
        // read as a property list.
        return ::access(path, F_OK) != 0 ? OSStatus{fnfErr} : OSStatus{kPMInvalidValue};
    }
    CFStringRef ppdKey = kPXPPDDictKey;
    std::string reason;
    if (!hasType(plist, CFDictionaryGetTypeID()))
        reason = "not a dictionary of print settings";
    else
        reason = checkSettings(static_cast<CFDictionaryRef>(plist), ppdKey);
    if (!reason.empty()) {
        px::setErrorString(errorString, std::string(path) + ": " + reason);
        // reason and the error string hold their own text, so the property list can go first.
        CFRelease(plist);
        return kPMInvalidValue;
    }

    // The cast and those in the loop rely on the checks above: the root is a dictionary, every key
    // is a string, and the PPD entry is a dictionary of strings.
    auto settings = static_cast<CFDictionaryRef>(plist);
    CFIndex count = CFDictionaryGetCount(settings);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(settings, keys.data(), values.data());
    // The file's settings are laid over the ticket's: what the file does not
    // mention keeps the value the dialog gave it.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (CFEqual(keys[i], ppdKey)) {
            auto choices = static_cast<CFDictionaryRef>(values[i]);
            CFIndex n = CFDictionaryGetCount(choices);
            std::vector<const void*> options(static_cast<size_t>(n)), picks(static_cast<size_t>(n));
            CFDictionaryGetKeysAndValues(choices, options.data(), picks.data());
            CFMutableDictionaryRef ppd = ticket->ensurePPDDict();
            // Choices are merged one by one rather than by swapping the dictionary. A ticket with
            // A=1 and B=2 that reads a file with B=3 ends up with A=1 and B=3.
            for (size_t j = 0; j < options.size(); ++j)
                CFDictionarySetValue(ppd, options[j], picks[j]);
        } else {
            CFDictionarySetValue(ticket->items, keys[i], values[i]);
        }
    }
    // The ticket's dictionaries have retained what they took; the borrowed pointers in the arrays
    // must not be used after this.
    CFRelease(plist);
    return kPMNoError;
} catch (...) {
    return memFullErr;
}

} // extern "C"
