// A pane driven through its entry points as the dialog drives it: a real
// session on the press's PPD, a real window with the dialog's pane and its
// default Print button, and the built plug-in's bundle for nib and strings.
#include "pde_test_support.h"

#include "dialog_window.h"
#include "pane_bundles.h"

#include <pde/plugin_shell.h>

#include <vector>

namespace {

// The dialog's window, and what a pane leaves in it.
struct Dialog : test_support::DialogWindow {
    // Looks at the button's own event target, so a pane's handler shows up as soon as it is
    // installed and disappears once it is removed.
    ItemCount PrintHandlers() const {
        return PXCountEventHandlers(GetControlEventTarget(printButton()));
    }
    UInt16 Embedded() const {
        UInt16 count = 0;
        CountSubControls(pane(), &count);
        return count;
    }
    std::vector<ControlRef> EmbeddedControls() const {
        std::vector<ControlRef> controls;
        // The Control Manager numbers embedded controls from 1, so the loop runs up to and
        // including the count.
        for (UInt16 i = 1; i <= Embedded(); ++i) {
            ControlRef control = nullptr;
            if (GetIndexedSubControl(pane(), i, &control) == 0) controls.push_back(control);
        }
        return controls;
    }
};

// Sends a control hit straight to the control's own target. The result is ignored on purpose:
// after Terminate no handler is left, and an unhandled event is then the expected outcome.
// CreateEvent hands over a reference, which is released here.
void SendHit(ControlRef control) {
    EventRef hit = nullptr;
    ASSERT_EQ(CreateEvent(kCFAllocatorDefault, kEventClassControl, kEventControlHit, 0, 0, &hit),
              0);
    SetEventParameter(hit, kEventParamDirectObject, typeControlRef, sizeof(ControlRef), &control);
    SendEventToEventTarget(hit, GetControlEventTarget(control));
    ReleaseEvent(hit);
}

// The bundle has to exist before a test calls Begin, which expects the context to hold this very
// reference. TearDown releases it ahead of the check for leftovers, and by then the test's own
// session and dialog are gone too. A test that calls Begin must end the context with Terminate.
class Lifecycle : public ::testing::Test {
  protected:
    void SetUp() override {
        bundle_ = test_support::createBundle(test_support::builtPaneFolder("Finishing"));
        ASSERT_NE(bundle_, nullptr) << PXBundleGetLastError();
    }
    void TearDown() override {
        if (bundle_ != nullptr) CFRelease(bundle_);
        EXPECT_NOTHING_ALIVE();
    }
    // Prologue, with its out-parameters checked.
    MyContextBlock* Begin() {
        PMPDEContext context = nullptr;
        OSType creator = 0;
        CFStringRef kind = nullptr;
        CFStringRef title = nullptr;
        UInt32 width = 0, height = 0;
        // The checks are EXPECT and not ASSERT because a fatal assertion cannot be used in a
        // function that returns a value.
        EXPECT_EQ(Prologue(&context, &creator, &kind, &title, &width, &height), 0);
        EXPECT_EQ(creator, 0x70646520u);
        EXPECT_EQ(test_support::utf8Of(kind), "com.torvand.print.pde.R4400.Finishing");
        EXPECT_NE(title, nullptr);
        EXPECT_EQ(width, 645u);
        EXPECT_EQ(height, 653u);
        // The opaque context is the pane's own block, so the tests can cast it and look at its
        // fields.
        auto* block = (MyContextBlock*)context;
        EXPECT_EQ(block->bundle, bundle_);
        // The title handed out is the one the block holds, so Begin does not release it.
        EXPECT_EQ(block->title, title);
        return block;
    }
    CFBundleRef bundle_ = nullptr;
};

// The full course of a pane that works: Prologue, Initialize, Sync, Open, Close, the summary,
// Terminate. The dialog outlives the pane, so the last handler count shows what Terminate removed
// and not what closing the window did.
TEST_F(Lifecycle, PrologueInitializeSyncTerminate) {
    {
        test_support::PrintSession session(pdetest::SessionOnA4(R4400_SAMPLE_PPD));
        Dialog dialog;
        MyContextBlock* context = Begin();
        // A value with a mixed bit pattern, so that any change Initialize made to the flags would
        // show.
        PMPDEFlags flags = 0x5A;
        ASSERT_EQ(
            Initialize((PMPDEContext)context, &flags, nullptr, dialog.pane(), session.session()),
            0);
        EXPECT_EQ(flags, 0x5Au);
        EXPECT_EQ(context->printSession, session.session());
        EXPECT_EQ(context->settingsTicket, session.printSettings());
        EXPECT_EQ(context->window, dialog.window());
        EXPECT_EQ(context->userPane, dialog.pane());
        EXPECT_EQ(context->printButton, dialog.printButton());
        EXPECT_EQ(context->ctrlCount, 39);
        // The rows of the tables other than the pane's own 39: 23 for Setup, 29 for ImageLayout
        // and 5 common ones make 57.
        EXPECT_EQ(context->otherCtrlCount, 57);
        EXPECT_NE(context->constraints, nullptr);
        EXPECT_EQ(dialog.PrintHandlers(), 1u);
        // Every used row has its options; the common PageSize row is found.
        for (SInt32 i = 0; i < context->ctrlCount; ++i)
            if (context->ctrlTable[i].mainIndex != 0) {
                EXPECT_GT(context->ctrlTable[i].optionCount, 0) << i;
            }
        EXPECT_NE(context->otherCtrlTable[kPDEPageSizeRow].mainIndex, 0);

        // A Boolean is a byte in the Mac types, so 2 arrives as 2; Sync must accept it like 0 and
        // 1.
        for (Boolean direction : {0, 1, 2})
            EXPECT_EQ(Sync((PMPDEContext)context, session.session(), direction), 0)
                << int(direction);
        EXPECT_EQ(Open((PMPDEContext)context), 0);
        EXPECT_EQ(Close((PMPDEContext)context), 0);
        CFArrayRef titles = nullptr, summaries = nullptr;
        EXPECT_EQ(GetSummaryText((PMPDEContext)context, &titles, &summaries), 0);
        ASSERT_NE(titles, nullptr);
        ASSERT_NE(summaries, nullptr);
        // The caller owns both arrays; kept, they would turn up in TearDown's check for leftovers.
        CFRelease(titles);
        CFRelease(summaries);

        EXPECT_EQ(Terminate((PMPDEContext)context, 0), 0);
        EXPECT_EQ(dialog.PrintHandlers(), 0u);
    }
}

// The refusal must come before tables, constraints, controls or the Print handler are made. The
// error is the same as for the missing settings ticket in the tests below, where Initialize gets
// much further, so the empty context is what tells the two apart.
TEST_F(Lifecycle, AnotherMakersPPDBuildsNothing) {
    test_support::TempDir dir;
    std::string path =
        dir.write("other.ppd", pdetest::FixturePPD(pdetest::PickOne("Staple", "None", {"None/Off"}),
                                                   "OTHERMAKER", "OTHERMAKER Laser 1"));
    {
        test_support::PrintSession session(pdetest::SessionOnA4(path));
        Dialog dialog;
        MyContextBlock* context = Begin();
        EXPECT_EQ(
            Initialize((PMPDEContext)context, nullptr, nullptr, dialog.pane(), session.session()),
            -30891);
        EXPECT_EQ(context->ctrlTable, nullptr);
        EXPECT_EQ(context->otherCtrlTable, nullptr);
        EXPECT_EQ(context->constraints, nullptr);
        EXPECT_EQ(dialog.Embedded(), 0);
        EXPECT_EQ(dialog.PrintHandlers(), 0u);
        // A failed Initialize does not free the context, so Terminate is still due and gets the
        // error as its status.
        EXPECT_EQ(Terminate((PMPDEContext)context, -30891), 0);
    }
}

// Initialize fails in its last step, the handler already installed; the
// dialog lives on after the pane is terminated, and a later press of Print
// must not reach the freed context.
TEST_F(Lifecycle, TerminateRemovesThePrintHandler) {
    {
        test_support::PrintSession session(pdetest::SessionOnA4(R4400_SAMPLE_PPD));
        // The session starts out complete and loses its settings ticket here, which lets
        // Initialize do its other work before it fails.
        PMSessionRemoveDataFromSession(session.session(), kPDE_PMPrintSettingsRef);
        Dialog dialog;
        MyContextBlock* context = Begin();
        EXPECT_EQ(
            Initialize((PMPDEContext)context, nullptr, nullptr, dialog.pane(), session.session()),
            -30891);
        // Shows that there is a handler to remove; without this the zero after Terminate would
        // prove nothing.
        EXPECT_EQ(dialog.PrintHandlers(), 1u);
        EXPECT_EQ(Terminate((PMPDEContext)context, -30891), 0);
        EXPECT_EQ(dialog.PrintHandlers(), 0u);
        // Nothing is checked after the hit: a handler left behind would use the freed context at
        // this point.
        SendHit(dialog.printButton());
    }
}

// The same failure leaves the placed controls in the dialog's pane, each with
// the hit handler that points to the context; none may be left once the
// context is gone, and a click on any of them must not reach it.
TEST_F(Lifecycle, TerminateRemovesTheControlHandlers) {
    {
        test_support::PrintSession session(pdetest::SessionOnA4(R4400_SAMPLE_PPD));
        PMSessionRemoveDataFromSession(session.session(), kPDE_PMPrintSettingsRef);
        Dialog dialog;
        MyContextBlock* context = Begin();
        EXPECT_EQ(
            Initialize((PMPDEContext)context, nullptr, nullptr, dialog.pane(), session.session()),
            -30891);
        // Taken before Terminate because the controls belong to the dialog's window and stay
        // valid, while the rows that point to them go with the context.
        const std::vector<ControlRef> controls = dialog.EmbeddedControls();
        ASSERT_FALSE(controls.empty());
        ControlRef popup = nullptr;
        ItemCount handlers = 0;
        // Counts the handlers through the context's rows, which must happen while the context
        // lives. Rows without a control are passed over, and the first control with a menu is kept
        // for the simulated choice below.
        for (SInt32 i = 0; i < context->ctrlCount; ++i) {
            const PDECTRLTBL& row = context->ctrlTable[i];
            if (row.control == nullptr) continue;
            handlers += PXCountEventHandlers(GetControlEventTarget(row.control));
            if (row.menu != nullptr && popup == nullptr) popup = row.control;
        }
        EXPECT_GT(handlers, 0u);
        ASSERT_NE(popup, nullptr);

        EXPECT_EQ(Terminate((PMPDEContext)context, -30891), 0);
        for (ControlRef control : controls)
            EXPECT_EQ(PXCountEventHandlers(GetControlEventTarget(control)), 0u);
        // The popup gets a simulated hit as well as the plain event that each control gets, so
        // both ways in are tried after the context is gone.
        PXSimulateControlHit(popup, 2);
        for (ControlRef control : controls)
            SendHit(control);
    }
}

// Each entry point has to return -9530 for a missing context, and Initialize and Sync also for a
// missing session. The refused calls must leave the live context as it was, so that the final
// Terminate still succeeds.
TEST_F(Lifecycle, NullContextOrSession) {
    Dialog dialog;
    MyContextBlock* context = Begin();
    EXPECT_EQ(Initialize((PMPDEContext)context, nullptr, nullptr, dialog.pane(), nullptr), -9530);
    EXPECT_EQ(context->printSession, nullptr);
    EXPECT_EQ(Sync((PMPDEContext)context, nullptr, 1), -9530);
    CFArrayRef titles = nullptr, summaries = nullptr;
    EXPECT_EQ(Initialize(nullptr, nullptr, nullptr, dialog.pane(), nullptr), -9530);
    EXPECT_EQ(Sync(nullptr, nullptr, 1), -9530);
    EXPECT_EQ(GetSummaryText(nullptr, &titles, &summaries), -9530);
    // The output stays null on failure, so a caller has nothing to release.
    EXPECT_EQ(titles, nullptr);
    EXPECT_EQ(Open(nullptr), -9530);
    EXPECT_EQ(Close(nullptr), -9530);
    EXPECT_EQ(Terminate(nullptr, 0), -9530);
    EXPECT_EQ(Terminate((PMPDEContext)context, 0), 0);
}

TEST_F(Lifecycle, SyncWithoutPrintSettingsKeepsTheTicket) {
    {
        test_support::PrintSession session(pdetest::SessionOnA4(R4400_SAMPLE_PPD));
        MyContextBlock* context = Begin();
        // A marker that no step here replaces on purpose. Sync has to find the new settings ticket
        // before it stores one, so the 77 must survive the failure.
        context->settingsTicket = 77;
        PMSessionRemoveDataFromSession(session.session(), kPDE_PMPrintSettingsRef);
        EXPECT_EQ(Sync((PMPDEContext)context, session.session(), 0), -30891);
        EXPECT_EQ(context->settingsTicket, 77u);
        // Initialize was never called, so this also shows that Terminate can end a context
        // straight from Prologue.
        EXPECT_EQ(Terminate((PMPDEContext)context, 0), 0);
    }
}

} // namespace
