// The control-hit handler of the pane's controls and the Print button's.
#include "leak_check.h"
#include "test_pane.h"

#include <pde/pane_ui.h>

namespace {

using test_support::LeakCheckedTest;

// The hit and print-button handlers.
class EventHandlersTest : public LeakCheckedTest {};

// A control-hit event; with a null control it carries no direct object.
class HitEvent {
  public:
    // The defaults make a plain control hit. The print button test overrides the kind or the class
    // to get an event that differs in just that respect.
    explicit HitEvent(ControlRef control, UInt32 eventClass = kEventClassControl,
                      UInt32 kind = kEventControlHit) {
        CreateEvent(kCFAllocatorDefault, eventClass, kind, 0, 0, &event_);
        if (control)
            SetEventParameter(event_, kEventParamDirectObject, typeControlRef, sizeof control,
                              &control);
    }
    // Gives back the reference from CreateEvent, so what get() returns may be used only while this
    // object lives.
    ~HitEvent() { ReleaseEvent(event_); }
    EventRef get() const { return event_; }

  private:
    EventRef event_ = nullptr;
};

// MediaType belongs to another pane, so a test can bring the rules of a medium into play without
// touching the pane's own controls.
PaneOptions HandlerPane() {
    PaneOptions options;
    options.own = {{"Staple", RowKind::Popup},
                   {"Offset", RowKind::Checkbox},
                   {"Rotate180", RowKind::Checkbox}};
    options.other = {"MediaType"};
    return options;
}

TEST_F(EventHandlersTest, AHitStoresTheOptionOfTheChosenPosition) {
    TestPane pane(FixturePPD("rule_kinds.ppd"), HandlerPane());
    ASSERT_TRUE(pane.ok()) << pane.error();
    // A popup counts its items from 1 and a checkbox has the values 0 and 1, so Staple at 3 is
    // position 2 while Offset at 1 is position 1. Each control is hit twice with different values,
    // so an option left over from the first hit fails the second.
    struct {
        const char* keyword;
        SInt16 value;
        SInt16 position;
    } cases[] = {{"Staple", 3, 2}, {"Staple", 1, 0}, {"Offset", 1, 1}, {"Offset", 0, 0}};
    for (const auto& c : cases) {
        PDECTRLTBL& row = pane.own(c.keyword);
        // Setting the value sends no event by itself, which is why the hit is built and handed to
        // the handler below.
        SetControlValue(row.control, c.value);
        HitEvent hit(row.control);
        EXPECT_EQ(Common_PDEEventHandler(nullptr, hit.get(), pane.context()), eventNotHandledErr);
        EXPECT_EQ(row.curOption, row.optionIndex[c.position]) << c.keyword << " " << c.value;
    }
}

TEST_F(EventHandlersTest, AHitRunsThePassAtOnce) {
    TestPane pane(FixturePPD("rule_kinds.ppd"), HandlerPane());
    ASSERT_TRUE(pane.ok()) << pane.error();
    // Set before the hit, so that the pass started by the hit already finds Heavy in the other
    // pane's row.
    pane.set("MediaType", "Heavy");
    PDECTRLTBL& rotate = pane.own("Rotate180");
    const EventTypeSpec hitSpec = {kEventClassControl, kEventControlHit};
    // The pane's context goes in as the handler's user data. Here the hit arrives through event
    // dispatch, not by a direct call as in the other tests.
    InstallEventHandler(GetControlEventTarget(rotate.control),
                        NewEventHandlerUPP(Common_PDEEventHandler), 1, &hitSpec, pane.context(),
                        nullptr);

    // As the dialog tracks a click: the value changes, then the hit arrives
    // and, passed on by the pane, reaches the control's own behaviour.
    EXPECT_EQ(PXSimulateControlHit(rotate.control, 1), eventNotHandledErr);

    // Heavy media forbids turning the page: the pass puts the box back.
    EXPECT_EQ(GetControlValue(rotate.control), 0);
    EXPECT_EQ(pane.current("Rotate180"), "False");
    EXPECT_FALSE(IsControlEnabled(rotate.control));
    // Staple was not hit itself; its item is off because the pass reaches beyond the control that
    // was clicked.
    EXPECT_FALSE(pane.itemEnabled("Staple", "Dual"));
}

TEST_F(EventHandlersTest, HitsOnControlsWithoutARowChangeNothing) {
    TestPane pane(FixturePPD("rule_kinds.ppd"), HandlerPane());
    ASSERT_TRUE(pane.ok()) << pane.error();
    PDECTRLTBL& staple = pane.own("Staple");
    const SInt16 before = staple.curOption;
    // If a row were matched after all, curOption would take the option of item 3.
    SetControlValue(staple.control, 3);

    // The control stays the same and only its reference changes, so the reference decides whether
    // a row is found. The low 16 bits of 0x10000 are all zero, so a lookup that kept only those
    // would take it for 0.
    for (SInt32 reference : {0, 0x7ff0, 0x10000}) {
        SetControlReference(staple.control, reference);
        HitEvent hit(staple.control);
        EXPECT_EQ(Common_PDEEventHandler(nullptr, hit.get(), pane.context()), eventNotHandledErr);
        EXPECT_EQ(staple.curOption, before) << reference;
    }
    HitEvent noControl(nullptr);
    EXPECT_EQ(Common_PDEEventHandler(nullptr, noControl.get(), pane.context()), eventNotHandledErr);
    HitEvent hit(staple.control);
    // With a null context there is no table to look in, and the event still has to be passed on.
    EXPECT_EQ(Common_PDEEventHandler(nullptr, hit.get(), nullptr), eventNotHandledErr);
    EXPECT_EQ(staple.curOption, before);
}

TEST_F(EventHandlersTest, ThePrintButtonHandlerPassesEveryClickOn) {
    TestPane pane(FixturePPD("rule_kinds.ppd"), HandlerPane());
    ASSERT_TRUE(pane.ok()) << pane.error();
    MyContextBlock* context = pane.context();
    ControlRef print = context->printButton;
    // A null button would make HitEvent leave out the direct object, and the first case would then
    // merely repeat the last one.
    ASSERT_NE(print, nullptr);

    // The pane's print hook holds nothing back, so Print goes on too.
    HitEvent onPrint(print);
    EXPECT_EQ(Common_PrintButtonEventHandler(nullptr, onPrint.get(), context), eventNotHandledErr);
    HitEvent onOther(pane.own("Staple").control);
    EXPECT_EQ(Common_PrintButtonEventHandler(nullptr, onOther.get(), context), eventNotHandledErr);
    // From here each event departs from a real Print click in one way: the kind, then the class,
    // then the missing control.
    HitEvent otherKind(print, kEventClassControl, 2);
    EXPECT_EQ(Common_PrintButtonEventHandler(nullptr, otherKind.get(), context),
              eventNotHandledErr);
    HitEvent otherClass(print, PLATFORM_FOURCC('m', 'e', 'n', 'u'));
    EXPECT_EQ(Common_PrintButtonEventHandler(nullptr, otherClass.get(), context),
              eventNotHandledErr);
    HitEvent noControl(nullptr);
    EXPECT_EQ(Common_PrintButtonEventHandler(nullptr, noControl.get(), context),
              eventNotHandledErr);
}

} // namespace
