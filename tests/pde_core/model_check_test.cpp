// Only the supported press's PPD is accepted; the comparison is exact.
#include "pde_test_support.h"

namespace {

// Runs Common_CheckPrinterModel over a table of fixture PPDs: one with the supported maker and
// model, the others with one of those two header lines changed, emptied or removed. Each text goes
// through a temporary file, a session and an opened PPD before the check sees it. The PPD has to
// open with status 0 first, so an expected -30891 can only come from the model check and not from
// a file the library could not read.
TEST(ModelCheck, AcceptsOnlyTheSupportedMakerAndModel) {
    const std::string model = "TORVAND quellix PRESS R4400";
    const std::string staple = pdetest::PickOne("Staple", "None", {"None/Off"});
    // The header without its maker and model lines, to build the odd ones.
    auto without = [&](const std::string& key) {
        std::string text = pdetest::FixturePPD(staple);
        size_t at = text.find("*" + key + ":");
        // The count runs from the asterisk through the line's newline, so no blank line is left
        // behind. The key has to be in the fixture: with at equal to npos, erase would throw.
        return text.erase(at, text.find('\n', at) - at + 1);
    };
    struct Case {
        const char* name;
        std::string ppd;
        OSStatus status;
    } cases[] = {
        {"the supported press", pdetest::FixturePPD(staple), 0},
        {"maker with a trailing space", pdetest::FixturePPD(staple, "TORVAND "), -30891},
        {"maker in other case", pdetest::FixturePPD(staple, "Torvand"), -30891},
        {"no Manufacturer", without("Manufacturer"), -30891},
        {"empty Manufacturer", pdetest::FixturePPD(staple, ""), -30891},
        {"other model", pdetest::FixturePPD(staple, "TORVAND", "TORVAND quellix PRESS R4300"),
         -30891},
        {"longer model name", pdetest::FixturePPD(staple, "TORVAND", model + " Pro"), -30891},
        {"empty ModelName", pdetest::FixturePPD(staple, "TORVAND", ""), -30891},
        {"no ModelName", without("ModelName"), -30891},
        {"end-row text as model", pdetest::FixturePPD(staple, "TORVAND", "__dummy"), -30891},
    };
    test_support::TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        std::string path = dir.write("model" + std::to_string(n++) + ".ppd", c.ppd);
        test_support::PrintSession session(pdetest::SessionOnA4(path));
        test_support::OpenPPD ppd(session);
        ASSERT_EQ(ppd.status(), 0) << c.name << ": " << PXPPDGetLastError();
        EXPECT_EQ(Common_CheckPrinterModel(nullptr, ppd.get()), c.status) << c.name;
    }
    // By now each pass has destroyed its ppd and then its session, so neither is still open when
    // this looks.
    EXPECT_NOTHING_ALIVE();
}

} // namespace
