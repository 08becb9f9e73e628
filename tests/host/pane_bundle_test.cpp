// Each pane bundle on its own in the dialog: what it shows for a PPD, how
// it keeps the ticket's PPD dictionary, its summary, its refusal of another
// maker's PPD, and that it leaves nothing alive.
#include "leak_check.h"
#include "open_ppd.h"
#include "support/host_test_support.h"

#include <pde/key_tables.h>
#include <platform/ppd_library.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

using namespace pane_harness;
using test_support::TempDir;

namespace {

// The parameter of PaneBundleTest: each row runs the whole set of its tests once against one pane
// bundle. The strings are facts about that bundle and the sample PPD, so a change of control ID,
// option text or row order in a pane needs a matching change here.
struct Deliverable {
    std::string bundle;    // folder name without ".plugin"
    // Joined to a key-table row's ctrlID with a colon, so "qzfn" and 301 give the control ID
    // "qzfn:301".
    std::string signature; // of its control IDs
    // One of its keywords, a non-default option of it, and how the pane shows it.
    std::string seedKeyword, seedOption, seedId, seedShown;
    // A popup row followed by another popup row.
    std::string dropKeyword, droppedId, nextId;
};

// The shown text can differ from the PPD option: Center appears as "Centre". Offset's "[x]" stands
// for a ticked checkbox, which the test checks by its value of 1 and not by this text.
const std::vector<Deliverable> kDeliverables{
    {"Finishing", "qzfn", "Offset", "True", "qzfn:301", "[x]", "Binding", "qzfn:303", "qzfn:305"},
    {"Setup", "qzst", "QZMediaColor", "Ivory", "qzst:103", "Ivory", "QZMediaWeight", "qzst:106",
     "qzst:108"},
    {"ImageLayout", "qzim", "PrintPosition", "Center", "qzim:201", "Centre", "Resolution",
     "qzim:206", "qzim:208"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Deliverable.
void PrintTo(const Deliverable& d, std::ostream* out) {
    *out << d.bundle;
}

// Becomes the last part of the test's name, so bundle names must be unique and made of letters,
// digits or underscores only.
std::string nameOf(const ::testing::TestParamInfo<Deliverable>& info) {
    return info.param.bundle;
}

// The keyword is a Pascal string: byte 0 holds the length and the text starts at byte 1 with no
// terminator to rely on. A length byte of 6 followed by "Offset" gives "Offset".
std::string keywordOf(const KEYTABLE_PPD& row) {
    return std::string(reinterpret_cast<const char*>(row.keyword + 1), row.keyword[0]);
}

// The pane's own key table, as its plug-in exports it.
std::vector<KEYTABLE_PPD> keyTableOf(const std::string& bundlePath) {
    // The final true marks the path as a directory, which a bundle is.
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bundlePath.c_str()),
        static_cast<CFIndex>(bundlePath.size()), true);
    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
    CFRelease(url);
    std::vector<KEYTABLE_PPD> rows;
    if (bundle == nullptr) return rows;
    // The exported symbol is itself a pointer variable, so the lookup yields the address of that
    // pointer. That is why there are two levels of indirection and two null tests before the walk.
    auto table = static_cast<const KEYTABLE_PPD* const*>(
        CFBundleGetDataPointerForName(bundle, CFSTR("kCurrentPPDKeyTable")));
    // An index of -1 ends the table; that row is not copied.
    if (table != nullptr && *table != nullptr)
        for (const KEYTABLE_PPD* row = *table; row->index != -1; ++row)
            rows.push_back(*row);
    // Released only after the rows are copied out, because the table lives in the bundle's own
    // data.
    CFRelease(bundle);
    return rows;
}

// The control IDs the pane should show: one per key-table row whose
// keyword the dialog's PPD offers options for.
std::set<std::string> expectedControls(const PrintDialog& dialog,
                                       const std::vector<KEYTABLE_PPD>& table,
                                       const std::string& signature) {
    // Worked out from the PPD and the key table alone, without asking the pane, so that comparing
    // it with shownControls is a real check. A PPD that cannot be opened gives an empty set.
    std::set<std::string> ids;
    test_support::OpenPPD ppd(dialog.printerInfoTicket());
    if (ppd.get() == nullptr) return ids;
    for (const KEYTABLE_PPD& row : table) {
        // A main index of 0 means the PPD lacks the keyword; one that is present but has no
        // options is left out too.
        SInt16 mainIndex = ppdGetMainIndex(ppd.get(), row.keyword);
        if (mainIndex != 0 && ppdCountUIOptions(ppd.get(), mainIndex) > 0)
            ids.insert(signature + ":" + std::to_string(row.ctrlID));
    }
    return ids;
}

// Being a set, this drops order and duplicates: it tells which controls are shown, not where or
// how often.
std::set<std::string> shownControls(const PaneView& view) {
    std::set<std::string> ids;
    for (const ControlView& c : view.controls())
        ids.insert(c.id);
    return ids;
}

// Dialogs are locals of the test bodies, so they are destroyed before the fixture is torn down,
// while dir_ lasts for the whole test and keeps the files their setups point to.
class PaneBundleTest : public test_support::LeakCheckedTest,
                       public ::testing::WithParamInterface<Deliverable> {
  protected:
    // Swaps the sample's plug-in folder for one with just the bundle under test, which is why the
    // tests can take panes()[0] as that pane.
    DialogSetup alone() {
        DialogSetup setup = host_test::sampleSetup();
        setup.pluginDir = host_test::onePaneFolder(dir_, GetParam().bundle);
        return setup;
    }
    TempDir dir_;
};

TEST_P(PaneBundleTest, ShowsAControlForEveryKeywordThePPDOffers) {
    PrintDialog dialog(alone());
    ASSERT_TRUE(dialog.hasPanes()) << dialog.failures().front();
    std::vector<KEYTABLE_PPD> table = keyTableOf(dialog.panes()[0].bundlePath);
    // Without this, a table that failed to load would let two empty sets compare equal.
    ASSERT_FALSE(table.empty());
    std::set<std::string> expected = expectedControls(dialog, table, GetParam().signature);
    EXPECT_EQ(expected.size(), table.size()) << "the sample PPD offers every keyword of the pane";
    EXPECT_EQ(shownControls(dialog.show()), expected);
}

// Seeds a settings file with foreign entries and one of the pane's own, opens the dialog on it,
// prints, and compares the printed dictionary both ways: nothing lost or altered, nothing added.
TEST_P(PaneBundleTest, KeepsItsOwnEntriesOfThePPDDictionaryAndNoOthers) {
    const Deliverable& d = GetParam();
    const std::string seeded = dir_.file("seeded.plist");
    const std::map<std::string, std::string> foreign{{"QZNotAPaneKeyword", "Whatever"},
                                                     {"Staple", "DualLeft"},
                                                     {"MediaType", "Recycled"},
                                                     {"Resolution", "600dpi"}};
    {
        PMPrintSession session = nullptr;
        PMTicketRef ticket = kPMNoTicket;
        ASSERT_EQ(PMCreateSession(&session), noErr);
        ASSERT_EQ(PXSessionCreateTicket(session, kPMPrintSettingsTicketType, &ticket), noErr);
        CFMutableDictionaryRef ppd = nullptr;
        ASSERT_EQ(PMTicketGetPPDDict(ticket, 0, 0, &ppd), noErr);
        auto put = [&](const std::string& key, const std::string& value) {
            CFStringRef k = CFStringCreateWithCString(nullptr, key.c_str(), kCFStringEncodingUTF8);
            CFStringRef v =
                CFStringCreateWithCString(nullptr, value.c_str(), kCFStringEncodingUTF8);
            // The two strings come from Create calls, so this code owns a reference to each and
            // gives it up once the entry is set.
            CFDictionarySetValue(ppd, k, v);
            CFRelease(k);
            CFRelease(v);
        };
        for (const auto& [key, value] : foreign)
            put(key, value);
        put(d.seedKeyword, d.seedOption);
        // The entries were put straight into the ticket's dictionary, so the file must be written
        // after them and before the session is released.
        ASSERT_EQ(PXTicketWriteToFile(ticket, seeded.c_str(), nullptr), noErr);
        PMRelease(session);
    }
    DialogSetup setup = alone();
    setup.settingsFile = seeded;
    PrintDialog dialog(setup);
    ASSERT_TRUE(dialog.hasPanes()) << dialog.failures().front();
    PaneView view = dialog.show();
    const ControlView* seededControl = view.find(d.seedId);
    ASSERT_NE(seededControl, nullptr);
    if (seededControl->kind == ControlKind::Checkbox)
        EXPECT_EQ(seededControl->value, 1);
    else
        EXPECT_EQ(seededControl->chosenText(), d.seedShown);

    std::map<std::string, std::string> printed = dialog.print().ppd;
    // Its own keywords are all there, with what it loaded; no other entry changed.
    std::vector<KEYTABLE_PPD> table = keyTableOf(dialog.panes()[0].bundlePath);
    // Uses count because operator[] would insert a missing key with an empty value and hide its
    // absence.
    for (const KEYTABLE_PPD& row : table)
        EXPECT_EQ(printed.count(keywordOf(row)), 1u) << keywordOf(row);
    EXPECT_EQ(printed[d.seedKeyword], d.seedOption);
    std::set<std::string> own;
    for (const KEYTABLE_PPD& row : table)
        own.insert(keywordOf(row));
    // A foreign key can belong to the pane under test, as Resolution does for ImageLayout. The
    // pane may then set it, so only keys outside its table must keep their value.
    for (const auto& [key, value] : foreign) {
        if (own.count(key) == 0) {
            EXPECT_EQ(printed[key], value) << key;
        }
    }
    // The reverse check: a printed key that is neither the pane's own nor seeded fails here.
    for (const auto& entry : printed)
        EXPECT_TRUE(own.count(entry.first) != 0 || foreign.count(entry.first) != 0)
            << entry.first << " written by the pane";
}

TEST_P(PaneBundleTest, GivesASummaryPairForEachControl) {
    PrintDialog dialog(alone());
    ASSERT_TRUE(dialog.hasPanes());
    PaneView view = dialog.show();
    std::vector<PaneSummary> summary = dialog.summary();
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].title, view.title);
    EXPECT_EQ(summary[0].items.size(), view.controls().size());
    for (const SummaryItem& item : summary[0].items) {
        EXPECT_FALSE(item.title.empty());
        EXPECT_FALSE(item.value.empty()) << item.title;
    }
}

// A refused pane still has its entry in panes(), with the error in initStatus. The test then
// checks that no controls stayed in its user pane and no event handler on the Print button.
TEST_P(PaneBundleTest, RefusesAPPDOfAnotherMakerWithNothingLeftBehind) {
    DialogSetup setup = alone();
    setup.ppdPath = host_test::foreignMakerPPD(dir_);
    PrintDialog dialog(setup);
    ASSERT_EQ(dialog.panes().size(), 1u);
    EXPECT_EQ(dialog.panes()[0].initStatus, -30891);
    // Starts at a value other than 0, so a count that is never written cannot pass as zero.
    UInt16 embedded = 99;
    CountSubControls(dialog.userPane(0), &embedded);
    EXPECT_EQ(embedded, 0);
    EXPECT_EQ(PXCountEventHandlers(GetControlEventTarget(dialog.printButton())), 0u);
}

// Records each control's top with the full PPD, then opens a second dialog on a PPD without one
// keyword and checks that the rows below moved up by exactly one row.
TEST_P(PaneBundleTest, KeywordsThePPDLacksTakeNoRoom) {
    const Deliverable& d = GetParam();
    Rect dropped{}, next{};
    std::map<std::string, SInt16> fullTops;
    {
        PrintDialog full(alone());
        ASSERT_TRUE(full.hasPanes());
        for (const ControlView& c : full.show().controls())
            fullTops[c.id] = c.bounds.top;
        // Checked first because operator[] would add a missing ID with a top of 0 and spoil the
        // distance below.
        ASSERT_TRUE(fullTops.count(d.droppedId) && fullTops.count(d.nextId));
        dropped.top = fullTops[d.droppedId];
        next.top = fullTops[d.nextId];
    }
    DialogSetup setup = alone();
    setup.ppdPath = host_test::ppdWithout(dir_, {d.dropKeyword});
    PrintDialog reduced(setup);
    ASSERT_TRUE(reduced.hasPanes()) << reduced.failures().front();
    PaneView view = reduced.show();
    EXPECT_EQ(view.find(d.droppedId), nullptr);
    // The distance between the two tops, so it includes the gap between rows. This holds only if
    // nextId is the row directly after droppedId.
    const SInt16 rise = static_cast<SInt16>(next.top - dropped.top);
    for (const ControlView& c : view.controls()) {
        ASSERT_TRUE(fullTops.count(c.id)) << c.id;
        const SInt16 was = fullTops[c.id];
        // With tops of 100 for the dropped row and 126 for the next, rise is 26: a control at 152
        // must now be at 126, while one at 100 or higher up stays put.
        EXPECT_EQ(c.bounds.top, was > dropped.top ? was - rise : was) << c.id;
    }
}

// Five tests over three rows give fifteen, with names such as
// EachPane/PaneBundleTest.KeywordsThePPDLacksTakeNoRoom/Setup.
INSTANTIATE_TEST_SUITE_P(EachPane, PaneBundleTest, ::testing::ValuesIn(kDeliverables), nameOf);

// A real production press's PPD from the corpus, made to name our press.
const char* kCorpusPPD = "openprinting-ppds:0/ppd/openprinting/Canon/cnadvc9065x1g.ppd";

// Runs all three panes in one dialog. It does not use the fixture, so it makes its own temporary
// folder and calls the leak check itself.
TEST(PaneBundleCorpusTest, EachPaneShowsExactlyTheKeywordsItSharesWithAProductionPPD) {
    TempDir dir;
    const std::string raw = dir.file("corpus.ppd");
    const std::string command = std::string("/usr/lib/cups/driver/openprinting-ppds cat '") +
                                kCorpusPPD + "' > '" + raw + "' 2>/dev/null";
    // A failed command and an empty output both count as a missing corpus, and the test is skipped
    // instead of failing.
    if (std::system(command.c_str()) != 0 || test_support::readFile(raw).empty())
        GTEST_SKIP() << "the PPD corpus is not installed";
    const std::string ppdPath = dir.file("press.ppd");
    test_support::writeFile(ppdPath, host_test::asPressPPD(test_support::readFile(raw)));
    {
        DialogSetup setup = host_test::sampleSetup();
        setup.ppdPath = ppdPath;
        setup.collate.reset();
        PrintDialog dialog(setup);
        ASSERT_EQ(dialog.panes().size(), 3u);
        // Keyed by the pane's name, not its bundle folder: "image-layout" here, ImageLayout in
        // kDeliverables. An unknown name makes at() throw.
        const std::map<std::string, std::string> signatures{
            {"finishing", "qzfn"}, {"image-layout", "qzim"}, {"setup", "qzst"}};
        size_t shownInAll = 0;
        for (const PaneInfo& pane : dialog.panes()) {
            ASSERT_TRUE(pane.initialized) << pane.title << ": " << describeStatus(pane.initStatus);
            // show() gives the current pane, so the switch has to come first.
            dialog.switchTo(pane.name);
            std::set<std::string> expected =
                expectedControls(dialog, keyTableOf(pane.bundlePath), signatures.at(pane.name));
            std::set<std::string> shown = shownControls(dialog.show());
            EXPECT_EQ(shown, expected) << pane.title;
            shownInAll += shown.size();
        }
        // Empty sets would match in the loop above, so a minimum is needed. More than 3 over three
        // panes means at least one pane shows two or more controls.
        EXPECT_GT(shownInAll, 3u) << "the corpus PPD shares too little to tell anything";
        // Printing before the dialog closes brings that path under the leak check as well.
        dialog.print();
    }
    // Must stay outside the block above, since the dialog's own objects live until that block
    // ends.
    EXPECT_NOTHING_ALIVE();
}

} // namespace
