// Ticket items, typed reads, sub-tickets and the PPD dictionary.
#include "cf_refs.h"
#include "leak_check.h"

#include <platform/print_session.h>

namespace {

using test_support::LeakCheckedTest;
using test_support::makeUTF8;
using test_support::Owned;

// Checks how a ticket stores items, hands them back through typed getters, holds other tickets and
// lends out its PPD dictionary. The fixture creates a session and then one print settings ticket
// in it; tests that need more tickets add them to the same session, since tickets of different
// sessions cannot be nested. Getters lend their objects, while PXTicketCopyItems returns a
// dictionary the caller must release. Releasing the session in TearDown ends all the tickets at
// once, before the base class's teardown runs.
class TicketTest : public LeakCheckedTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(PMCreateSession(&session), kPMNoError);
        ASSERT_EQ(PXSessionCreateTicket(session, kPMPrintSettingsTicketType, &ticket), kPMNoError);
    }
    void TearDown() override {
        EXPECT_EQ(PMRelease(session), kPMNoError);
        LeakCheckedTest::TearDown();
    }
    PMTicketRef newTicket(CFStringRef type) {
        PMTicketRef created = kPMNoTicket;
        EXPECT_EQ(PXSessionCreateTicket(session, type, &created), kPMNoError);
        return created;
    }
    PMPrintSession session = nullptr;
    PMTicketRef ticket = kPMNoTicket;
};

TEST_F(TicketTest, TypedReadsCheckTheStoredType) {
    const void* feed[] = {CFSTR("InputSlot"), CFSTR("Tray2")};
    Owned<CFArrayRef> array(CFArrayCreate(nullptr, feed, 2, &kCFTypeArrayCallBacks));
    // A fraction has no exact integer form, so the integer getter has to refuse it rather than
    // round it.
    Float64 half = 0.5;
    Owned<CFNumberRef> real(CFNumberCreate(nullptr, kCFNumberFloat64Type, &half));
    ASSERT_EQ(PMTicketSetBoolean(ticket, CFSTR("bool"), true), kPMNoError);
    ASSERT_EQ(PMTicketSetSInt32(ticket, CFSTR("int"), kPMDuplexTumble), kPMNoError);
    ASSERT_EQ(PMTicketSetCFString(ticket, CFSTR("string"), CFSTR("A4")), kPMNoError);
    ASSERT_EQ(PMTicketSetCFArray(ticket, CFSTR("array"), array.get()), kPMNoError);
    ASSERT_EQ(PMTicketSetItem(ticket, CFSTR("real"), real.get()), kPMNoError);

    // Each case pairs a getter with a key named after the type stored under it. A key of another
    // type must give kPMInvalidValue and a missing key kPMKeyNotFound, so a caller can tell the
    // two apart. The number getter accepts both the integer and the real.
    enum Getter { kBool, kInt, kString, kArray, kNumber };
    struct Case {
        Getter getter;
        const char* key;
        OSStatus expected;
    } cases[] = {
        {kBool, "bool", kPMNoError},          {kBool, "int", kPMInvalidValue},
        {kBool, "absent", kPMKeyNotFound},    {kInt, "int", kPMNoError},
        {kInt, "string", kPMInvalidValue},    {kInt, "real", kPMInvalidValue},
        {kString, "string", kPMNoError},      {kString, "array", kPMInvalidValue},
        {kArray, "array", kPMNoError},        {kArray, "bool", kPMInvalidValue},
        {kNumber, "int", kPMNoError},         {kNumber, "real", kPMNoError},
        {kNumber, "string", kPMInvalidValue}, {kNumber, "absent", kPMKeyNotFound},
    };
    for (const Case& c : cases) {
        Owned<CFStringRef> key(makeUTF8(c.key));
        // Sentinels show that a failed read leaves the out value alone.
        Boolean flag = 7;
        SInt32 number = 77;
        // One variable serves the three getters that return objects, hence the casts below. The
        // later check compares pointers, which works because equal CFSTR literals in one program
        // image are the same object.
        CFTypeRef object = CFSTR("untouched");
        OSStatus status;
        switch (c.getter) {
        case kBool:
            status = PMTicketGetBoolean(ticket, 0, 0, key.get(), &flag);
            break;
        case kInt:
            status = PMTicketGetSInt32(ticket, 0, 0, key.get(), &number);
            break;
        case kString:
            status = PMTicketGetCFString(ticket, 0, 0, key.get(),
                                         reinterpret_cast<CFStringRef*>(&object));
            break;
        case kArray:
            status =
                PMTicketGetCFArray(ticket, 0, 0, key.get(), reinterpret_cast<CFArrayRef*>(&object));
            break;
        // Handles kNumber. Using default means that status is set on every path through the
        // switch.
        default:
            status = PMTicketGetCFNumber(ticket, 0, 0, key.get(),
                                         reinterpret_cast<CFNumberRef*>(&object));
            break;
        }
        EXPECT_EQ(status, c.expected) << c.key << " via getter " << c.getter;
        if (status != kPMNoError) {
            EXPECT_EQ(flag, 7);
            EXPECT_EQ(number, 77);
            EXPECT_EQ(object, CFSTR("untouched"));
        }
    }
    // The loop compares only the status of successful reads; from here on the values themselves
    // are checked.
    Boolean flag = false;
    SInt32 duplex = 0;
    CFArrayRef got = nullptr;
    EXPECT_EQ(PMTicketGetBoolean(ticket, 0, 0, CFSTR("bool"), &flag), kPMNoError);
    EXPECT_TRUE(flag);
    EXPECT_EQ(PMTicketGetSInt32(ticket, 0, 0, CFSTR("int"), &duplex), kPMNoError);
    EXPECT_EQ(duplex, kPMDuplexTumble);
    EXPECT_EQ(PMTicketGetCFArray(ticket, 0, 0, CFSTR("array"), &got), kPMNoError);
    // A pointer comparison: the array holds the very string it was built from, and the ticket
    // gives back that element.
    EXPECT_EQ(CFArrayGetValueAtIndex(got, 1), CFSTR("Tray2"));
    EXPECT_TRUE(PMTicketContainsItem(ticket, 0, 0, CFSTR("real")));
    EXPECT_FALSE(PMTicketContainsItem(ticket, 0, 0, CFSTR("absent")));
}

TEST_F(TicketTest, ItemsAreReplacedRemovedAndCopied) {
    ASSERT_EQ(PMTicketSetCFString(ticket, CFSTR("paper"), CFSTR("A4")), kPMNoError);
    ASSERT_EQ(PMTicketSetCFString(ticket, CFSTR("paper"), CFSTR("A3")), kPMNoError);
    CFDictionaryRef items = nullptr;
    ASSERT_EQ(PXTicketCopyItems(ticket, &items), kPMNoError);
    Owned<CFDictionaryRef> owned(items);
    // Setting the same key twice replaces the first value, so there is one entry, holding A3.
    EXPECT_EQ(CFDictionaryGetCount(items), 1);
    EXPECT_EQ(CFDictionaryGetValue(items, CFSTR("paper")), CFSTR("A3"));
    EXPECT_EQ(PMTicketRemoveItem(ticket, CFSTR("paper")), kPMNoError);
    EXPECT_EQ(PMTicketRemoveItem(ticket, CFSTR("paper")), kPMKeyNotFound);
    // The copy does not follow the ticket.
    EXPECT_EQ(CFDictionaryGetCount(items), 1);

    // The value of this number plays no part; what counts is that it is a CFNumber, passed below
    // first as a key and then as a string value.
    Owned<CFNumberRef> notAString(CFNumberCreate(nullptr, kCFNumberSInt32Type, &ticket));
    EXPECT_EQ(PMTicketSetItem(ticket, reinterpret_cast<CFStringRef>(notAString.get()), CFSTR("x")),
              kPMInvalidKey);
    EXPECT_EQ(
        PMTicketSetCFString(ticket, CFSTR("k"), reinterpret_cast<CFStringRef>(notAString.get())),
        kPMInvalidValue);
    // A null value is an error and not another way to remove an item.
    EXPECT_EQ(PMTicketSetItem(ticket, CFSTR("k"), nullptr), kPMInvalidValue);
}

TEST_F(TicketTest, SubTicketsAreFoundByTypeAndIndex) {
    PMTicketRef format = newTicket(kPMPageFormatTicketType);
    PMTicketRef paper1 = newTicket(kPMPaperInfoTicketType);
    PMTicketRef paper2 = newTicket(kPMPaperInfoTicketType);
    PMTicketRef other = newTicket(kPMPrinterInfoTicketType);
    // The index counts only tickets of the requested type. The printer info ticket is put in first
    // at index 0, yet paper info 0 is still paper1 and 1 is paper2; an index shared by all types
    // would mix them up.
    ASSERT_EQ(PMTicketSetTicket(format, other, 0), kPMNoError);
    ASSERT_EQ(PMTicketSetTicket(format, paper1, 0), kPMNoError);
    ASSERT_EQ(PMTicketSetTicket(format, paper2, 1), kPMNoError);

    PMTicketRef found = kPMNoTicket;
    EXPECT_EQ(PMTicketGetTicket(format, kPMPaperInfoTicketType, 0, &found), kPMNoError);
    EXPECT_EQ(found, paper1);
    EXPECT_EQ(PMTicketGetTicket(format, kPMPaperInfoTicketType, 1, &found), kPMNoError);
    EXPECT_EQ(found, paper2);
    EXPECT_EQ(PMTicketGetTicket(format, kPMPaperInfoTicketType, 2, &found), kPMKeyNotFound);
    // The ticket asked is itself of the requested type but has no children, so this shows that the
    // search does not count the ticket itself.
    EXPECT_EQ(PMTicketGetTicket(paper1, kPMPaperInfoTicketType, 0, &found), kPMKeyNotFound);

    // The nested ticket answers like any other.
    ASSERT_EQ(PMTicketSetCFString(paper1, kPMPPDPaperNameKey, CFSTR("A4")), kPMNoError);
    // The earlier lookups left paper2 as the last ticket found, so paper1 has to be fetched again.
    // The name set through paper1 is then read through the handle found, which shows that nesting
    // does not copy the ticket.
    ASSERT_EQ(PMTicketGetTicket(format, kPMPaperInfoTicketType, 0, &found), kPMNoError);
    CFStringRef name = nullptr;
    EXPECT_EQ(PMTicketGetCFString(found, 0, 0, kPMPPDPaperNameKey, &name), kPMNoError);
    EXPECT_TRUE(CFEqual(name, CFSTR("A4")));

    // No ticket inside itself, inside its own child, or under two parents.
    EXPECT_EQ(PMTicketSetTicket(format, format, 0), kPMInvalidParameter);
    // The format already holds paper1, so this would close a loop.
    EXPECT_EQ(PMTicketSetTicket(paper1, format, 0), kPMInvalidParameter);
    // The format is already the parent of paper1, so a second parent is refused.
    EXPECT_EQ(PMTicketSetTicket(ticket, paper1, 0), kPMInvalidParameter);
}

TEST_F(TicketTest, PPDDictionaryIsOneMutableDictionaryPerTicket) {
    CFMutableDictionaryRef ppd = nullptr, again = nullptr;
    ASSERT_EQ(PMTicketGetPPDDict(ticket, 0, 0, &ppd), kPMNoError);
    CFDictionarySetValue(ppd, CFSTR("QZStaple"), CFSTR("TopLeft"));
    ASSERT_EQ(PMTicketGetPPDDict(ticket, 0, 0, &again), kPMNoError);
    // The same pointer comes back each time, so a choice written through one reference is seen
    // through the other.
    EXPECT_EQ(ppd, again);
    EXPECT_EQ(CFDictionaryGetValue(again, CFSTR("QZStaple")), CFSTR("TopLeft"));
    // It is not one of the ticket's items.
    EXPECT_FALSE(PMTicketContainsItem(ticket, 0, 0, CFSTR("QZStaple")));
    PMTicketRef other = newTicket(kPMPrintSettingsTicketType);
    CFMutableDictionaryRef otherPPD = nullptr;
    ASSERT_EQ(PMTicketGetPPDDict(other, 0, 0, &otherPPD), kPMNoError);
    EXPECT_NE(otherPPD, ppd);
}

} // namespace
