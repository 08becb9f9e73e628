// Statuses in words, and the panes' short names.
#include <pane_harness/print_dialog.h>

#include <pane_facts/press.h>
#include <platform/ppd_library.h>

#include <string>

#include <cctype>

namespace pane_harness {
namespace {

// The panes' own statuses. The dialog includes no pane code, so it knows
// them by their numbers, as a print dialog would.
constexpr OSStatus kPaneNoContext = -9530;
constexpr OSStatus kPaneNoPaper = -9589;

} // namespace

std::string describeStatus(OSStatus status) {
    const char* words = nullptr;
    switch (status) {
    case noErr:
        words = "no error";
        break;
    case pane_facts::kPaneErrNotSupported: {
        static const std::string notThePress = std::string("the printer is not a ") +
                                               pane_facts::kPressModel +
                                               ", or the print session lacks a ticket";
        words = notThePress.c_str();
        break;
    }
    case kPaneNoContext:
        words = "the pane has no context or print session, or its PPD has no constraint list";
        break;
    case memFullErr:
        words = "out of memory";
        break;
    case paramErr:
        words = "a parameter was refused";
        break;
    case kPaneNoPaper:
        words = "no paper is named by the tickets";
        break;
    case eventNotHandledErr:
        words = "the event was not handled";
        break;
    case errUnknownControl:
        words = "a control the pane needs is missing";
        break;
    case kIBCarbonRuntimeCantFindNibFile:
        words = "the pane's nib file cannot be found";
        break;
    case kIBCarbonRuntimeObjectNotOfRequestedType:
        words = "the nib holds no window of that kind";
        break;
    case kIBCarbonRuntimeCantFindObject:
        words = "the nib lacks the pane's window";
        break;
    case kPPDLibNoPPDErr:
        words = "the printer names no PPD file";
        break;
    case kPPDLibOpenErr:
        words = "the PPD file cannot be read";
        break;
    case kPPDLibSyntaxErr:
        words = "the PPD file is malformed";
        break;
    case kPPDLibTooLargeErr:
        words = "the PPD has more keywords or options than the library can number";
        break;
    case kPMInvalidTicket:
        words = "a ticket is no longer valid";
        break;
    case kPMInvalidKey:
        words = "a ticket key was refused";
        break;
    case kPMInvalidValue:
        words = "a ticket value has the wrong type";
        break;
    case kPMGeneralError:
        words = "the print system failed";
        break;
    case kPMInvalidPMPrintSession:
        words = "the print session is not valid";
        break;
    case kPMWrongTicketType:
        words = "a ticket is of the wrong type";
        break;
    case fnfErr:
        words = "a file was not found";
        break;
    case ioErr:
        words = "input or output failed";
        break;
    default:
        break;
    }
    std::string number = "(" + std::to_string(status) + ")";
    return words ? std::string(words) + " " + number : "error " + number;
}

std::string shortPaneName(const std::string& bundleId) {
    std::string last = bundleId.substr(bundleId.find_last_of('.') + 1);
    if (last.size() > 7 && last.compare(last.size() - 7, 7, ".plugin") == 0)
        last.resize(last.size() - 7);
    std::string name;
    for (size_t i = 0; i < last.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(last[i]);
        if (std::isupper(c) && i > 0 && std::islower(static_cast<unsigned char>(last[i - 1])))
            name += '-';
        name += static_cast<char>(std::tolower(c));
    }
    return name;
}

} // namespace pane_harness
