// The press's PPD read by the reference parser: it has to offer every keyword
// the three panes and the print dialog use, in the shape their controls need,
// and its default equipment has to rule out what the documentation says.
#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Each test opens its own copy of the file, so the choices marked in one test cannot carry over
// into the next.
struct SamplePpd : ::testing::Test {
    void SetUp() override {
        ppd = ppdOpenFile(R4400_SAMPLE_PPD);
        // A fatal failure in SetUp skips the test body, but GoogleTest still runs TearDown, which
        // is why TearDown checks ppd for null before closing it.
        ASSERT_NE(ppd, nullptr) << ppdErrorString(ppdLastError(nullptr));
        // The conflict check in the last test works on marked choices. Marking the defaults makes
        // the file's default equipment the installed equipment; without it there would be nothing
        // to conflict with.
        ppdMarkDefaults(ppd);
    }
    void TearDown() override {
        if (ppd) ppdClose(ppd);
    }
    ppd_file_t* ppd = nullptr;
};

enum Control { kPopup = 3, kCheckbox = 4 };
struct PaneKeyword {
    const char* keyword;
    Control control;
};

// The keywords of the Finishing, Setup and Image Layout panes.
const PaneKeyword kPaneKeywords[] = {
    {"QZCollate", kCheckbox},
    {"Offset", kCheckbox},
    {"Binding", kPopup},
    {"OutputBin", kPopup},
    {"ExFinisherMode", kCheckbox},
    {"Rotate180", kCheckbox},
    {"OutputFaceup", kPopup},
    {"Nto1", kPopup},
    {"QZDuplex", kPopup},
    {"ColorSeparation", kCheckbox},
    {"PileMode", kCheckbox},
    {"Staple", kPopup},
    {"Punch", kPopup},
    {"Fold", kPopup},
    {"DateStamp", kPopup},
    {"DateStampFont", kPopup},
    {"DateStampPosition", kPopup},
    {"DateStampDateStyle", kPopup},
    {"DateStampTimeStyle", kPopup},
    {"DateStampColor", kPopup},
    {"CbJobInformation", kPopup},
    {"CbJobInfoLines", kPopup},
    {"CbSwRipDate", kCheckbox},
    {"CbSwJobName", kCheckbox},
    {"CbSwUserName", kCheckbox},
    {"CbSwRomVersion", kCheckbox},
    {"CbSwPrinterName", kCheckbox},
    {"CbSwCalibrationDate", kCheckbox},
    {"CbSwJobComment", kCheckbox},
    {"CbSwRgbConversion", kCheckbox},
    {"CbSwCmykConversion", kCheckbox},
    {"CbSwToneCurve", kCheckbox},
    {"CbSwSpotColor", kCheckbox},
    {"CbSwAlternativeColor", kCheckbox},
    {"CbSwPureBlack", kCheckbox},
    {"CbSwScreen", kCheckbox},
    {"CbSwTonerSave", kCheckbox},
    {"CbSwBlackOverprint", kCheckbox},
    {"CbSwColorPatchPrint", kPopup},

    {"MediaType", kPopup},
    {"QZMediaColor", kPopup},
    {"Prepunched", kCheckbox},
    {"QZMediaWeight", kPopup},
    {"FeedDirection", kPopup},
    {"PrintMode", kPopup},
    {"FrontCoverPage", kPopup},
    {"FrontCoverTray", kPopup},
    {"BackCoverPage", kPopup},
    {"BackCoverTray", kPopup},
    {"PIFrontCover", kPopup},
    {"PIBackCover", kPopup},
    {"PerfectBindMode", kPopup},
    {"PerfectBindTray", kPopup},
    {"PerfectBindCrease", kPopup},
    {"PerfectBindDuplex", kCheckbox},
    {"PerfectBindTrim", kCheckbox},
    {"SquareFold", kCheckbox},
    {"SquareFoldStrength", kPopup},
    {"Crease", kCheckbox},
    {"RingBindMode", kCheckbox},
    {"RingBindFrontFace", kPopup},
    {"RingBindBackFace", kPopup},

    {"PrintPosition", kPopup},
    {"Combination", kPopup},
    {"MixedOriginalMode", kCheckbox},
    {"Resolution", kPopup},
    {"SelectColor", kPopup},
    {"ImageScreen", kPopup},
    {"TextScreen", kPopup},
    {"OutlineSettings", kPopup},
    {"Thinning", kCheckbox},
    {"Smoothing", kCheckbox},
    {"PreventingBlur", kCheckbox},
    {"OutlineEnhance", kCheckbox},
    {"AutoTrapping", kCheckbox},
    {"SlimLineEmphasis", kCheckbox},
    {"UseCIEColor", kCheckbox},
    {"TonerSave", kPopup},
    {"ColorConfig", kPopup},
    {"TextRGBIntent", kPopup},
    {"GraphicsRGBIntent", kPopup},
    {"ImageRGBIntent", kPopup},
    {"MatchPaperColor", kCheckbox},
    {"SpotColor", kCheckbox},
    {"DestinationProfile", kPopup},
    {"PureBlack", kPopup},
    {"NeugrayRgb", kPopup},
    {"NeugrayCmyk", kPopup},
    {"BlackOverPrint", kCheckbox},
    {"ReplaceColor", kCheckbox},
    {"CompositeOverprint", kPopup},
};

// What a pane shows for a translation: marks of the form "-text-" and
// "- text -" are not displayed.
std::string shownText(std::string alias) {
    // Empty text comes back as it is, so the caller's check for empty text catches a missing
    // translation as well as one that is all marks.
    if (alias.empty() || alias[0] != '-') return alias;
    // The number of characters to drop at each end. "-None-" drops one and "- None -" drops two,
    // and both leave "None".
    const size_t cut = alias.size() > 1 && alias[1] == ' ' ? 2 : 1;
    // Text no longer than its marks shows nothing, as with "--". Returning here also keeps the
    // unsigned subtraction below from wrapping around for a lone "-".
    if (alias.size() <= 2 * cut) return {};
    return alias.substr(cut, alias.size() - 2 * cut);
}

TEST_F(SamplePpd, NamesTheSupportedModel) {
    EXPECT_STREQ(ppd->manufacturer, "TORVAND");
    EXPECT_STREQ(ppd->modelname, "TORVAND quellix PRESS R4400");
}

TEST_F(SamplePpd, PaneKeywordsFitTheirControls) {
    for (const auto& k : kPaneKeywords) {
        SCOPED_TRACE(k.keyword);
        ppd_option_t* o = ppdFindOption(ppd, k.keyword);
        // Fatal, since the lines below read through o. The first missing keyword therefore ends
        // the test, and the keywords after it are not checked in that run.
        ASSERT_NE(o, nullptr);
        // The default has to be one of the option's own choices, or the control would have no item
        // to start from.
        ASSERT_NE(ppdFindChoice(o, o->defchoice), nullptr) << "default " << o->defchoice;
        if (k.control == kCheckbox) {
            EXPECT_EQ(o->ui, PPD_UI_BOOLEAN);
            // Fatal, because exactly two choices must exist before position 0 can stand for off
            // and position 1 for on.
            ASSERT_EQ(o->num_choices, 2);
            // position 0 is the checkbox's off state
            const std::string off = o->choices[0].choice;
            EXPECT_TRUE(off == "False" || off == "Off") << off;
        } else {
            EXPECT_EQ(o->ui, PPD_UI_PICKONE);
            EXPECT_GE(o->num_choices, 2);
        }
        // The text is checked after its marks are stripped: a translation of "--" is not empty in
        // the file but would give a blank item.
        for (int i = 0; i < o->num_choices; ++i)
            EXPECT_FALSE(shownText(o->choices[i].text).empty()) << o->choices[i].choice;
    }
}

TEST_F(SamplePpd, DialogKeywordsOfferTheOptionsTheDialogMapsTo) {
    // Each keyword is paired with the choices that must exist. Further choices in the PPD are
    // allowed, since only the listed ones are looked up.
    const std::vector<std::pair<const char*, std::vector<const char*>>> mapped = {
        {"Collate", {"True", "False"}},
        {"Duplex", {"No", "DuplexNoTumble", "DuplexTumble"}},
        {"ManualFeed", {"True", "False"}},
        {"InputSlot",
         {"Tray1", "Tray2", "Tray3", "Tray4", "LCT", "BypassTray", "InserterTray1",
          "InserterTray2"}},
    };
    for (const auto& [keyword, choices] : mapped) {
        ppd_option_t* o = ppdFindOption(ppd, keyword);
        ASSERT_NE(o, nullptr) << keyword;
        for (const char* c : choices)
            EXPECT_NE(ppdFindChoice(o, c), nullptr) << keyword << " " << c;
    }
    // PageSize only has to be present; its choices are not compared with a list.
    ASSERT_NE(ppdFindOption(ppd, "PageSize"), nullptr);
}

// The English texts are ASCII, as the checker wants them beside
// *cupsLanguages; the translations are UTF-8. An editor that re-saves the
// file in another encoding turns every accented letter of the translations
// into two characters, or into bytes that are no UTF-8 at all.
bool validUTF8(const unsigned char* p) {
    while (*p) {
        // The lead byte tells how many bytes must follow: 0xC3 matches the second pattern and
        // needs one, 0xE3 needs two. A stray continuation byte such as 0xA9 matches no pattern and
        // gives -1.
        const int follow = *p < 0x80             ? 0
                           : (*p & 0xE0) == 0xC0 ? 1
                           : (*p & 0xF0) == 0xE0 ? 2
                           : (*p & 0xF8) == 0xF0 ? 3
                                                 : -1;
        if (follow < 0) return false;
        ++p;
        // The terminating zero is not a continuation byte, so a sequence cut short at the end of
        // the text fails here before p can move past the end.
        for (int i = 0; i < follow; ++i, ++p)
            if ((*p & 0xC0) != 0x80) return false;
    }
    return true;
}

TEST_F(SamplePpd, EnglishTextsAreASCIIAndTranslationsUTF8) {
    auto ascii = [](const char* text) {
        // The cast matters where plain char is signed: an accented byte would then be negative and
        // never reach 0x80.
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
            if (*p >= 0x80) return false;
        return true;
    };
    // Shared by groups and their subgroups, because both are ppd_group_t. It checks the option's
    // own text and then each choice's text.
    auto options = [&](const ppd_group_t& g) {
        for (int j = 0; j < g.num_options; ++j) {
            EXPECT_TRUE(ascii(g.options[j].text)) << g.options[j].keyword;
            for (int c = 0; c < g.options[j].num_choices; ++c)
                EXPECT_TRUE(ascii(g.options[j].choices[c].text))
                    << g.options[j].keyword << " " << g.options[j].choices[c].choice;
        }
    };
    for (int i = 0; i < ppd->num_groups; ++i) {
        EXPECT_TRUE(ascii(ppd->groups[i].text)) << ppd->groups[i].name;
        options(ppd->groups[i]);
        for (int s = 0; s < ppd->groups[i].num_subgroups; ++s)
            options(ppd->groups[i].subgroups[s]);
    }
    ppd_attr_t* languages = ppdFindAttr(ppd, "cupsLanguages", nullptr);
    ASSERT_NE(languages, nullptr);
    // The whole value is compared, so adding a language or changing the order means changing this
    // line too.
    EXPECT_STREQ(languages->value, "fr de ja");
    // The reference parser keeps the statements of the locale it runs in
    // alone, so the translations are read from the file's lines.
    std::ifstream in(R4400_SAMPLE_PPD, std::ios::binary);
    int accented = 0, translations = 0;
    for (std::string line; std::getline(in, line);) {
        // The dot's position separates translated statements from the rest: in "*fr.Duplex" it is
        // at 3, and in a form like "*zh_TW.Duplex" it is at 6 after an underscore at 3. A line
        // without a dot yields npos and matches neither. The size test comes first so that indexes
        // 1 to 3 exist.
        const size_t dot = line.find('.');
        const bool localized = line.size() > 4 && line[0] == '*' && std::islower(line[1]) &&
                               std::islower(line[2]) && (dot == 3 || (dot == 6 && line[3] == '_'));
        if (!localized) continue;
        ++translations;
        const auto* text = reinterpret_cast<const unsigned char*>(line.c_str());
        EXPECT_TRUE(validUTF8(text)) << line;
        for (const unsigned char* p = text; *p; ++p) {
            if (*p >= 0x80) ++accented;
            // Finds UTF-8 that was read as Latin-1 and encoded again: an e acute, C3 A9, becomes
            // C3 83 C2 A9. The result is still valid UTF-8, so validUTF8 would accept it. The
            // comparisons stop at the first mismatch, so they never read beyond the terminating
            // zero.
            const bool doubled = (p[0] == 0xC3 && (p[1] == 0x82 || p[1] == 0x83)) && p[2] == 0xC2;
            EXPECT_FALSE(doubled) << line;
        }
    }
    // Both counts must be above zero, or the loop could pass without having recognised a
    // translated line or met a single non-ASCII character.
    EXPECT_GT(translations, 0);
    EXPECT_GT(accented, 0);
}

// A rule without an option on either side only greys the first item of a
// menu in the panes, so such rules must constrain checkboxes.
TEST_F(SamplePpd, RulesWithoutOptionsConstrainCheckboxes) {
    for (int i = 0; i < ppd->num_consts; ++i) {
        const ppd_const_t& c = ppd->consts[i];
        // A rule that names a choice on either side is outside this test; only rules with both
        // choices empty go on.
        if (c.choice1[0] || c.choice2[0]) continue;
        // The second option of the rule is the one it constrains, so that is the one that has to
        // be a checkbox.
        ppd_option_t* o = ppdFindOption(ppd, c.option2);
        ASSERT_NE(o, nullptr) << c.option2;
        EXPECT_EQ(o->ui, PPD_UI_BOOLEAN) << c.option1 << " " << c.option2;
    }
}

TEST_F(SamplePpd, DefaultEquipmentRulesOutTheDocumentedOptions) {
    struct Case {
        const char* keyword;
        const char* choice;
        bool ruledOut;
    };
    // The rows with false matter as much as those with true: "2Hole" beside "3Hole" shows that the
    // rule excludes one choice and not the whole keyword.
    const Case cases[] = {
        {"RingBindMode", "True", true},
        {"RingBindMode", "False", false},
        {"SquareFold", "True", true},
        {"PerfectBindMode", "CoverPrinted", true},
        {"PerfectBindMode", "None", false},
        {"Fold", "ZFold", true},
        {"Fold", "HalfFold", false},
        {"Punch", "3Hole", true},
        {"Punch", "2Hole", false},
        {"Staple", "SaddleStitch", false},
        {"OutputBin", "Stacker", true},
        {"OutputBin", "BookletTray", false},
        {"InputSlot", "LCT", true},
        {"InputSlot", "InserterTray2", true},
        {"InputSlot", "InserterTray1", false},
        {"InputSlot", "Tray4", false},
        {"Crease", "True", false},
    };
    // The function returns nonzero when the choice conflicts with the marked equipment; comparing
    // with 0 turns that into the bool held in ruledOut. Failures are not fatal, so one run reports
    // every row that differs.
    for (const auto& c : cases)
        EXPECT_EQ(ppdInstallableConflict(ppd, c.keyword, c.choice) != 0, c.ruledOut)
            << c.keyword << " " << c.choice;
}

} // namespace
