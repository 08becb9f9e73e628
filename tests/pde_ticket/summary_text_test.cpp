// The pane's title and value pairs for the dialog's summary.
#include "leak_check.h"
#include "pane_rows.h"

#include <pde/ticket_sync.h>

namespace {

using namespace test_support;

// Fills rows by hand, lets Common_CreateSummaryText add to a title and a value array, and compares
// both as plain strings. A title is the keyword's entry in the bundle's strings table, or the
// keyword itself where there is none; a value is the translation of the option the control shows.
// Row i is read with key row i, and the two arrays must stay in step because a pair is held
// together only by its index.
std::vector<std::string> Texts(CFArrayRef array) {
    std::vector<std::string> out;
    for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
        out.push_back(utf8Of(CFArrayGetValueAtIndex(array, i)));
    }
    return out;
}

// Owns the two arrays that the call fills. A capacity of 0 means they can grow, and the callbacks
// make them hold a reference to what is added until they are released.
struct Summary {
    CFMutableArrayRef titles = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    CFMutableArrayRef values = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    ~Summary() {
        CFRelease(titles);
        CFRelease(values);
    }
};

class SummaryTextTest : public LeakCheckedTest {};

TEST_F(SummaryTextTest, PairsEachShownKeywordWithTheOptionItShows) {
    // Rotate180 and Binding have no entry here, so their titles fall back to the keywords.
    TestBundle strings({{"Staple", "Stapling"}, {"Offset", "Offset Stacking"}});
    TestWindow window;
    const auto keys = MakeKeyTable({{"Staple", 3, 314, 313, 1},
                                    {"Offset", 4, 301, 301, 0},
                                    {"Rotate180", 4, 312, 312, 1},
                                    {"Binding", 3, 303, 302, 1},
                                    {"Fold", 3, 318, 317, 1},
                                    {"Punch", 4, 316, 316, 1},
                                    {"DateStamp", 3, 320, 319, 1}});
    TestContext ctx(7);
    // The context only borrows the bundle. strings is declared first and therefore destroyed after
    // the context.
    ctx.block.bundle = strings.bundle;

    GiveOptions(&ctx.row(0), 5, "Staple", {{"None", "Off"}, {"One", "One Staple"}});
    // The menu items are called a and b, unlike the options, so "Off" can only come from the
    // option's translation.
    ctx.row(0).control = window.popup(314, {0, 0, 20, 100}, {"a", "b"});
    ctx.row(0).menu = GetControlPopupMenuHandle(ctx.row(0).control);
    SetControlValue(ctx.row(0).control, 1);

    GiveOptions(&ctx.row(1), 6, "Offset", {{"False", "Off"}, {"True", "On"}});
    ctx.row(1).control = window.checkbox(301, {0, 0, 18, 100});
    // Checkbox value 1 is position 1, True, whose translation is "On".
    SetControlValue(ctx.row(1).control, 1);

    GiveOptions(&ctx.row(2), 7, "Rotate180", {{"False", "Upright"}, {"True", "Turned"}});
    ctx.row(2).control = window.checkbox(312, {0, 0, 18, 100});
    DisableControl(ctx.row(2).control); // still shows what it shows

    // The key row's type decides the position, even without a menu.
    GiveOptions(&ctx.row(3), 8, "Binding", {{"Left", "Left Edge"}, {"Top", "Top Edge"}});
    ctx.row(3).control = window.popup(303, {0, 0, 20, 100}, {"a", "b"});
    // Read as a popup, value 2 is position 1, "Top Edge". Read as a checkbox it would be position
    // 2, past the two options.
    SetControlValue(ctx.row(3).control, 2);

    // Dropped at embedding: no pair even though it has options.
    GiveOptions(&ctx.row(4), 9, "Fold", {{"None", "Off"}});
    ctx.row(4).mainIndex = 0;

    // A ticked checkbox whose keyword offers one option has no pair.
    GiveOptions(&ctx.row(5), 10, "Punch", {{"None", "Off"}});
    ctx.row(5).control = window.checkbox(316, {0, 0, 18, 100});
    // Value 1 asks for position 1, but there is only position 0.
    SetControlValue(ctx.row(5).control, 1);

    // Row 6 has no control: never placed.
    GiveOptions(&ctx.row(6), 11, "DateStamp", {{"Off", "Off"}});

    Summary summary;
    EXPECT_EQ(Common_CreateSummaryText(ctx.get(), summary.titles, summary.values, keys.data()), 0);
    // Pairs come in row order, and the rows left out leave no gap.
    EXPECT_EQ(Texts(summary.titles),
              (std::vector<std::string>{"Stapling", "Offset Stacking", "Rotate180", "Binding"}));
    EXPECT_EQ(Texts(summary.values),
              (std::vector<std::string>{"Off", "On", "Upright", "Top Edge"}));
}

TEST_F(SummaryTextTest, APaneWithNothingShownGivesNoPairs) {
    const auto keys = MakeKeyTable({{"Staple", 3, 314, 313, 1}, {"Offset", 4, 301, 301, 1}});
    // The rows are left as created, zeroed and without controls, and no bundle is set. The call
    // still returns 0.
    TestContext ctx(2);
    Summary summary;
    EXPECT_EQ(Common_CreateSummaryText(ctx.get(), summary.titles, summary.values, keys.data()), 0);
    EXPECT_EQ(CFArrayGetCount(summary.titles), 0);
    EXPECT_EQ(CFArrayGetCount(summary.values), 0);
}

} // namespace
