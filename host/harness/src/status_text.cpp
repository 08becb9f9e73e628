// Statuses in words, and the panes' short names.
#include <pane_harness/print_dialog.h>

#include <pane_harness/host_words.h>

#include <pane_facts/press.h>
#include <platform/ppd_library.h>

#include <string>

#include <cctype>

namespace pane_harness {
namespace {

// The panes' own statuses. The dialog includes no pane code, so it knows
// them by their numbers, as a print dialog would.
constexpr OSStatus kPaneNoContext = -9530;
// Nothing ties this number to the panes' own when the harness is built. If they change it, it must
// change here too, or the status is worded as unknown.
constexpr OSStatus kPaneNoPaper = -9589;

} // namespace

// Works in two steps: the switch picks a sentence key, then one place below words it and adds the
// number. Two cases with equal values do not compile, so each status can have only one sentence.
std::string describeStatus(OSStatus status) {
    const char* key = nullptr; // its sentence
    switch (status) {
    case noErr:
        key = "status.no-error";
        break;
    case pane_facts::kPaneErrNotSupported:
        key = "status.not-the-press";
        break;
    case kPaneNoContext:
        key = "status.no-context";
        break;
    case memFullErr:
        key = "status.memory";
        break;
    case paramErr:
        key = "status.parameter";
        break;
    case kPaneNoPaper:
        key = "status.no-paper";
        break;
    case eventNotHandledErr:
        key = "status.not-handled";
        break;
    case errUnknownControl:
        key = "status.no-control";
        break;
    case kIBCarbonRuntimeCantFindNibFile:
        key = "status.no-nib";
        break;
    case kIBCarbonRuntimeObjectNotOfRequestedType:
        key = "status.nib-kind";
        break;
    case kIBCarbonRuntimeCantFindObject:
        key = "status.no-window";
        break;
    case kPPDLibNoPPDErr:
        key = "status.no-ppd";
        break;
    case kPPDLibOpenErr:
        key = "status.ppd-unreadable";
        break;
    case kPPDLibSyntaxErr:
        key = "status.ppd-malformed";
        break;
    case kPPDLibTooLargeErr:
        key = "status.ppd-too-large";
        break;
    case kPMInvalidTicket:
        key = "status.invalid-ticket";
        break;
    case kPMInvalidKey:
        key = "status.invalid-key";
        break;
    case kPMInvalidValue:
        key = "status.invalid-value";
        break;
    case kPMGeneralError:
        key = "status.print-system";
        break;
    case kPMInvalidPMPrintSession:
        key = "status.invalid-session";
        break;
    case kPMWrongTicketType:
        key = "status.wrong-ticket";
        break;
    case fnfErr:
        key = "status.no-file";
        break;
    case ioErr:
        key = "status.io";
        break;
    // The key stays null for a status without a sentence, and the test below relies on that.
    default:
        break;
    }
    const std::string number = std::to_string(status);
    // The number is kept even here, so an unlisted status can still be told from another.
    if (key == nullptr) return hostWords("status.unknown", {{"number", number}});
    // The inner sentence is worded first and then set into the numbered one. The press model is
    // handed over whichever key was chosen, so no case needs a call of its own.
    return hostWords(
        "status.numbered",
        {{"words", hostWords(key, {{"model", pane_facts::kPressModel}})}, {"number", number}});
}

std::string shortPaneName(const std::string& bundleId) {
    // Keeps what follows the last dot; with no dot npos + 1 wraps to 0 and the whole identifier is
    // used.
    std::string last = bundleId.substr(bundleId.find_last_of('.') + 1);
    if (last.size() > 7 && last.compare(last.size() - 7, 7, ".plugin") == 0)
        last.resize(last.size() - 7);
    std::string name;
    for (size_t i = 0; i < last.size(); ++i) {
        // The character functions are undefined for negative values, which a plain char can hold
        // for bytes above 127.
        unsigned char c = static_cast<unsigned char>(last[i]);
        // A hyphen goes only between a lowercase letter and a capital: "PaperFeed" gives
        // "paper-feed". A run of capitals stays together, so "PDFOptions" gives "pdfoptions", and
        // a capital after a digit gets none. The test on i keeps last[i - 1] inside the string.
        if (std::isupper(c) && i > 0 && std::islower(static_cast<unsigned char>(last[i - 1])))
            name += '-';
        name += static_cast<char>(std::tolower(c));
    }
    return name;
}

} // namespace pane_harness
