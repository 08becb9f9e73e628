/*
 * Sends control events to the handlers installed on a control and checks who runs, in what order,
 * and what the sender is told. The fixture makes a window with one checkbox and keeps its event
 * target, on which most tests install handlers. A handler gets the address of a struct in the test
 * body as user data and writes what it saw there, so that struct must stay in place until the last
 * send. Events reach the chain in two ways: hit() sends a bare event by hand, while
 * PXSimulateControlHit acts as a click and sets the control's value first.
 */
#include "toolbox_test.h"

#include <vector>

namespace {

const EventTypeSpec kHit = {kEventClassControl, kEventControlHit};

// One Trace is shared by the recorders of a test, so the order of its entries is the order in
// which the handlers ran across the whole chain.
struct Trace {
    std::vector<int> calls;
};

// User data of the recording handlers: who they are, what they answer, and
// what they do to the chain while they run.
struct Recorder {
    int name;
    OSStatus answer;
    Trace* trace;
    // Filled by install(). To name another handler as victim, copy its self only after that
    // handler has been installed; before that it is null and record() skips the removal.
    EventHandlerRef self = nullptr;
    EventHandlerRef victim = nullptr;
    bool removeSelf = false;
    ControlRef disposeControl = nullptr;
};

// The name is logged before the chain is touched, so a handler that removes itself or disposes of
// its control still shows up in the trace. All changes to the chain happen while the send that
// called this handler is still under way.
OSStatus record(EventHandlerCallRef, EventRef event, void* data) {
    auto* r = static_cast<Recorder*>(data);
    r->trace->calls.push_back(r->name);
    EXPECT_EQ(GetEventClass(event), (UInt32)kEventClassControl);
    if (r->removeSelf) {
        EXPECT_EQ(RemoveEventHandler(r->self), noErr);
    }
    if (r->victim) {
        EXPECT_EQ(RemoveEventHandler(r->victim), noErr);
    }
    if (r->disposeControl) DisposeControl(r->disposeControl);
    // The Recorder belongs to the test and not to the control, so its answer can still be read
    // after the handler or the control is gone.
    return r->answer;
}

class EventsTest : public ToolboxTest {
  protected:
    void SetUp() override {
        Rect bounds = rect(0, 0, 400, 600);
        ASSERT_EQ(PXCreateWindow(&bounds, nullptr, &window), noErr);
        Rect boxBounds = rect(10, 175, 28, 400);
        ASSERT_EQ(CreateCheckBoxControl(window, &boxBounds, CFSTR("Offset"), 0, true, &box), noErr);
        target = GetControlEventTarget(box);
    }
    void TearDown() override {
        DisposeWindow(window);
        ToolboxTest::TearDown();
    }

    // Both the recorder's address and that of its self field are handed over, so a recorder must
    // not be copied or moved once installed. The spec count of 1 goes with the single entry kHit.
    void install(Recorder& r) {
        ASSERT_EQ(InstallEventHandler(target, NewEventHandlerUPP(record), 1, &kHit, &r, &r.self),
                  noErr);
    }

    OSStatus hit() {
        EventRef event = nullptr;
        // The event carries no parameters. That is enough for record(), which looks at the class
        // alone, but seeHit() asks for the direct object and so needs a simulated click instead.
        CreateEvent(kCFAllocatorDefault, kEventClassControl, kEventControlHit, 0, 0, &event);
        OSStatus status = SendEventToEventTarget(event, target);
        ReleaseEvent(event);
        return status;
    }

    WindowRef window = nullptr;
    ControlRef box = nullptr;
    EventTargetRef target = nullptr;
    Trace trace;
};

TEST_F(EventsTest, NewestHandlerRunsFirstAndPassingOnReachesTheNext) {
    Recorder first{1, eventNotHandledErr, &trace}, second{2, eventNotHandledErr, &trace},
        third{3, eventNotHandledErr, &trace};
    install(first);
    install(second);
    install(third);
    EXPECT_EQ(hit(), eventNotHandledErr); // nobody took it: the standard behaviour answers
    EXPECT_EQ(trace.calls, (std::vector<int>{3, 2, 1}));

    trace.calls.clear();
    // The handler reads its answer through the user data on each call, so a change after
    // installation takes effect at the next send. Now 3 passes the event on, 2 takes it, and 1 is
    // not reached.
    second.answer = noErr; // stops the event there
    EXPECT_EQ(hit(), noErr);
    EXPECT_EQ(trace.calls, (std::vector<int>{3, 2}));
}

TEST_F(EventsTest, HandlersSeeOnlyTheirEventTypes) {
    Recorder r{1, noErr, &trace};
    install(r);
    EventRef other = nullptr;
    // The kind equals that of kHit and only the class differs, so a match on the kind alone would
    // call the handler. Its answer would be noErr, which makes eventNotHandledErr a second sign
    // that it did not run.
    CreateEvent(nullptr, PLATFORM_FOURCC('w', 'i', 'n', 'd'), kEventControlHit, 0, 0, &other);
    EXPECT_EQ(SendEventToEventTarget(other, target), eventNotHandledErr);
    ReleaseEvent(other);
    EXPECT_TRUE(trace.calls.empty());
}

TEST_F(EventsTest, AHandlerMayRemoveItselfOrAnOtherWhileRunning) {
    Recorder older{1, eventNotHandledErr, &trace}, middle{2, eventNotHandledErr, &trace},
        newest{3, eventNotHandledErr, &trace};
    install(older);
    install(middle);
    install(newest);
    newest.removeSelf = true;
    newest.victim = middle.self; // not yet run: it must not run now
    EXPECT_EQ(hit(), eventNotHandledErr);
    // Handler 3 runs first, removes itself and then 2, and declines. The walk must go on past both
    // removed entries to 1, the one handler still counted below.
    EXPECT_EQ(trace.calls, (std::vector<int>{3, 1}));
    EXPECT_EQ(PXCountEventHandlers(target), 1u);
    EXPECT_EQ(RemoveEventHandler(middle.self), paramErr); // already gone
}

TEST_F(EventsTest, AHandlerMayDisposeOfItsControl) {
    Recorder older{1, eventNotHandledErr, &trace}, newest{2, eventNotHandledErr, &trace};
    install(older);
    install(newest);
    newest.disposeControl = box;
    EXPECT_EQ(PXSimulateControlHit(box, 1), eventNotHandledErr);
    // The newest handler declines, which would normally pass the event on to 1. Its control has
    // gone by then, so the walk ends there and the click still answers eventNotHandledErr.
    EXPECT_EQ(trace.calls, (std::vector<int>{2}));
    EXPECT_EQ(PXLiveControlCount(), 0);
}

TEST_F(EventsTest, RemovingByRoutineAndUserData) {
    int a = 0, b = 0;
    auto upp = NewEventHandlerUPP(record);
    InstallEventHandler(target, upp, 1, &kHit, &a, nullptr);
    InstallEventHandler(target, upp, 1, &kHit, &b, nullptr);
    // The routine is the same for both entries, so only the user data tells them apart: the entry
    // for &a goes and the one for &b stays. No event is sent here, so record() never takes these
    // ints for Recorders.
    EXPECT_EQ(PXRemoveEventHandlerFor(target, upp, &a), noErr);
    EXPECT_EQ(PXRemoveEventHandlerFor(target, upp, &a), eventNotHandledErr);
    EXPECT_EQ(PXCountEventHandlers(target), 1u);
    DisposeEventHandlerUPP(upp);
}

// The starting value of -1 cannot be mistaken for a control value of 0 or 1, so a handler that
// never ran is told apart from one that saw an unset box.
struct HitSeen {
    ControlRef control = nullptr;
    SInt16 value = -1;
    int calls = 0;
};

OSStatus seeHit(EventHandlerCallRef, EventRef event, void* data) {
    auto* seen = static_cast<HitSeen*>(data);
    ++seen->calls;
    EventParamType type = 0;
    EXPECT_EQ(GetEventParameter(event, kEventParamDirectObject, typeControlRef, &type,
                                sizeof seen->control, nullptr, &seen->control),
              noErr);
    EXPECT_EQ(type, (EventParamType)typeControlRef);
    // The value is read inside the handler, not after the click, which is what proves that the
    // control was already changed when its handlers were told.
    seen->value = GetControlValue(seen->control);
    return eventNotHandledErr;
}

TEST_F(EventsTest, AClickSetsTheValueThenTellsTheHandlersWhichControl) {
    HitSeen seen;
    InstallEventHandler(target, seeHit, 1, &kHit, &seen, nullptr);
    EXPECT_EQ(PXSimulateControlHit(box, 1), eventNotHandledErr);
    EXPECT_EQ(seen.control, box);
    EXPECT_EQ(seen.value, 1);
}

TEST_F(EventsTest, ClicksOnDisabledOrMissingChoicesChangeNothing) {
    Rect bounds = rect(40, 175, 60, 425);
    ControlRef popup = nullptr;
    CreatePopupButtonControl(window, &bounds, nullptr, 0, false, 0, 0, 0, &popup);
    MenuRef menu = GetControlPopupMenuHandle(popup);
    for (const char* t : {"None", "Top Left", "Dual"}) {
        CFStringRef s = string(t);
        AppendMenuItemTextWithCFString(menu, s, 0, 0, nullptr);
        CFRelease(s);
    }
    // The range is set by hand because adding items to the menu does not change the control's
    // maximum.
    SetControlMinimum(popup, 1);
    SetControlMaximum(popup, 3);
    SetControlValue(popup, 1);
    DisableMenuItem(menu, 2);
    HitSeen seenPopup, seenBox;
    InstallEventHandler(GetControlEventTarget(popup), seeHit, 1, &kHit, &seenPopup, nullptr);
    InstallEventHandler(target, seeHit, 1, &kHit, &seenBox, nullptr);

    // Of the three items, 2 is disabled, 0 and -1 lie before the first, and 4 lies past the last.
    for (SInt16 item : {2, 0, 4, -1})
        EXPECT_EQ(PXSimulateControlHit(popup, item), paramErr) << item;
    DisableControl(box);
    EXPECT_EQ(PXSimulateControlHit(box, 1), paramErr);
    DisableControl(popup);
    // Item 3 is itself enabled, so this refusal comes from the disabled control; the same click
    // goes through below once the control is enabled again.
    EXPECT_EQ(PXSimulateControlHit(popup, 3), paramErr);
    EXPECT_EQ(GetControlValue(popup), 1);
    EXPECT_EQ(GetControlValue(box), 0);
    EXPECT_EQ(seenPopup.calls + seenBox.calls, 0);

    EnableControl(popup);
    EXPECT_EQ(PXSimulateControlHit(popup, 3), eventNotHandledErr);
    EXPECT_EQ(seenPopup.value, 3);
}

TEST_F(EventsTest, ParametersAreCheckedForNameTypeAndRoom) {
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassControl, kEventControlHit, 0, 0, &event);
    SInt32 value = 42;
    SetEventParameter(event, PLATFORM_FOURCC('v', 'a', 'l', 'u'),
                      PLATFORM_FOURCC('l', 'o', 'n', 'g'), sizeof value, &value);
    SInt32 out = 0;
    UInt32 size = 0;
    EXPECT_EQ(GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof out,
                                nullptr, &out),
              eventParameterNotFoundErr);
    EXPECT_EQ(GetEventParameter(event, PLATFORM_FOURCC('v', 'a', 'l', 'u'), typeControlRef, nullptr,
                                sizeof out, nullptr, &out),
              paramErr);
    // Two bytes of room for a four-byte value: the read is refused as a whole instead of handing
    // back a cut value.
    SInt16 tooSmall = 0;
    EXPECT_EQ(GetEventParameter(event, PLATFORM_FOURCC('v', 'a', 'l', 'u'),
                                PLATFORM_FOURCC('l', 'o', 'n', 'g'), nullptr, sizeof tooSmall,
                                &size, &tooSmall),
              paramErr);
    EXPECT_EQ(GetEventParameter(event, PLATFORM_FOURCC('v', 'a', 'l', 'u'),
                                PLATFORM_FOURCC('l', 'o', 'n', 'g'), nullptr, sizeof out, &size,
                                &out),
              noErr);
    EXPECT_EQ(out, 42);
    EXPECT_EQ(size, sizeof out);
    EXPECT_EQ(GetEventKind(event), (UInt32)kEventControlHit);
    ReleaseEvent(event);
}

TEST_F(EventsTest, HandlersGoWithTheirControl) {
    Recorder r{1, noErr, &trace};
    install(r);
    EventHandlerRef handler = r.self;
    DisposeControl(box);
    // The reference and the target both outlive the control here, and both are still answered: the
    // handler as unknown, the target as having none.
    EXPECT_EQ(RemoveEventHandler(handler), paramErr);
    EXPECT_EQ(PXCountEventHandlers(target), 0u);
}

} // namespace
