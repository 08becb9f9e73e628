// The PPD's texts in the user's language: the option texts the panes read
// follow the platform's preferred languages and the PPD's *cupsLanguages.
#include "ppd_test_support.h"

#include <platform/core_objects.h>

namespace {

using namespace ppdtest;

CFArrayRef languages(const std::vector<std::string>& names) {
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (const std::string& name : names) {
        CFStringRef text = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
        CFArrayAppendValue(array, text);
        CFRelease(text);
    }
    return array;
}

class LocalizedPpd : public PpdTest {
  protected:
    void TearDown() override { PXSetPreferredLanguages(nullptr); }
    // The text of each Staple option, in PPD order, for the languages.
    std::vector<std::string> stapleTexts(const std::vector<std::string>& preferred) {
        CFArrayRef array = languages(preferred);
        EXPECT_TRUE(PXSetPreferredLanguages(array));
        CFRelease(array);
        PPDContextViel* ppd = nullptr;
        EXPECT_EQ(PXPPDOpenCompiledPPDFile(fixture("localized.ppd").c_str(), &ppd), noErr)
            << PXPPDGetLastError();
        std::vector<std::string> texts;
        if (!ppd) return texts;
        const SInt16 staple = ppdGetMainIndex(ppd, pstr("Staple"));
        for (SInt16 i = 0; i < ppdCountUIOptions(ppd, staple); ++i) {
            PPDOptionRecord option{};
            Str255 alias{};
            if (ppdGetIndUIOption(ppd, staple, i, &option) &&
                ppdGetOptionAlias(ppd, staple, option.optionIndex, alias))
                texts.push_back(pascalToString(alias));
        }
        ppdCloseCompiledPPDFromTicket(ppd, nullptr);
        return texts;
    }
};

TEST_F(LocalizedPpd, OptionTextsComeInTheFirstPreferredLanguageThePpdLists) {
    struct Case {
        std::vector<std::string> preferred;
        std::vector<std::string> texts;
    } cases[] = {
        {{}, {"Off", "2 Staples", "One Staple"}},
        // By locale, then by language; an empty text is a text; UTF-8 in an
        // ISOLatin1 file, as print servers take it.
        {{"fr"}, {"Sans agrafe", "Deux agrafes \xC3\xA0 gauche", ""}},
        {{"fr_CA"}, {"Sans agrafe", "Deux broches", ""}},
        {{"fr_BE"}, {"Sans agrafe", "Deux agrafes \xC3\xA0 gauche", ""}},
        // Names and options in any letter case; what is not translated stays.
        {{"de_AT"}, {"Ohne", "2 Staples", "One Staple"}},
        // Japanese has statements, but the PPD does not list it: German is
        // the first language it speaks.
        {{"ja", "it", "de"}, {"Ohne", "2 Staples", "One Staple"}},
        {{"it"}, {"Off", "2 Staples", "One Staple"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stapleTexts(c.preferred), c.texts) << testing::PrintToString(c.preferred);
}

} // namespace
