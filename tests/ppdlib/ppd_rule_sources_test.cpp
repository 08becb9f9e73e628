// What the compiled image keeps besides the options: where each rule was
// written, the order of each keyword's code, the multi-keyword rules and
// their resolvers, defaults matched whatever the case, and the build that
// wrote it.
#include "ppd_cache.h"
#include "ppd_test_support.h"

#include <cstring>

using namespace ppdtest;

namespace {

const char* kMain =
    "*PPD-Adobe: \"4.3\"\n"
    "*OpenGroup: InstallableOptions\n"
    "*OpenUI *Unit: PickOne\n*DefaultUnit: Small\n"
    "*Unit Small: \"\"\n*Unit Large: \"\"\n*CloseUI: *Unit\n"
    "*CloseGroup: InstallableOptions\n"
    "*OpenUI *ColorModel: PickOne\n*OrderDependency: 10.5 DocumentSetup *ColorModel\n"
    "*DefaultColorMODEL: cmyk\n"
    "*ColorModel Gray: \"g\"\n*ColorModel CMYK: \"c\"\n*CloseUI: *ColorModel\n"
    "*OpenUI *Tray: PickOne\n*DefaultTray: A\n"
    "*Tray A: \"\"\n*Tray B: \"\"\n*Tray C: \"\"\n*CloseUI: *Tray\n"
    "*UIConstraints: *Unit Small *Tray C\n"
    "*Include: \"rules.ppd\"\n"
    "*cupsUIConstraints gray: \"*ColorModel Gray *Tray B *Unit\"\n"
    "*cupsUIResolver gray: \"*ColorModel CMYK\"\n"
    "*cupsUIConstraints alone: \"*Tray C\"\n"
    "*OrderDependency: 20 AnySetup *Tray\n";
const char* kRules = "*%% the press's rules among trays\n"
                     "*NonUIConstraints: *Unit Small *Tray B\n";

class RuleSources : public PpdTest {
  protected:
    void SetUp() override {
        PpdTest::SetUp();
        ppd_ = write("main.ppd", kMain);
        // Both files go into the same folder because the *Include gives a bare name.
        write("rules.ppd", kRules);
    }
    std::string ppd_;
};

TEST_F(RuleSources, EveryRuleNamesItsFileAndLine) {
    PPDContextViel* ppd = nullptr;
    ASSERT_EQ(PXPPDOpenCompiledPPDFile(ppd_.c_str(), &ppd), noErr) << PXPPDGetLastError();
    struct Expected {
        SInt32 rule;
        std::string file;
        SInt32 line;
        bool nonUI;
    };
    for (const Expected& e : {Expected{0, "main.ppd", 21, false},
                              {1, "rules.ppd", 2, true},
                              {2, "main.ppd", 23, false},
                              {3, "main.ppd", 25, false}}) {
        const char* file = nullptr;
        SInt32 line = 0;
        Boolean nonUI = false;
        // This must stop the test on failure, since file would still be null when the string is
        // built from it.
        ASSERT_TRUE(PXPPDGetConstraintSource(ppd, e.rule, &file, &line, &nonUI)) << e.rule;
        EXPECT_EQ(std::string(file), path(e.file));
        EXPECT_EQ(line, e.line);
        EXPECT_EQ(bool(nonUI), e.nonUI);
    }
    // With four rules, 4 is the first number past the end and -1 the last before the start.
    EXPECT_FALSE(PXPPDGetConstraintSource(ppd, 4, nullptr, nullptr, nullptr));
    EXPECT_FALSE(PXPPDGetConstraintSource(ppd, -1, nullptr, nullptr, nullptr));
    ppdCloseCompiledPPDFromTicket(ppd, nullptr);
}

TEST_F(RuleSources, ImageKeepsOrderMultiKeywordRulesAndCaseBlindDefaults) {
    auto out = ppdlib::openCompiledPpd(ppd_);
    ASSERT_TRUE(out.ppd) << out.error;
    const ppdlib::ImageView& view = out.ppd->view();
    auto name = [&](int main) { return std::string(view.str(view.main(main).name)); };
    // Option index 0 means that no option was named, so it becomes an empty string here.
    auto option = [&](int o) { return o ? std::string(view.optionKeyword(o)) : std::string(); };

    const ppdlib::MainRecord& color = view.main(view.findMain("ColorModel"));
    EXPECT_TRUE(color.flags & ppdlib::kMainHasOrder);
    EXPECT_EQ(color.orderSection, static_cast<uint8_t>(ppdlib::OrderSection::DocumentSetup));
    EXPECT_FLOAT_EQ(color.order, 10.5f);
    EXPECT_FALSE(view.main(view.findMain("Tray")).flags & ppdlib::kMainHasOrder)
        << "an order outside the keyword's *OpenUI counts for nothing";
    EXPECT_EQ(option(color.defaultOption), "CMYK") << "*DefaultColorMODEL: cmyk names CMYK";

    ASSERT_EQ(view.multiConstraints().size(), 2u) << "a rule of one keyword is kept";
    EXPECT_EQ(view.terms(view.multiConstraints()[1]).size(), 1u);
    const auto& gray = view.multiConstraints()[0];
    EXPECT_EQ(view.str(gray.name), "gray");
    EXPECT_EQ(gray.line, 23u);
    std::vector<std::string> terms;
    for (const auto& t : view.terms(gray))
        terms.push_back(name(t.mainIndex) + "=" + option(t.option));
    // Terms keep the order of the rule's text. "*Unit" has no option there, which gives "Unit="
    // with nothing after the sign.
    EXPECT_EQ(terms, (std::vector<std::string>{"ColorModel=Gray", "Tray=B", "Unit="}));
    ASSERT_EQ(view.resolvers().size(), 1u);
    const auto resolver = view.terms(view.resolvers()[0]);
    ASSERT_EQ(resolver.size(), 1u);
    EXPECT_EQ(name(resolver[0].mainIndex) + "=" + option(resolver[0].option), "ColorModel=CMYK");
}

TEST_F(RuleSources, AnImageFromAnotherBuildIsRebuilt) {
    auto first = ppdlib::openCompiledPpd(ppd_);
    // The image must have reached the cache, because its file is read and altered next.
    ASSERT_TRUE(first.ppd && first.cacheWritten) << first.error;
    const std::string file = ppdlib::cacheFileFor(ppd_);
    std::string image = readFile(file);
    ppdlib::ImageHeader header;
    std::memcpy(&header, image.data(), sizeof header);
    // Flipping one bit gives an id that is sure to differ from the current build's.
    header.buildId ^= 1;
    std::memcpy(image.data(), &header, sizeof header);
    // The changed id is already in the bytes when the sum is taken, and the new sum is then stored
    // in the header. With the old sum left in place, the image could be refused as damaged and the
    // test would say nothing about the build id.
    header.checksum = ppdlib::imageChecksum(
        std::span(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
    std::memcpy(image.data(), &header, sizeof header);
    writeFile(file, image);

    auto second = ppdlib::openCompiledPpd(ppd_);
    ASSERT_TRUE(second.ppd) << second.error;
    EXPECT_TRUE(second.rebuilt) << "a sound image of another build is not trusted";
    EXPECT_EQ(second.ppd->view().buildId(), first.ppd->view().buildId());
    EXPECT_NE(readFile(file), image) << "and it is replaced in the cache";
}

} // namespace
