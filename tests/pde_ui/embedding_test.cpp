// Placing the nib controls in the dialog's user pane.
#include "leak_check.h"
#include "pane_rows.h"

#include <pde/pane_ui.h>

namespace {

using namespace test_support;

Rect Bounds(ControlRef control) {
    Rect r;
    GetControlBounds(control, &r);
    return r;
}

// Top and bottom go into a vector so that one EXPECT_EQ compares both and prints both when they
// differ.
std::vector<SInt16> Vertical(ControlRef control) {
    const Rect r = Bounds(control);
    return {r.top, r.bottom};
}

std::string LabelText(ControlRef label) {
    CFStringRef title = nullptr;
    if (CopyControlTitleAsCFString(label, &title) != 0) return "<none>";
    std::string text = utf8Of(title);
    CFRelease(title);
    return text;
}

// The result starts as null, so a control for which the call stores no parent reads as having
// none.
ControlRef Parent(ControlRef control) {
    ControlRef parent = nullptr;
    GetSuperControl(control, &parent);
    return parent;
}

// Menu items count from 1, hence the loop from 1 up to and including the count. An item without
// text leaves null behind, and CFRelease must not be given null.
std::vector<std::string> MenuItems(MenuRef menu) {
    std::vector<std::string> items;
    for (UInt16 i = 1; i <= CountMenuItems(menu); ++i) {
        CFStringRef text = nullptr;
        CopyMenuItemTextAsCFString(menu, i, &text);
        items.push_back(utf8Of(text));
        if (text) CFRelease(text);
    }
    return items;
}

// The dialog's user pane starts at 20, so the first row sits at 40.
const Rect kPaneBounds = {20, 10, 660, 655};

class EmbeddingTest : public LeakCheckedTest {};

// One table covers the layout rules together: a popup with a separate label, two checkboxes
// sharing a line, a row without options, and a popup after them. The vertical positions given in
// the nib are scattered, so a row that kept its old place would show.
TEST_F(EmbeddingTest, StacksRowsDownThePaneInTableOrder) {
    TestBundle strings({{"Binding", "Binding Edge"}, {"Offset", "Offset Stacking"}});
    TestWindow dialog(kPaneBounds);
    {
        // The inner scope destroys the context and then the nib window while the dialog that
        // received the controls still exists.
        TestWindow nib;
        // The nib's own vertical positions are replaced; left and right stay.
        ControlRef binding =
            nib.popup(303, {200, 150, 220, 400}, {"nib 1", "nib 2", "nib 3", "nib 4"});
        ControlRef bindingLabel = nib.text(302, {300, 20, 316, 140});
        ControlRef offset = nib.checkbox(301, {5, 20, 23, 200});
        ControlRef rotate = nib.checkbox(312, {9, 220, 27, 400});
        ControlRef staple = nib.popup(314, {400, 150, 420, 400});
        ControlRef stapleLabel = nib.text(313, {0, 20, 16, 140});

        // A row reads: keyword, control type, control ID, label ID, and a last number whose low
        // byte tells whether the next row starts a new line. Offset has 0 there, so Rotate180
        // stays beside it; 0x101 has a low byte of 1.
        const auto keys = MakeKeyTable({
            {"Binding", 3, 303, 302, 1},
            {"Offset", 4, 301, 301, 0},
            {"Absent", 3, 390, 391, 1}, // the PPD lacks it: no room taken
            {"Rotate180", 4, 312, 312, 1},
            {"Staple", 3, 314, 313, 0x101}, // only the low byte counts
        });
        // Row 2 is given no options below, and that is what makes it count as absent from the PPD.
        TestContext ctx(5);
        ctx.block.bundle = strings.bundle;
        GiveOptions(&ctx.row(0), 7, "Binding", {{"Left", "Left Edge"}, {"Top", "Top Edge"}});
        GiveOptions(&ctx.row(1), 8, "Offset", {{"False", "Off"}, {"True", "On"}});
        GiveOptions(&ctx.row(3), 9, "Rotate180", {{"False", "Off"}, {"True", "On"}});
        GiveOptions(&ctx.row(4), 12, "Staple",
                    {{"None", "None"},
                     {"One", "One"},
                     {"Two", "Two"},
                     {"Four", "Four"},
                     {"Saddle", "Saddle"}});

        // This is an ASSERT because the checks below read menus and labels that exist only after a
        // successful call.
        ASSERT_EQ(Common_EmbedControls(ctx.get(), dialog.pane, nib.window, keys.data(), nullptr),
                  0);

        // The popup is 20 high, so it fills 40..60. Its label is 16 high and starts two lower,
        // giving 42..58.
        EXPECT_EQ(Vertical(binding), (std::vector<SInt16>{40, 60}));
        EXPECT_EQ(Vertical(bindingLabel), (std::vector<SInt16>{42, 58}));
        // A checkbox is its own label, so it ends two below the line it was put on.
        EXPECT_EQ(Vertical(offset), (std::vector<SInt16>{65, 83}));
        // Same line as Offset: the popup above ends at 60, a gap of 3 gives 63, and the label
        // shift of 2 gives 65.
        EXPECT_EQ(Vertical(rotate), (std::vector<SInt16>{65, 83}));
        // The shift of 2 does not count towards the next line: 63 plus the checkbox height of 18
        // is 81, and the gap of 3 makes 84.
        EXPECT_EQ(Vertical(staple), (std::vector<SInt16>{84, 104}));
        EXPECT_EQ(Vertical(stapleLabel), (std::vector<SInt16>{86, 102}));
        EXPECT_EQ(Bounds(binding).left, 150);
        EXPECT_EQ(Bounds(binding).right, 400);
        EXPECT_EQ(Bounds(rotate).left, 220);

        for (ControlRef c : {binding, bindingLabel, offset, rotate, staple, stapleLabel}) {
            EXPECT_EQ(Parent(c), dialog.pane);
            EXPECT_TRUE(IsControlVisible(c));
        }
        EXPECT_EQ(ctx.row(0).control, binding);
        EXPECT_EQ(ctx.row(0).label, bindingLabel);
        EXPECT_EQ(ctx.row(1).label, offset);
        // A checkbox has no popup menu, so the row's menu stays null even though the row was
        // placed.
        EXPECT_EQ(ctx.row(1).menu, nullptr);
        EXPECT_EQ(ctx.row(2).control, nullptr);

        // Each placed control knows its row and has its hit handler.
        EXPECT_EQ(GetControlReference(binding), 7);
        EXPECT_EQ(GetControlReference(rotate), 9);
        EXPECT_EQ(PXCountEventHandlers(GetControlEventTarget(offset)), 1u);
        EXPECT_EQ(PXCountEventHandlers(GetControlEventTarget(staple)), 1u);

        // Menus hold exactly the offered options, whatever the nib held.
        EXPECT_EQ(ctx.row(0).menu, GetControlPopupMenuHandle(binding));
        EXPECT_EQ(MenuItems(ctx.row(0).menu), (std::vector<std::string>{"Left Edge", "Top Edge"}));
        // A popup's value is the number of the chosen item, so its range must run from 1 to the
        // number of options. The nib's four items have become two here, and the empty Staple popup
        // has grown to five.
        EXPECT_EQ(GetControlMinimum(binding), 1);
        EXPECT_EQ(GetControlMaximum(binding), 2);
        EXPECT_EQ(MenuItems(ctx.row(4).menu).size(), 5u);
        EXPECT_EQ(GetControlMaximum(staple), 5);

        // Labels: the localized name, or the keyword itself, with a colon.
        EXPECT_EQ(LabelText(bindingLabel), "Binding Edge:");
        // Staple has no entry in the test bundle, so its keyword is used as it stands.
        EXPECT_EQ(LabelText(stapleLabel), "Staple:");
    }
}

// A faulty row between a popup placed at 40..60 and a last row that is
// either placed or skipped.
enum class Label { Missing, Text, Unembeddable };

struct DropCase {
    const char* name;
    // When false, the nib holds the label 304 but no control 305 for the row to find.
    bool hasControl;
    Label label;
    bool lastRowPlaced;
    // What the whole call returns, which is not always the error of the faulty row.
    OSStatus expected;
    SInt16 lastRowTop; // where the last row's checkbox ends up
};

// Googletest finds this by its name and argument type, and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

class DroppedRowTest : public LeakCheckedTest, public ::testing::WithParamInterface<DropCase> {};

// The call goes on after a faulty row, and its result is that of the last row it tried. A good row
// afterwards therefore turns the result back to 0, while a row without options is not a try and
// leaves the error standing.
TEST_P(DroppedRowTest, DropsTheRowAndOnlyTheLastAttemptCounts) {
    const DropCase& c = GetParam();
    TestWindow dialog(kPaneBounds);
    {
        TestWindow nib;
        nib.popup(303, {0, 150, 20, 400});
        nib.text(302, {0, 20, 16, 140});
        // The single nib item marks the menu: had the row gone live, its two options would have
        // replaced it.
        ControlRef faulty = c.hasControl ? nib.popup(305, {0, 150, 20, 400}, {"nib"}) : nullptr;
        if (c.label == Label::Text) nib.text(304, {0, 20, 16, 140});
        if (c.label == Label::Unembeddable) {
            // A label that holds the user pane cannot go inside it.
            ControlRef holder = nullptr;
            const Rect all = {0, 0, 700, 700};
            CreateUserPaneControl(nib.window, &all, 0, &holder);
            // With ID 304 the holder is found as the faulty row's label, so the row gets past the
            // lookup and fails later, at the embedding.
            TestWindow::identify(holder, 304);
            // The pane is now a child of the holder. Embedding the holder in the pane would close
            // a loop, which the last case expects to come back as paramErr.
            ASSERT_EQ(EmbedControl(dialog.pane, holder), 0);
        }
        ControlRef next = nib.checkbox(301, {0, 20, 18, 200});

        std::vector<KeyRow> rows = {{"Binding", 3, 303, 302, 1}, {"OutputBin", 3, 305, 304, 1}};
        if (c.lastRowPlaced)
            rows.push_back({"Offset", 4, 301, 301, 1});
        else
            rows.push_back({"Absent", 4, 399, 399, 1});
        const auto keys = MakeKeyTable(rows);
        TestContext ctx(3);
        GiveOptions(&ctx.row(0), 7, "Binding", {{"Left", "Left"}});
        GiveOptions(&ctx.row(1), 8, "OutputBin", {{"Upper", "Upper"}, {"Lower", "Lower"}});
        // The Absent row gets no options, so its missing control 399 is not looked up.
        // LabelNotEmbeddedLast shows this: a lookup would have turned its paramErr into
        // errUnknownControl.
        if (c.lastRowPlaced)
            GiveOptions(&ctx.row(2), 9, "Offset", {{"False", "Off"}, {"True", "On"}});

        EXPECT_EQ(Common_EmbedControls(ctx.get(), dialog.pane, nib.window, keys.data(), nullptr),
                  c.expected);

        // The row is cleared back to the state of one that the PPD lacks, so code that tests the
        // main index or control passes over it.
        const PDECTRLTBL& dropped = ctx.row(1);
        EXPECT_EQ(dropped.mainIndex, 0);
        EXPECT_EQ(dropped.control, nullptr);
        EXPECT_EQ(dropped.label, nullptr);
        EXPECT_EQ(dropped.menu, nullptr);
        EXPECT_EQ(dropped.optionCount, 2) << "the options stay for the context to release";
        if (faulty != nullptr) {
            // A popup whose label failed may stay in the pane, but it is
            // not live: no handler, no reference, its nib menu untouched.
            EXPECT_EQ(Parent(faulty) == dialog.pane, c.label == Label::Unembeddable);
            EXPECT_EQ(PXCountEventHandlers(GetControlEventTarget(faulty)), 0u);
            EXPECT_EQ(GetControlReference(faulty), 0);
            EXPECT_EQ(CountMenuItems(GetControlPopupMenuHandle(faulty)), 1u);
        }
        // The checkbox is 18 high, so it spans 65..83 where no gap was left and 88..106 where the
        // faulty popup had taken its line.
        if (c.lastRowPlaced) {
            EXPECT_EQ(Vertical(next),
                      (std::vector<SInt16>{c.lastRowTop, SInt16(c.lastRowTop + 18)}));
            EXPECT_EQ(ctx.row(2).control, next);
        }
    }
}

// Rows dropped before they are placed leave no gap (the last row lands at
// 63 + 2); a row dropped when embedding fails was placed first (63..83), so
// the last row lands at 86 + 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, DroppedRowTest,
    ::testing::Values(
        DropCase{"NoControlThenPlaced", false, Label::Text, true, 0, 65},
        DropCase{"NoLabelThenPlaced", true, Label::Missing, true, 0, 65},
        DropCase{"LabelNotEmbeddedThenPlaced", true, Label::Unembeddable, true, 0, 88},
        DropCase{"NoControlLast", false, Label::Text, false, errUnknownControl, 0},
        DropCase{"NoLabelLast", true, Label::Missing, false, errUnknownControl, 0},
        DropCase{"LabelNotEmbeddedLast", true, Label::Unembeddable, false, paramErr, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The nib does hold control 303, so it is the lack of options that skips the row, not a failed
// lookup. Having no row to place counts as success.
TEST_F(EmbeddingTest, NothingToPlaceSucceedsAndTouchesNothing) {
    TestWindow dialog(kPaneBounds);
    {
        TestWindow nib;
        ControlRef popup = nib.popup(303, {0, 150, 20, 400});
        const auto keys = MakeKeyTable({{"Binding", 3, 303, 302, 1}});
        TestContext ctx(1);
        EXPECT_EQ(Common_EmbedControls(ctx.get(), dialog.pane, nib.window, keys.data(), nullptr),
                  0);
        EXPECT_EQ(Parent(popup) == dialog.pane, false);
    }
}

// Control IDs pair a signature with a number, and another owner may use the same numbers. The
// foreign checkbox has number 301 but a different signature, so looking up 301 must fail although
// such a control is in the window.
TEST_F(EmbeddingTest, LookupUsesThePaneSignatureAndBoundsMoveBothWays) {
    TestWindow window;
    ControlRef ours = window.checkbox(300, {10, 20, 28, 200});
    ControlRef foreign = nullptr;
    const Rect r = {40, 20, 58, 200};
    CreateCheckBoxControl(window.window, &r, CFSTR("x"), 0, true, &foreign);
    const ControlID otherSignature = {PLATFORM_FOURCC('q', 'z', 's', 't'), 301};
    SetControlID(foreign, &otherSignature);

    ControlRef found = nullptr;
    EXPECT_EQ(Common_GetControlByID(window.window, 300, &found), 0);
    EXPECT_EQ(found, ours);
    EXPECT_NE(Common_GetControlByID(window.window, 301, &found), 0);

    // The first amount moves vertically and the second horizontally, and the size is kept: top 10
    // - 5 = 5, bottom 28 - 5 = 23, left 20 + 7 = 27, right 200 + 7 = 207.
    EXPECT_EQ(Common_AdjustControlBounds(ours, -5, 7), 0);
    const Rect moved = Bounds(ours);
    EXPECT_EQ((std::vector<SInt16>{moved.top, moved.left, moved.bottom, moved.right}),
              (std::vector<SInt16>{5, 27, 23, 207}));
}

} // namespace
