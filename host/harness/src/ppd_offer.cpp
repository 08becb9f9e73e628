// Reading the options of a few PPD keywords through the PPD library.
#include "ppd_offer.h"

#include <pane_harness/print_dialog.h>

#include <algorithm>

namespace pane_harness {
namespace {

std::string fromPascal(const unsigned char* text) {
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void toPascal(const std::string& text, Str255 out) {
    size_t length = std::min<size_t>(text.size(), 255);
    out[0] = static_cast<unsigned char>(length);
    std::copy(text.begin(), text.begin() + static_cast<long>(length), out + 1);
}

std::vector<PPDOption> readOptions(PPDContextViel* ppd, SInt16 mainIndex) {
    std::vector<PPDOption> options;
    SInt16 count = ppdCountUIOptions(ppd, mainIndex);
    for (SInt16 position = 0; position < count; ++position) {
        PPDOptionRecord record{};
        if (!ppdGetIndUIOption(ppd, mainIndex, position, &record)) continue;
        Str255 keyword{};
        Str255 alias{};
        ppdGetOptionString(ppd, record.optionIndex, keyword);
        ppdGetOptionAlias(ppd, mainIndex, record.optionIndex, alias);
        options.push_back({fromPascal(keyword), fromPascal(alias)});
    }
    return options;
}

} // namespace

PPDOffer::PPDOffer(PMTicketRef printerInfo, const std::string& ppdPath,
                   const std::vector<std::string>& keywords) {
    PPDContextViel* ppd = nullptr;
    PPDFileRecord file{};
    OSStatus status = ppdOpenCompiledPPDFromTicket(printerInfo, &ppd, &file);
    if (status != noErr || ppd == nullptr) {
        const char* why = PXPPDGetLastError();
        std::string reason = why != nullptr && *why != '\0' ? why : describeStatus(status);
        if (reason.find(ppdPath) == std::string::npos) reason = ppdPath + ": " + reason;
        if (ppd != nullptr) ppdCloseCompiledPPDFromTicket(ppd, &file);
        throw HarnessError(Outcome::BadInput, "PPD " + reason);
    }
    for (const std::string& keyword : keywords) {
        Str255 name{};
        toPascal(keyword, name);
        SInt16 mainIndex = ppdGetMainIndex(ppd, name);
        if (mainIndex != 0) options_[keyword] = readOptions(ppd, mainIndex);
    }
    ppdCloseCompiledPPDFromTicket(ppd, &file);
}

const std::vector<PPDOption>& PPDOffer::options(const std::string& keyword) const {
    static const std::vector<PPDOption> none;
    auto found = options_.find(keyword);
    return found == options_.end() ? none : found->second;
}

std::string PPDOffer::list(const std::string& keyword) const {
    std::string text;
    for (const PPDOption& option : options(keyword))
        text += (text.empty() ? "" : ", ") + option.keyword;
    return text.empty() ? "none" : text;
}

} // namespace pane_harness
