// The press's PPD read by the reference parser: it has to offer every keyword
// the three panes and the print dialog use, in the shape their controls need,
// and its default equipment has to rule out what the documentation says.
#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Opens the sample PPD with CUPS and tests it as data: there is no program code under test here,
// so a failure points to the file or to the tables below. Each test gets a freshly opened file
// with its default choices marked. The tables list what the panes and the dialog expect, and the
// tests look up every entry in the parsed options. Further tests walk all translations and all
// constraint rules, since a mistake there can sit under any keyword.
struct SamplePpd : ::testing::Test {
    void SetUp() override {
        ppd = ppdOpenFile(R4400_SAMPLE_PPD);
        ASSERT_NE(ppd, nullptr) << ppdErrorString(ppdLastError(nullptr));
        // The installable options count as marked only after this call. Without it the equipment
        // test would have no default equipment to check the choices against.
        ppdMarkDefaults(ppd);
    }
    void TearDown() override {
        // TearDown runs even when the ASSERT in SetUp has failed, and ppd is null then.
        if (ppd) ppdClose(ppd);
    }
    ppd_file_t* ppd = nullptr;
};

// A checkbox needs a boolean option with exactly two choices, the off state first. A popup needs a
// pick-one option with at least two choices.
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
    if (alias.empty() || alias[0] != '-') return alias;
    // The cut is made at both ends. "-Off-" loses one character on each side and "- Off -" two,
    // and both give "Off".
    const size_t cut = alias.size() > 1 && alias[1] == ' ' ? 2 : 1;
    // Text that is nothing but marks gives an empty string: "- -" has 3 characters, and a cut of 2
    // on each side would need more than 4. Without this check the unsigned subtraction below would
    // wrap around.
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
        // The lines below read through this pointer, so a missing keyword ends the test, and the
        // table entries after it are not checked in that run.
        ASSERT_NE(o, nullptr);
        // The default has to be one of the listed choices, or the control would have nothing to
        // select at the start.
        ASSERT_NE(ppdFindChoice(o, o->defchoice), nullptr) << "default " << o->defchoice;
        if (k.control == kCheckbox) {
            EXPECT_EQ(o->ui, PPD_UI_BOOLEAN);
            ASSERT_EQ(o->num_choices, 2);
            // position 0 is the checkbox's off state
            const std::string off = o->choices[0].choice;
            EXPECT_TRUE(off == "False" || off == "Off") << off;
        } else {
            EXPECT_EQ(o->ui, PPD_UI_PICKONE);
            EXPECT_GE(o->num_choices, 2);
        }
        // Each label must still have text once its marks are stripped, or the pane would show a
        // blank entry.
        for (int i = 0; i < o->num_choices; ++i)
            EXPECT_FALSE(shownText(o->choices[i].text).empty()) << o->choices[i].choice;
    }
}

TEST_F(SamplePpd, DialogKeywordsOfferTheOptionsTheDialogMapsTo) {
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
        // Only the listed choices are required; the file may offer more.
        for (const char* c : choices)
            EXPECT_NE(ppdFindChoice(o, c), nullptr) << keyword << " " << c;
    }
    ASSERT_NE(ppdFindOption(ppd, "PageSize"), nullptr);
}

// An editor that re-saves the file as UTF-8 leaves the Latin-1 declaration
// in place, and every accented letter then reads as two characters.
TEST_F(SamplePpd, TranslationsDecodeFromLatin1) {
    int accented = 0;
    auto check = [&](const char* where, const char* text) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
            // Counts bytes, not letters: the parser hands out UTF-8, in which an accented letter
            // takes two.
            if (*p >= 0x80) ++accented;
            // An accented e saved as UTF-8 is C3 A9. Read as Latin-1 those are two characters,
            // which become C3 83 C2 A9 in UTF-8; a character that starts with C2 becomes C3 82 C2
            // in the same way. The tests run from left to right and stop at the first mismatch, so
            // p[2] is read only when p[1] is not the terminator.
            const bool doubled = (p[0] == 0xC3 && (p[1] == 0x82 || p[1] == 0x83)) && p[2] == 0xC2;
            EXPECT_FALSE(doubled) << where << ": " << text;
        }
    };
    for (int i = 0; i < ppd->num_groups; ++i) {
        const ppd_group_t& g = ppd->groups[i];
        for (int j = 0; j < g.num_options; ++j)
            for (int c = 0; c < g.options[j].num_choices; ++c)
                check(g.options[j].keyword, g.options[j].choices[c].text);
        // Options inside subgroups are not part of the group's own list and need a walk of their
        // own.
        for (int s = 0; s < g.num_subgroups; ++s)
            for (int j = 0; j < g.subgroups[s].num_options; ++j)
                for (int c = 0; c < g.subgroups[s].options[j].num_choices; ++c)
                    check(g.subgroups[s].options[j].keyword,
                          g.subgroups[s].options[j].choices[c].text);
    }
    // Without a single accented letter the loop above would pass without having tested anything.
    EXPECT_GT(accented, 0);
}

// A rule without an option on either side only greys the first item of a
// menu in the panes, so such rules must constrain checkboxes.
TEST_F(SamplePpd, RulesWithoutOptionsConstrainCheckboxes) {
    for (int i = 0; i < ppd->num_consts; ++i) {
        const ppd_const_t& c = ppd->consts[i];
        // An empty choice name means that the rule gives no option on that side. A rule that names
        // an option on either side is left out.
        if (c.choice1[0] || c.choice2[0]) continue;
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
    // Several keywords appear with both outcomes, which shows that a rule hits one choice and not
    // the whole keyword: ZFold is ruled out while HalfFold stays available.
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
    // The call tests a choice against the marked equipment without marking the choice, so the
    // order of the cases does not matter. It returns nonzero for a conflict, and the comparison
    // turns that into the bool the table holds.
    for (const auto& c : cases)
        EXPECT_EQ(ppdInstallableConflict(ppd, c.keyword, c.choice) != 0, c.ruledOut)
            << c.keyword << " " << c.choice;
}

} // namespace
