// The three panes in one session: what one pane or the dialog chooses
// constrains the others through the ticket and the PPD's constraints.
#include "leak_check.h"
#include "support/host_test_support.h"

#include <gtest/gtest.h>

using namespace pane_harness;

namespace {

class PaneConstraintsTest : public test_support::LeakCheckedTest {};

using host_test::control;

bool itemEnabled(const ControlView& popup, const std::string& text) {
    for (const MenuItemView& item : popup.items)
        if (item.text == text) return item.enabled;
    throw std::runtime_error(popup.label + " has no item " + text);
}

// Whether the item can be chosen: its control is enabled and so is it.
bool choosable(PrintDialog& dialog, const std::string& pane, const std::string& id,
               const std::string& item) {
    dialog.switchTo(pane);
    const ControlView popup = control(dialog.show(), id);
    return popup.enabled && itemEnabled(popup, item);
}

TEST_F(PaneConstraintsTest, AChoiceInOnePaneDisablesWhatItForbidsInAnother) {
    PrintDialog dialog(host_test::sampleSetup());
    ASSERT_TRUE(choosable(dialog, "finishing", "qzfn:314", "1 Staple (Top Left)"));
    ASSERT_TRUE(choosable(dialog, "finishing", "qzfn:309", "Long Edge"));
    dialog.switchTo("setup");
    dialog.choose("qzst:101", "Transparency");
    // Transparencies are neither stapled nor printed on both sides.
    EXPECT_FALSE(choosable(dialog, "finishing", "qzfn:314", "1 Staple (Top Left)"));
    EXPECT_FALSE(choosable(dialog, "finishing", "qzfn:309", "Long Edge"));
    try {
        dialog.choose("qzfn:314", "1 Staple (Top Left)");
        ADD_FAILURE() << "a forbidden staple was accepted";
    } catch (const HarnessError& e) {
        EXPECT_EQ(e.outcome(), Outcome::Refused) << e.what();
    }
    // And back: plain paper frees them again.
    dialog.switchTo("setup");
    dialog.choose("qzst:101", "Plain");
    EXPECT_TRUE(choosable(dialog, "finishing", "qzfn:314", "1 Staple (Top Left)"));
}

TEST_F(PaneConstraintsTest, ThePanesRepairAForbiddenChoiceAnotherPaneLeftInTheTicket) {
    PrintDialog dialog(host_test::sampleSetup());
    dialog.choose("qzfn:314", "1 Staple (Top Left)");
    // Once stapled, the dialog offers no transparencies; another pane that
    // stored them in the ticket anyway is overruled at the next Sync.
    dialog.switchTo("setup");
    EXPECT_FALSE(choosable(dialog, "setup", "qzst:101", "Transparency"));
    CFMutableDictionaryRef ppd = nullptr;
    ASSERT_EQ(PMTicketGetPPDDict(dialog.printSettingsTicket(), 0, 0, &ppd), noErr);
    CFDictionarySetValue(ppd, CFSTR("MediaType"), CFSTR("Transparency"));
    PrintResult printed = dialog.print();
    EXPECT_EQ(printed.ppd["Staple"], "None");
}

TEST_F(PaneConstraintsTest, APaneRepairsForbiddenSettingsLoadedFromAFile) {
    test_support::TempDir dir;
    const std::string saved = dir.file("forbidden.plist");
    {
        PrintDialog writer(host_test::sampleSetup());
        writer.choose("qzfn:314", "1 Staple (Top Left)");
        writer.print();
        // Another pane of another dialog stored transparencies beside the staple.
        CFMutableDictionaryRef ppd = nullptr;
        ASSERT_EQ(PMTicketGetPPDDict(writer.printSettingsTicket(), 0, 0, &ppd), noErr);
        CFDictionarySetValue(ppd, CFSTR("MediaType"), CFSTR("Transparency"));
        writer.saveSettings(saved);
    }
    DialogSetup setup = host_test::sampleSetup();
    setup.settingsFile = saved;
    PrintDialog dialog(setup);
    EXPECT_EQ(control(dialog.show(), "qzfn:314").chosenText(), "Off");
    EXPECT_EQ(dialog.print().ppd["Staple"], "None");
}

// What the dialog itself sets constrains the panes: each case names a
// pane's item that is free by default and forbidden by the setting.
TEST_F(PaneConstraintsTest, TheDialogsPaperDuplexCollationAndFeedConstrainThePanes) {
    struct Case {
        const char* what;
        void (*apply)(DialogSetup&);
        std::string pane, id, item;
    };
    const std::vector<Case> cases{
        {"paper", [](DialogSetup& s) { s.paper = "A6"; }, "finishing", "qzfn:314",
         "1 Staple (Top Left)"},
        {"paper by name", [](DialogSetup& s) { s.paper = "Envelope DL"; }, "finishing", "qzfn:314",
         "1 Staple (Top Left)"},
        {"scaled paper wins",
         [](DialogSetup& s) {
             s.paper = "A4";
             s.scaleToPaper = "A6";
         },
         "finishing", "qzfn:314", "1 Staple (Top Left)"},
        {"collation", [](DialogSetup& s) { s.collate = false; }, "finishing", "qzfn:314",
         "1 Staple (Top Left)"},
        {"duplex", [](DialogSetup& s) { s.duplex = kPMDuplexNoTumble; }, "setup", "qzst:101",
         "Transparency"},
        {"duplex edge", [](DialogSetup& s) { s.duplex = kPMDuplexNoTumble; }, "finishing",
         "qzfn:309", "Short Edge"},
        {"manual feed", [](DialogSetup& s) { s.feed = "manual"; }, "setup", "qzst:101",
         "Tab Stock"},
        {"input slot", [](DialogSetup& s) { s.feed = "Tray1"; }, "setup", "qzst:101", "Envelope"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            PrintDialog free(host_test::sampleSetup());
            EXPECT_TRUE(choosable(free, c.pane, c.id, c.item));
        }
        DialogSetup setup = host_test::sampleSetup();
        c.apply(setup);
        PrintDialog constrained(setup);
        EXPECT_FALSE(choosable(constrained, c.pane, c.id, c.item));
    }
}

TEST_F(PaneConstraintsTest, InstalledEquipmentDecidesWhatThePanesOffer) {
    DialogSetup setup = host_test::sampleSetup();
    {
        PrintDialog standard(setup);
        EXPECT_FALSE(choosable(standard, "finishing", "qzfn:316", "3 Holes"));
    }
    setup.installed["HolePunchUnit"] = "2_3Hole";
    {
        PrintDialog other(setup);
        EXPECT_TRUE(choosable(other, "finishing", "qzfn:316", "3 Holes"));
        EXPECT_FALSE(choosable(other, "finishing", "qzfn:316", "4 Holes"));
    }
    // Without the finisher, the punch unit that hangs on it goes too.
    setup.installed = {{"Finisher", "None"}, {"HolePunchUnit", "None"}};
    PrintDialog bare(setup);
    bare.switchTo("finishing");
    EXPECT_FALSE(control(bare.show(), "qzfn:316").enabled);
}

TEST_F(PaneConstraintsTest, EquipmentStillRulesOutOptionsAfterTheDialogChangesThePaper) {
    PrintDialog dialog(host_test::sampleSetup());
    ASSERT_FALSE(choosable(dialog, "finishing", "qzfn:316", "3 Holes"));

    // The page setup picks another paper while the dialog is open; the pane
    // reads its option states again when it next opens.
    PMTicketRef paperInfo = kPMNoTicket;
    ASSERT_EQ(PMTicketGetTicket(dialog.pageFormatTicket(), kPMPaperInfoTicketType, 0, &paperInfo),
              noErr);
    ASSERT_EQ(PMTicketSetCFString(paperInfo, kPMPPDPaperNameKey, CFSTR("A3")), noErr);
    dialog.switchTo("setup");

    EXPECT_FALSE(choosable(dialog, "finishing", "qzfn:316", "3 Holes"));
    EXPECT_TRUE(choosable(dialog, "finishing", "qzfn:316", "2 Holes"));
}

} // namespace
