// The job in the PPD's words and its printer code, read through the PPD
// library.
#include <pane_harness/job_code.h>

#include <platform/ppd_library.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace pane_harness {
namespace {

struct PPDCloser {
    void operator()(PPDContextViel* ppd) const { ppdCloseCompiledPPDFromTicket(ppd, nullptr); }
};
using PPDHolder = std::unique_ptr<PPDContextViel, PPDCloser>;

PPDHolder openPPD(const DialogSetup& setup) {
    PPDContextViel* ppd = nullptr;
    if (PXPPDOpenCompiledPPDFile(setup.ppdPath.c_str(), &ppd) != noErr)
        throw HarnessError(Outcome::BadInput, "PPD " + std::string(PXPPDGetLastError()));
    return PPDHolder(ppd);
}

std::string fromPascal(const unsigned char* s) {
    return std::string(reinterpret_cast<const char*>(s) + 1, s[0]);
}

// The option keyword of `keyword` that `name` names (the keyword itself or
// its translation), or "" when the PPD offers none.
std::string offered(PPDContextViel* ppd, const std::string& keyword, const std::string& name,
                    bool orTranslation) {
    Str255 key{};
    key[0] = static_cast<unsigned char>(std::min<size_t>(keyword.size(), 255));
    std::copy_n(keyword.begin(), key[0], key + 1);
    SInt16 main = ppdGetMainIndex(ppd, key);
    for (SInt16 i = 0; main != 0 && i < ppdCountUIOptions(ppd, main); ++i) {
        PPDOptionRecord option{};
        Str255 text{};
        if (!ppdGetIndUIOption(ppd, main, i, &option) ||
            !ppdGetOptionString(ppd, option.optionIndex, text))
            continue;
        std::string optionKeyword = fromPascal(text);
        if (optionKeyword == name) return optionKeyword;
        if (orTranslation && ppdGetOptionAlias(ppd, main, option.optionIndex, text) &&
            fromPascal(text) == name)
            return optionKeyword;
    }
    return {};
}

} // namespace

JobChoices jobChoices(const DialogSetup& setup, const PrintResult& printed) {
    PPDHolder ppd = openPPD(setup);
    JobChoices choices;
    auto add = [&](const std::string& keyword, const std::string& name, bool orTranslation) {
        std::string option = offered(ppd.get(), keyword, name, orTranslation);
        if (!option.empty()) choices.emplace_back(keyword, option);
    };
    for (const auto& [keyword, option] : setup.installed)
        add(keyword, option, false);
    if (setup.paper) add("PageSize", *setup.paper, true);
    if (setup.collate) add("Collate", *setup.collate ? "True" : "False", false);
    // The options the panes read the dialog's duplex modes as.
    if (setup.duplex)
        add("Duplex",
            *setup.duplex == kPMDuplexNoTumble ? "DuplexNoTumble"
            : *setup.duplex == kPMDuplexTumble ? "DuplexTumble"
                                               : "No",
            false);
    if (setup.feed) {
        if (*setup.feed == "manual")
            add("ManualFeed", "True", false);
        else
            add("InputSlot", *setup.feed, false);
    }
    for (const auto& [keyword, option] : printed.ppd)
        add(keyword, option, false);
    return choices;
}

std::string jobCode(const DialogSetup& setup, const PrintResult& printed) {
    JobChoices choices = jobChoices(setup, printed);
    PPDHolder ppd = openPPD(setup);
    std::vector<const char*> keywords, options;
    for (const auto& [keyword, option] : choices) {
        keywords.push_back(keyword.c_str());
        options.push_back(option.c_str());
    }
    char* code = nullptr;
    size_t length = 0;
    OSStatus status = PXPPDCopyJobCode(ppd.get(), kPPDCodeJob, static_cast<SInt32>(choices.size()),
                                       keywords.data(), options.data(), &code, &length);
    if (status != noErr)
        throw HarnessError(Outcome::PaneFailed,
                           "the job's printer code: " + describeStatus(status));
    std::string text(code, length);
    std::free(code);
    return text;
}

} // namespace pane_harness
