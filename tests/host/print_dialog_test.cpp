// The dialog with the three built panes on the press's PPD: loading,
// showing, choosing, refusing, summary, print and saved settings.
#include "leak_check.h"
#include "pane_bundles.h"
#include "ppd_cache.h"
#include "support/host_test_support.h"

#include <gtest/gtest.h>
#include <pane_harness/job_code.h>

#include <algorithm>
#include <filesystem>

using namespace pane_harness;
using test_support::TempDir;

namespace {

// The dialogs are locals of the test bodies, so they are destroyed before the fixture is torn
// down.
class PrintDialogTest : public test_support::LeakCheckedTest {};

using host_test::control;

// Turns the exception from choose() into a value that can be compared. Done means the choice was
// accepted; an exception of another type passes through and fails the test.
Outcome refusal(PrintDialog& dialog, const std::string& label, const std::string& item) {
    try {
        dialog.choose(label, item);
    } catch (const HarnessError& e) {
        return e.outcome();
    }
    return Outcome::Done;
}

TEST_F(PrintDialogTest, LoadsThePanesAndShowsEachOfThem) {
    PrintDialog dialog(host_test::sampleSetup());
    // The message is evaluated only when the check fails, so front() is not reached while the list
    // is empty.
    EXPECT_TRUE(dialog.failures().empty()) << dialog.failures().front();
    std::vector<std::string> names;
    for (const PaneInfo& pane : dialog.panes()) {
        EXPECT_TRUE(pane.initialized) << pane.title << ": " << describeStatus(pane.initStatus);
        names.push_back(pane.name);
    }
    // The order matters beyond this test: others take panes()[2] and summary()[2] to be Setup.
    EXPECT_EQ(names, (std::vector<std::string>{"finishing", "image-layout", "setup"}));
    // A new dialog opens on finishing, the first pane, so later tests can use its controls without
    // switching.
    EXPECT_EQ(dialog.currentPane(), 0);

    // The control expected at the start of the first row in each pane.
    const std::map<std::string, std::string> firstControl{
        {"finishing", "qzfn:300"}, {"image-layout", "qzim:201"}, {"setup", "qzst:101"}};
    for (const auto& [name, id] : firstControl) {
        dialog.switchTo(name);
        PaneView view = dialog.show();
        EXPECT_EQ(view.bundleId, "com.torvand.print.pde.R4400." +
                                     std::string(name == "image-layout" ? "ImageLayout"
                                                 : name == "setup"      ? "Setup"
                                                                        : "Finishing"));
        // ASSERT, because front() on an empty list of rows in the next line would be undefined.
        ASSERT_FALSE(view.lines.empty()) << name;
        EXPECT_EQ(view.lines.front().front().id, id);
        // Rows read top to bottom, and a row's controls left to right.
        for (size_t i = 1; i < view.lines.size(); ++i)
            EXPECT_LT(view.lines[i - 1].front().bounds.top, view.lines[i].front().bounds.top);
        // A label that only repeats the control's id counts as no label.
        for (const ControlView& c : view.controls())
            EXPECT_FALSE(c.label.empty() || c.label == c.id) << c.id;
    }
}

TEST_F(PrintDialogTest, PanesAreFoundByNameTitleOrBundle) {
    PrintDialog dialog(host_test::sampleSetup());
    ASSERT_EQ(dialog.panes().size(), 3u);
    // Taken from the dialog instead of being written out, so the test does not depend on the
    // wording of the title.
    const std::string setupTitle = dialog.panes()[2].title;
    for (const std::string& name :
         {std::string("setup"), setupTitle, std::string("com.torvand.print.pde.R4400.Setup"),
          std::string("SETUP")}) {
        // Going back first makes each name prove itself: if switchTo(name) did nothing, the
        // current pane would still be 0 and not 2.
        dialog.switchTo("finishing");
        dialog.switchTo(name);
        EXPECT_EQ(dialog.currentPane(), 2) << name;
    }
    try {
        dialog.switchTo("stapler");
        FAIL() << "an unknown pane was accepted";
    } catch (const HarnessError& e) {
        EXPECT_EQ(e.outcome(), Outcome::Refused);
        // The refusal must list the names that would have worked, in the order of the panes.
        EXPECT_NE(std::string(e.what()).find("finishing, image-layout, setup"), std::string::npos)
            << e.what();
    }
}

TEST_F(PrintDialogTest, ChoicesReachTheControlsAndTheTicket) {
    PrintDialog dialog(host_test::sampleSetup());
    dialog.switchTo("setup");
    // The label is read from the control, so the choice by label holds whatever the text is.
    const std::string paperType = control(dialog.show(), "qzst:101").label;
    dialog.choose(paperType, "Recycled"); // a popup by its label and item text
    dialog.choose("qzst:104", "on");      // a checkbox by its id
    dialog.switchTo("finishing");
    dialog.choose("qzfn:314", "2"); // a popup item by number
    PaneView finishing = dialog.show();
    // The number given is the value the popup then has: "2" selects item 2, which comes out as
    // Staple=TopLeft in the print below.
    EXPECT_EQ(control(finishing, "qzfn:314").value, 2);

    // Finishing was opened in between, so this checks that Setup kept its choices while another
    // pane was current.
    dialog.switchTo("setup");
    PaneView setup = dialog.show();
    EXPECT_EQ(control(setup, "qzst:101").chosenText(), "Recycled");
    EXPECT_EQ(control(setup, "qzst:104").value, 1);

    // Setup is current, yet the result must also hold Staple from Finishing: print collects from
    // the panes together, not from the open one alone.
    PrintResult printed = dialog.print();
    EXPECT_EQ(printed.ppd["MediaType"], "Recycled");
    EXPECT_EQ(printed.ppd["Prepunched"], "True");
    EXPECT_EQ(printed.ppd["Staple"], "TopLeft");
}

TEST_F(PrintDialogTest, RefusesWhatCannotBeChosenAndChangesNothing) {
    PrintDialog dialog(host_test::sampleSetup());
    // With the default equipment a 2/4-hole unit cannot punch 3 holes, and
    // without a trimmer there is no square fold at all.
    struct Case {
        std::string pane, label, item, says;
    };
    // Six reasons for a refusal: two disabled cases, a label that is not there, an item text that
    // is not there, an item number beyond the list, and a word that is no checkbox state.
    const std::vector<Case> cases{
        {"finishing", "qzfn:316", "3 Holes", "is disabled"},
        {"setup", "qzst:139", "on", "control is disabled"},
        {"finishing", "No Such Control", "1", "has no such control"},
        {"finishing", "qzfn:314", "7 Staples", "no item \"7 Staples\""},
        {"finishing", "qzfn:314", "99", "no item"},
        {"finishing", "qzfn:301", "maybe", "not a checkbox state"},
    };
    for (const Case& c : cases) {
        dialog.switchTo(c.pane);
        // Taken before the attempt, so that every control of the pane can be compared afterwards,
        // not only the one addressed.
        PaneView before = dialog.show();
        try {
            dialog.choose(c.label, c.item);
            ADD_FAILURE() << c.label << "=" << c.item << " was accepted";
        } catch (const HarnessError& e) {
            EXPECT_EQ(e.outcome(), Outcome::Refused) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        PaneView after = dialog.show();
        // Controls are matched by id and compared by value. A refused choice must not have set its
        // own control, nor one that depends on it.
        for (const ControlView& was : before.controls())
            EXPECT_EQ(control(after, was.id).value, was.value) << was.id;
    }
    // An unknown label lists the labels there are.
    dialog.switchTo("finishing");
    // The table has already checked that this choice is refused; here only the text matters, and
    // one label known to be in the pane stands for the list.
    try {
        dialog.choose("No Such Control", "1");
    } catch (const HarnessError& e) {
        EXPECT_NE(std::string(e.what()).find(control(dialog.show(), "qzfn:314").label),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(PrintDialogTest, SummaryHasEveryPaneWithWhatItsControlsShow) {
    PrintDialog dialog(host_test::sampleSetup());
    dialog.switchTo("setup");
    dialog.choose("qzst:101", "Recycled");
    std::vector<PaneSummary> summary = dialog.summary();
    // ASSERT, since summary[2] is read below.
    ASSERT_EQ(summary.size(), 3u);
    for (const PaneSummary& pane : summary)
        EXPECT_FALSE(pane.items.empty()) << pane.title;
    const std::string paperType = control(dialog.show(), "qzst:101").label;
    // The summary follows the order of the panes, so index 2 is Setup.
    const auto& setupItems = summary[2].items;
    // Summary items carry the control's label as their title, so the label read from the view
    // finds the item.
    auto found = std::find_if(setupItems.begin(), setupItems.end(),
                              [&](const SummaryItem& i) { return i.title == paperType; });
    ASSERT_NE(found, setupItems.end());
    EXPECT_EQ(found->value, "Recycled");
}

TEST_F(PrintDialogTest, SavedSettingsComeBackInTheNextDialog) {
    TempDir dir;
    const std::string saved = dir.file("job.plist");
    // Declared outside the block because it is compared after the first dialog is gone. The second
    // dialog then has only the file to learn from.
    std::map<std::string, std::string> printedPPD;
    {
        DialogSetup setup = host_test::sampleSetup();
        // Duplex belongs to the dialog and not to a pane, so the file must bring back both kinds
        // of setting.
        setup.duplex = kPMDuplexNoTumble;
        PrintDialog dialog(setup);
        dialog.switchTo("setup");
        dialog.choose("qzst:101", "Recycled");
        dialog.switchTo("finishing");
        dialog.choose("qzfn:314", "2");
        printedPPD = dialog.print().ppd;
        dialog.saveSettings(saved);
    }
    // No duplex is set on this setup; the value checked below has to come from the settings file.
    DialogSetup again = host_test::sampleSetup();
    again.settingsFile = saved;
    PrintDialog dialog(again);
    // Compared before any pane is switched or printed, so loading alone must restore the full set
    // of keywords.
    EXPECT_EQ(dialog.ppdDictionary(), printedPPD);
    SInt32 duplex = 0;
    EXPECT_EQ(PMTicketGetSInt32(dialog.printSettingsTicket(), 0, 0, kPMDuplexingKey, &duplex),
              noErr);
    EXPECT_EQ(duplex, kPMDuplexNoTumble);
    // No switchTo is needed, as the dialog opens on finishing.
    EXPECT_EQ(control(dialog.show(), "qzfn:314").value, 2);
    dialog.switchTo("setup");
    EXPECT_EQ(control(dialog.show(), "qzst:101").chosenText(), "Recycled");
    // Printing once more without a choice must give the same settings: opening the panes must not
    // alter what was loaded.
    EXPECT_EQ(dialog.print().ppd, printedPPD);
}

TEST_F(PrintDialogTest, BadFilesAreRefusedNamingTheFile) {
    TempDir dir;
    // The text stops inside a key, so the file exists and can be read but is not a complete
    // property list.
    test_support::writeFile(dir.file("damaged.plist"),
                            "<?xml version=\"1.0\"?><plist><dict><key>x");
    struct Case {
        std::string ppd, settings, says;
    };
    // Empty settings mean that none are given. The three cases are a missing PPD, a damaged
    // settings file and a missing settings file.
    const std::vector<Case> cases{
        {dir.file("missing.ppd"), "", "missing.ppd"},
        {R4400_SAMPLE_PPD, dir.file("damaged.plist"), "damaged.plist"},
        {R4400_SAMPLE_PPD, dir.file("absent.plist"), "absent.plist"},
    };
    for (const Case& c : cases) {
        DialogSetup setup = host_test::sampleSetup();
        setup.ppdPath = c.ppd;
        if (!c.settings.empty()) setup.settingsFile = c.settings;
        try {
            // The files are read while the dialog is constructed, so the exception comes from here
            // and no dialog exists afterwards.
            PrintDialog dialog(setup);
            ADD_FAILURE() << c.says << " was accepted";
        } catch (const HarnessError& e) {
            EXPECT_EQ(e.outcome(), Outcome::BadInput) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // A settings file that is still to be written is no error.
    DialogSetup setup = host_test::sampleSetup();
    setup.settingsFile = dir.file("absent.plist");
    // The path is the one refused in the last case of the table; only this flag makes the
    // difference.
    setup.settingsFileMayBeMissing = true;
    EXPECT_NO_THROW(PrintDialog{setup});
}

TEST_F(PrintDialogTest, DialogChoicesThePPDDoesNotOfferAreRefused) {
    struct Case {
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*apply)(DialogSetup&);
        std::string says;
    };
    // The words expected differ by mistake: a wrong option for Finisher is answered with one that
    // exists, StapleFinisher, and an unknown keyword is answered with its own name.
    const std::vector<Case> cases{
        {[](DialogSetup& s) { s.paper = "Foolscap"; }, "no such paper"},
        {[](DialogSetup& s) { s.scaleToPaper = "Foolscap"; }, "no such paper"},
        {[](DialogSetup& s) { s.feed = "Tray9"; }, "no such input slot"},
        {[](DialogSetup& s) { s.installed["Finisher"] = "Robot"; }, "StapleFinisher"},
        {[](DialogSetup& s) { s.installed["Teleporter"] = "True"; }, "no keyword Teleporter"},
    };
    for (const Case& c : cases) {
        DialogSetup setup = host_test::sampleSetup();
        // Applied before the dialog is built, since its constructor is what checks these choices.
        // They give BadInput, unlike a refused choice in a pane, which gives Refused.
        c.apply(setup);
        try {
            PrintDialog dialog(setup);
            ADD_FAILURE() << c.says << ": accepted";
        } catch (const HarnessError& e) {
            EXPECT_EQ(e.outcome(), Outcome::BadInput);
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST_F(PrintDialogTest, APPDOfAnotherMakerLeavesEveryPaneOut) {
    TempDir dir;
    DialogSetup setup = host_test::sampleSetup();
    setup.ppdPath = host_test::foreignMakerPPD(dir);
    // Construction succeeds although no pane can be used; the failures are reported through the
    // dialog and not thrown.
    PrintDialog dialog(setup);
    EXPECT_FALSE(dialog.hasPanes());
    // panes() also lists those that failed to start, so it has three entries while hasPanes() is
    // false.
    ASSERT_EQ(dialog.panes().size(), 3u);
    ASSERT_EQ(dialog.failures().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(dialog.panes()[i].initialized);
        EXPECT_EQ(dialog.panes()[i].initStatus, -30891);
        // Starts at a value other than 0, so that the 0 expected below has to come from
        // CountSubControls.
        UInt16 embedded = 99;
        CountSubControls(dialog.userPane(i), &embedded);
        // A pane that refused to start must leave none of its controls behind in the area the
        // dialog gave it.
        EXPECT_EQ(embedded, 0) << dialog.panes()[i].title;
        EXPECT_NE(dialog.failures()[i].find("not a TORVAND quellix PRESS R4400"), std::string::npos)
            << dialog.failures()[i];
    }
    // Nor may a handler stay on the print button, where it would be called for a pane that is not
    // there.
    EXPECT_EQ(PXCountEventHandlers(GetControlEventTarget(dialog.printButton())), 0u);
    // With no pane to choose in, the outcome is PaneFailed and not Refused: the label was not the
    // trouble.
    EXPECT_EQ(refusal(dialog, "qzfn:314", "1"), Outcome::PaneFailed);
}

// A pane that cannot start is reported in words and the others go on; a
// folder that is no bundle is named with the reason.
TEST_F(PrintDialogTest, PanesThatCannotStartAreReportedAndTheOthersGoOn) {
    TempDir dir;
    namespace fs = std::filesystem;
    const fs::path plugins = dir.path() / "PlugIns";
    // An empty folder with a bundle's name, so there is nothing in it to load.
    fs::create_directories(plugins / "Broken.plugin");
    // Finishing is used unchanged, so a link will do. Setup has to be a real copy because its nib
    // is removed below; through a link the removal would hit the built pane.
    fs::create_directory_symlink(test_support::builtPaneFolder("Finishing"),
                                 plugins / "Finishing.plugin");
    fs::copy(test_support::builtPaneFolder("Setup"), plugins / "Setup.plugin",
             fs::copy_options::recursive);
    fs::remove(plugins / "Setup.plugin/Contents/Resources/English.lproj/SetupPDE.nib");

    DialogSetup setup = host_test::sampleSetup();
    setup.pluginDir = plugins.string();
    PrintDialog dialog(setup);
    // The failures come in the order Broken, then Setup, and the checks below rely on it.
    ASSERT_EQ(dialog.failures().size(), 2u);
    EXPECT_NE(dialog.failures()[0].find("bundle Broken.plugin does not load: "), std::string::npos)
        << dialog.failures()[0];
    EXPECT_NE(dialog.failures()[1].find(
                  "pane cannot be used: the pane's nib file cannot be found (-10960)"),
              std::string::npos)
        << dialog.failures()[1];
    EXPECT_NE(dialog.failures()[1].find("SetupPDE.nib"), std::string::npos)
        << "the nib names itself";
    // Broken.plugin never became a pane, so it appears among the failures only. Setup did load and
    // failed later, so it keeps an entry that is marked as not initialized.
    ASSERT_EQ(dialog.panes().size(), 2u);
    EXPECT_TRUE(dialog.panes()[0].initialized);
    EXPECT_FALSE(dialog.panes()[1].initialized);
    try {
        dialog.switchTo("setup");
        ADD_FAILURE() << "a pane that failed was opened";
    } catch (const HarnessError& e) {
        EXPECT_EQ(e.outcome(), Outcome::PaneFailed);
    }
    // The failed switch must leave the current pane alone, so show still has Finishing to present.
    EXPECT_FALSE(dialog.show().lines.empty());
    // Only the pane that started is in the summary, though panes() has two entries.
    EXPECT_EQ(dialog.summary().size(), 1u);
    EXPECT_FALSE(dialog.print().ppd.empty());
}

// Returning noErr tells the event manager that the event is handled, so it is not passed on to the
// remaining handlers. eventNotHandledErr would let it go on.
OSStatus stopEverything(EventHandlerCallRef, EventRef, void*) {
    return noErr;
}

TEST_F(PrintDialogTest, AHandlerOnThePrintButtonCanStopThePrint) {
    PrintDialog dialog(host_test::sampleSetup());
    const EventTypeSpec hit{kEventClassControl, kEventControlHit};
    EventHandlerRef handler = nullptr;
    // Handlers on one target are called with the latest installed first, so this one sees the hit
    // before those the dialog and its panes put there.
    ASSERT_EQ(InstallEventHandler(GetControlEventTarget(dialog.printButton()),
                                  NewEventHandlerUPP(stopEverything), 1, &hit, nullptr, &handler),
              noErr);
    try {
        dialog.print();
        ADD_FAILURE() << "the print went on";
    } catch (const HarnessError& e) {
        EXPECT_EQ(e.outcome(), Outcome::PaneFailed);
        EXPECT_NE(std::string(e.what()).find("stopped the print"), std::string::npos) << e.what();
    }
    RemoveEventHandler(handler);
    // The same dialog must print normally once the handler is gone: a stopped print may not leave
    // it in a state that blocks the next.
    EXPECT_NO_THROW(dialog.print());
}

// Every pane opens the PPD several times (to start, for its defaults, at
// each synchronisation), the dialog too: where no image can be cached, the
// one compiled first serves them all, and goes with the dialog.
TEST_F(PrintDialogTest, WithoutACacheFolderTheDialogCompilesThePpdOnce) {
    TempDir dir;
    // A regular file where a folder is needed: no cache folder can be made below it.
    const std::string blocker = dir.write("not-a-folder", "x");
    const char* was = std::getenv("PPDLIB_CACHE_DIR");
    // Copied before setenv runs, as the pointer from getenv may not hold after it. Later the
    // pointer itself is only tested for null, to tell an unset variable from an empty one.
    const std::string saved = was ? was : "";
    setenv("PPDLIB_CACHE_DIR", (blocker + "/cache").c_str(), 1);
    // The counter also holds what was compiled earlier in the same process, so the check below
    // uses the difference.
    const uint64_t compiled = ppdlib::compiledSoFar();
    {
        const DialogSetup setup = host_test::sampleSetup();
        PrintDialog dialog(setup);
        ASSERT_TRUE(dialog.failures().empty()) << dialog.failures().front();
        for (const PaneInfo& pane : dialog.panes()) {
            dialog.switchTo(pane.name);
            EXPECT_FALSE(dialog.show().lines.empty()) << pane.name;
        }
        const PrintResult printed = dialog.print();
        // Making the job code is inside the counted part too, so it may not compile the PPD a
        // second time.
        EXPECT_FALSE(jobCode(dialog, setup, printed).empty());
    }
    // Both counts are taken after the block, when the dialog is destroyed: one compilation for all
    // the uses above, and no image left in memory.
    EXPECT_EQ(ppdlib::compiledSoFar() - compiled, 1u);
    EXPECT_EQ(ppdlib::imagesAlive(), 0u);
    if (was)
        setenv("PPDLIB_CACHE_DIR", saved.c_str(), 1);
    else
        unsetenv("PPDLIB_CACHE_DIR");
}

} // namespace
