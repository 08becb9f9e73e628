// Print sessions: named data, ticket handles and their life.
#include "cf_refs.h"
#include "leak_check.h"

#include <platform/print_session.h>

namespace {

using test_support::LeakCheckedTest;
using test_support::makeUTF8;
using test_support::Owned;

// Follows a print session from the caller's side: what it keeps, what it lends out and what stops
// working once it is released. The fixture adds nothing to its leak-checking base, so each test
// creates its own sessions and releases them itself. Tickets are not released one by one; they
// belong to the session that created them and go when it goes. Ticket handles are plain numbers,
// so a test can hold one past its session and pass it on to see the error.
class SessionTest : public LeakCheckedTest {};

TEST_F(SessionTest, DataIsStoredRetainedAndBorrowedBack) {
    PMPrintSession session = nullptr;
    ASSERT_EQ(PMCreateSession(&session), kPMNoError);
    Owned<CFStringRef> value(makeUTF8("held"));
    EXPECT_EQ(PMSessionSetDataInSession(session, CFSTR("Name"), value.get()), kPMNoError);
    // One reference is the test's own and the other is the session's. After the entry is removed
    // the count is back at 1, which also shows that the read in between added no reference for the
    // caller to release.
    EXPECT_EQ(CFGetRetainCount(value.get()), 2);
    CFTypeRef data = nullptr;
    EXPECT_EQ(PMSessionGetDataFromSession(session, CFSTR("Name"), &data), kPMNoError);
    EXPECT_EQ(data, value.get());
    EXPECT_EQ(PMSessionGetDataFromSession(session, CFSTR("Other"), &data), kPMKeyNotFound);
    EXPECT_EQ(PMSessionRemoveDataFromSession(session, CFSTR("Name")), kPMNoError);
    EXPECT_EQ(PMSessionRemoveDataFromSession(session, CFSTR("Name")), kPMKeyNotFound);
    EXPECT_EQ(CFGetRetainCount(value.get()), 1);
    EXPECT_EQ(PMRelease(session), kPMNoError);
}

TEST_F(SessionTest, TicketIsFoundThroughTheNumberTheSessionKeeps) {
    PMPrintSession session = nullptr;
    ASSERT_EQ(PMCreateSession(&session), kPMNoError);
    PMTicketRef ticket = kPMNoTicket;
    ASSERT_EQ(PXSessionCreateTicket(session, kPMPrintSettingsTicketType, &ticket), kPMNoError);
    ASSERT_EQ(PXSessionSetTicket(session, kPDE_PMPrintSettingsRef, ticket), kPMNoError);

    // What a pane does: read the data as a CFNumber holding a signed 32-bit value.
    CFTypeRef data = nullptr;
    // The ticket was stored under the constant and is looked up by its literal name, so the test
    // fails if the two texts differ.
    ASSERT_EQ(PMSessionGetDataFromSession(session, CFSTR("PMPrintSettingsTicket"), &data),
              kPMNoError);
    ASSERT_EQ(CFGetTypeID(data), CFNumberGetTypeID());
    SInt32 value = 0;
    ASSERT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(data), kCFNumberSInt32Type, &value));
    CFStringRef type = nullptr;
    EXPECT_EQ(PXTicketGetType(static_cast<PMTicketRef>(value), &type), kPMNoError);
    EXPECT_TRUE(CFEqual(type, kPMPrintSettingsTicketType));
    EXPECT_EQ(PMRelease(session), kPMNoError);
}

TEST_F(SessionTest, HandlesOutlivingTheirSessionGiveErrorsNotCrashes) {
    PMPrintSession session = nullptr;
    ASSERT_EQ(PMCreateSession(&session), kPMNoError);
    PMTicketRef ticket = kPMNoTicket, paper = kPMNoTicket;
    ASSERT_EQ(PXSessionCreateTicket(session, kPMPageFormatTicketType, &ticket), kPMNoError);
    ASSERT_EQ(PXSessionCreateTicket(session, kPMPaperInfoTicketType, &paper), kPMNoError);
    ASSERT_EQ(PMTicketSetTicket(ticket, paper, 0), kPMNoError);
    ASSERT_EQ(PMTicketSetBoolean(ticket, kPMCopyCollateKey, true), kPMNoError);
    CFMutableDictionaryRef ppd = nullptr;
    ASSERT_EQ(PMTicketGetPPDDict(ticket, 0, 0, &ppd), kPMNoError);
    CFDictionarySetValue(ppd, CFSTR("QZStaple"), CFSTR("None"));
    ASSERT_EQ(PMRelease(session), kPMNoError);
    // Counted before the next session is created, because the objects of that session would be
    // live by then.
    EXPECT_EQ(PXLiveObjectCountAll(), 0) << "the session's tickets must die with it";

    // A new session may reuse the slot; the old handle must still be stale.
    PMPrintSession next = nullptr;
    ASSERT_EQ(PMCreateSession(&next), kPMNoError);
    PMTicketRef fresh = kPMNoTicket;
    ASSERT_EQ(PXSessionCreateTicket(next, kPMPageFormatTicketType, &fresh), kPMNoError);
    EXPECT_NE(fresh, ticket);

    Boolean flag = false;
    SInt32 number = 0;
    CFTypeRef item = nullptr;
    CFStringRef type = nullptr;
    CFDictionaryRef items = nullptr;
    PMTicketRef sub = kPMNoTicket;
    // Two handles come from the released session; the other two are the lowest and highest 32-bit
    // values.
    for (PMTicketRef stale : {ticket, paper, PMTicketRef(0), PMTicketRef(0xFFFFFFFF)}) {
        EXPECT_EQ(PMTicketGetBoolean(stale, 0, 0, kPMCopyCollateKey, &flag), kPMInvalidTicket);
        EXPECT_EQ(PMTicketGetSInt32(stale, 0, 0, kPMDuplexingKey, &number), kPMInvalidTicket);
        EXPECT_EQ(PMTicketGetItem(stale, 0, 0, kPMCopyCollateKey, &item), kPMInvalidTicket);
        EXPECT_EQ(PMTicketGetPPDDict(stale, 0, 0, &ppd), kPMInvalidTicket);
        EXPECT_EQ(PMTicketGetTicket(stale, kPMPaperInfoTicketType, 0, &sub), kPMInvalidTicket);
        EXPECT_FALSE(PMTicketContainsItem(stale, 0, 0, kPMCopyCollateKey));
        EXPECT_EQ(PMTicketSetSInt32(stale, kPMDuplexingKey, 1), kPMInvalidTicket);
        EXPECT_EQ(PXTicketGetType(stale, &type), kPMInvalidTicket);
        EXPECT_EQ(PXTicketCopyItems(stale, &items), kPMInvalidTicket);
        // The parent ticket here and the session in the next check are both live, so the error
        // comes from the stale handle passed along with them.
        EXPECT_EQ(PMTicketSetTicket(fresh, stale, 0), kPMInvalidTicket);
        EXPECT_EQ(PXSessionSetTicket(next, CFSTR("T"), stale), kPMInvalidTicket);
    }
    // The session handle goes stale as well: a second release reports an error.
    EXPECT_EQ(PMRelease(session), kPMInvalidPMPrintSession);
    EXPECT_EQ(PMSessionGetDataFromSession(session, CFSTR("T"), &item), kPMInvalidPMPrintSession);
    EXPECT_EQ(PMRelease(next), kPMNoError);
}

TEST_F(SessionTest, TicketOfAnotherSessionIsNotStoredOrNested) {
    PMPrintSession a = nullptr, b = nullptr;
    ASSERT_EQ(PMCreateSession(&a), kPMNoError);
    ASSERT_EQ(PMCreateSession(&b), kPMNoError);
    PMTicketRef inA = kPMNoTicket, inB = kPMNoTicket;
    ASSERT_EQ(PXSessionCreateTicket(a, kPMPageFormatTicketType, &inA), kPMNoError);
    ASSERT_EQ(PXSessionCreateTicket(b, kPMPaperInfoTicketType, &inB), kPMNoError);
    EXPECT_EQ(PXSessionSetTicket(a, CFSTR("T"), inB), kPMInvalidTicket);
    // A page format ticket accepts a paper info ticket of its own session, as the test above
    // shows, so the refusal comes from the two sessions differing. Nesting reports
    // kPMInvalidParameter, while storing reports kPMInvalidTicket.
    EXPECT_EQ(PMTicketSetTicket(inA, inB, 0), kPMInvalidParameter);
    EXPECT_EQ(PMRelease(a), kPMNoError);
    EXPECT_EQ(PMRelease(b), kPMNoError);
}

} // namespace
