// The view the tools read a PPD through: what dump's sorting and UTF-8
// hide, the view keeps as the file has it.
#include "ppd_test_support.h"

#include <ppdlib/ppd_view.h>

using namespace ppdtest;

namespace {

// In this namespace the plain name PpdView is the test class, so the library's type has to be
// written ppdlib::PpdView.
class PpdView : public PpdTest {};

// Zeta stands before Alpha so that sorting would show. In the literals a \x escape swallows every
// hex digit that follows: "\xFCn" and "\xFChling" work because n and h are not hex digits, but a
// word with a letter from a to f there needs its literal split.
TEST_F(PpdView, KeepsFileOrderAndTheFilesOwnBytes) {
    // Latin-1 bytes: the option "Gr\xFCn" and the group "Fr\xFChling".
    const std::string file = write("v.ppd", "*PPD-Adobe: \"4.3\"\n"
                                            "*LanguageEncoding: ISOLatin1\n"
                                            "*Manufacturer: \"TORVAND\"\n"
                                            "*OpenGroup: Fr\xFChling\n"
                                            "*OpenUI *Zeta/Last by name: PickOne\n"
                                            "*DefaultZeta: Gr\xFCn\n"
                                            "*Zeta Gr\xFCn: \"\"\n"
                                            "*Zeta Rot/Red: \"\"\n"
                                            "*CloseUI: *Zeta\n"
                                            "*CloseGroup: Fr\xFChling\n"
                                            "*OpenUI *Alpha: Boolean\n"
                                            "*DefaultAlpha: False\n"
                                            "*Alpha False: \"\"\n"
                                            "*Alpha True: \"\"\n"
                                            "*CloseUI: *Alpha\n"
                                            "*UIConstraints: *Alpha True *Zeta\n");
    ppdlib::PpdViewOutcome out = ppdlib::openPpdView(file);
    ASSERT_TRUE(out.ppd) << out.error;
    const ppdlib::PpdView& view = *out.ppd;
    EXPECT_EQ(view.manufacturer, "TORVAND");
    ASSERT_EQ(view.keywords.size(), 2u);
    const ppdlib::PpdKeyword& zeta = view.keywords[0];
    EXPECT_EQ(zeta.keyword, "Zeta") << "file order, not sorted";
    // The group keeps the file's single byte FC; utf8 turns it into C3 BC by the encoding the file
    // declares.
    EXPECT_EQ(zeta.group, "Fr\xFChling");
    EXPECT_EQ(view.utf8(zeta.group), "Fr\xC3\xBChling");
    EXPECT_EQ(zeta.defaultOption, "Gr\xFCn");
    ASSERT_EQ(zeta.options.size(), 2u);
    // This option has no text after a slash, so its own name serves as the translation and is
    // converted, while defaultOption above keeps the file's byte.
    EXPECT_EQ(zeta.options[0].translation, "Gr\xC3\xBCn") << "translations are UTF-8";
    EXPECT_EQ(zeta.options[1].translation, "Red");
    EXPECT_EQ(view.keywords[1].ui, ppdlib::UIKind::Boolean);
    ASSERT_EQ(view.constraints.size(), 1u);
    // The rule names Zeta without an option, which the view gives as an empty string.
    EXPECT_EQ(view.constraints[0].option2, "");
}

// A group's text is the *OpenGroup's, in the file's encoding with its hex
// substrings decoded; in a language, that of *ll_CC.Translation, else of
// *ll.Translation, else its own. A group opened again keeps its first
// text; General holds what is outside any group; an empty group is a group.
TEST_F(PpdView, GroupTextsComeInTheLanguageAsked) {
    // The byte C0 and the hex substring <E0> are Latin-1 and come out as the UTF-8 pairs C3 80 and
    // C3 A0. The French text for General is UTF-8 already and must come through unchanged. The
    // German line writes both translation and paper in lower case and must still match.
    const std::string file = write("g.ppd", "*PPD-Adobe: \"4.3\"\n"
                                            "*LanguageEncoding: ISOLatin1\n"
                                            "*cupsLanguages: \"fr fr_CA de\"\n"
                                            "*OpenGroup: Finishing/Finishing Options\n"
                                            "*OpenUI *Staple: Boolean\n"
                                            "*Staple False: \"\"\n"
                                            "*CloseUI: *Staple\n"
                                            "*CloseGroup: Finishing\n"
                                            "*OpenGroup: Empty/Nothing \xC0 Show\n"
                                            "*CloseGroup: Empty\n"
                                            "*OpenUI *Loose: Boolean\n"
                                            "*Loose False: \"\"\n"
                                            "*CloseUI: *Loose\n"
                                            "*OpenGroup: Paper/Papier <E0> lettres\n"
                                            "*CloseGroup: Paper\n"
                                            "*OpenGroup: Finishing/Second Text\n"
                                            "*CloseGroup: Finishing\n"
                                            "*fr.Translation Finishing/Finition: \"\"\n"
                                            "*fr_CA.Translation Finishing/Finition (CA): \"\"\n"
                                            "*fr.Translation General/G\xC3\xA9n\xC3\xA9ral: \"\"\n"
                                            "*de.translation paper/Papier: \"\"\n");
    using Texts = std::vector<std::pair<std::string, std::string>>;
    // Groups are expected in the order they first appear: General is third, where Loose stands
    // outside any group, and Finishing is listed once though opened twice. fr_CA has its own text
    // for Finishing, takes General from fr and keeps the file's text for Paper. de_CH has no line
    // of its own and takes Papier from de.
    const struct {
        const char* language;
        Texts groups;
    } cases[] = {
        {"",
         {{"Finishing", "Finishing Options"},
          {"Empty", "Nothing \xC3\x80 Show"},
          {"General", "General"},
          {"Paper", "Papier \xC3\xA0 lettres"}}},
        {"fr",
         {{"Finishing", "Finition"},
          {"Empty", "Nothing \xC3\x80 Show"},
          {"General", "G\xC3\xA9n\xC3\xA9ral"},
          {"Paper", "Papier \xC3\xA0 lettres"}}},
        {"fr_CA",
         {{"Finishing", "Finition (CA)"},
          {"Empty", "Nothing \xC3\x80 Show"},
          {"General", "G\xC3\xA9n\xC3\xA9ral"},
          {"Paper", "Papier \xC3\xA0 lettres"}}},
        {"de_CH",
         {{"Finishing", "Finishing Options"},
          {"Empty", "Nothing \xC3\x80 Show"},
          {"General", "General"},
          {"Paper", "Papier"}}},
    };
    for (const auto& c : cases) {
        ppdlib::PpdViewOutcome out = ppdlib::openPpdView(file, c.language);
        ASSERT_TRUE(out.ppd) << out.error;
        Texts got;
        for (const ppdlib::PpdGroup& g : out.ppd->groups)
            got.emplace_back(g.name, g.translation);
        EXPECT_EQ(got, c.groups) << c.language;
        // This keyword is Loose. Its group stays the name General even in French, so it can be
        // matched with g.name; the language changes just the translation.
        EXPECT_EQ(out.ppd->keywords[1].group, "General");
    }
}

TEST_F(PpdView, AFileThatCannotBeUsedIsAnErrorNamingIt) {
    // One file fails at reading and the other at parsing, yet both must give an error that starts
    // with the path, and both must make jobCode report Open.
    const std::string bad = write("bad.ppd", "*PPD-Adobe: \"4.3\"\n*A X: \"open\n");
    for (const std::string& file : {path("absent.ppd"), bad}) {
        ppdlib::PpdViewOutcome out = ppdlib::openPpdView(file);
        EXPECT_FALSE(out.ppd) << file;
        EXPECT_EQ(out.error.rfind(file, 0), 0u) << out.error;
        EXPECT_EQ(ppdlib::jobCode(file, {}, ppdlib::JobPart::Whole).failure,
                  ppdlib::JobCodeOutcome::Failure::Open);
    }
}

// A pairwise rule is read as print servers read it: K1 [O1] K2 [O2], an
// asterisk optional where only a keyword can stand, words after O2 dropped.
// Shapes that name no second keyword, or an option that starts with an
// asterisk, are dropped as malformed.
TEST_F(PpdView, RulesAreReadInTheShapesPrintServersRead) {
    struct Case {
        const char* rule;
        std::vector<std::string> read; // key1, option1, key2, option2; empty: dropped
        const char* warning;           // a word of check's warning, "" for a rule read as written
    };
    // In a rule of two or three words, an asterisk on the second makes it a keyword: *A *B has no
    // O1, while *A X B takes X as O1. Four words or more fill K1 O1 K2 O2 in order, so in *A *B Y
    // *A the *B lands in O1 and the rule is dropped.
    const Case cases[] = {
        {"*A X *B Y", {"A", "X", "B", "Y"}, ""},
        {"*A *B", {"A", "", "B", ""}, ""},
        {"*A *B Y", {"A", "", "B", "Y"}, ""},
        {"*A X B", {"A", "X", "B", ""}, "without its asterisk"},
        {"A X B Y", {"A", "X", "B", "Y"}, "without its asterisk"},
        {"A *B", {"A", "", "B", ""}, "without its asterisk"},
        {"*A X *B Y *A Z", {"A", "X", "B", "Y"}, "the words after Y are ignored"},
        {"*A", {}, "malformed"},
        {"*A X", {}, "malformed"},
        {"* X *B Y", {}, "malformed"},
        {"*A *B Y *A", {}, "malformed"},
        {"*A X *B *Y", {}, "malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const std::string file = write("r.ppd", std::string("*PPD-Adobe: \"4.3\"\n"
                                                            "*OpenUI *A: PickOne\n*DefaultA: X\n"
                                                            "*A X: \"\"\n*A Z: \"\"\n*CloseUI: *A\n"
                                                            "*OpenUI *B: PickOne\n*DefaultB: Y\n"
                                                            "*B Y: \"\"\n*CloseUI: *B\n"
                                                            "*UIConstraints: ") +
                                                    c.rule + "\n");
        ppdlib::PpdViewOutcome out = ppdlib::openPpdView(file);
        ASSERT_TRUE(out.ppd) << out.error;
        // A dropped rule never reaches the loop and leaves this empty, which is what {} in the
        // table expects.
        std::vector<std::string> read;
        for (const ppdlib::PpdRule& r : out.ppd->constraints)
            read = {r.key1, r.option1, r.key2, r.option2};
        EXPECT_EQ(read, c.read);
        std::string said;
        for (const ppdlib::PpdProblem& p : ppdlib::checkPpd(file, {}))
            if (p.line == 11) said += p.message + "\n";
        // For a rule read as written, other remarks on its line are allowed; just the three words
        // that complain of its shape must be absent.
        if (*c.warning)
            EXPECT_NE(said.find(c.warning), std::string::npos) << said;
        else
            for (const char* word : {"malformed", "asterisk", "ignored"})
                EXPECT_EQ(said.find(word), std::string::npos) << said;
    }
}

} // namespace
