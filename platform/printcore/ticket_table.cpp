// Handles carry a generation number beside the slot index, so a handle kept
// after its session was released is recognised as stale even when the slot
// holds a newer ticket. Freed slots are reused oldest first, which makes a
// generation come round again only after tens of thousands of reuses.
#include "printcore/ticket_table.h"

#include <deque>
#include <memory>

namespace px::print {
namespace {

constexpr uint32_t kMaxSlots = 0xFFFF;

struct Slot {
    uint16_t generation = 1;
    std::unique_ptr<Ticket> ticket;
};

struct Table {
    std::vector<Slot> slots;
    std::deque<uint32_t> freeSlots;
};

Table& table() {
    static Table* instance = new Table; // never destroyed, like the sessions it serves
    return *instance;
}

PMTicketRef makeHandle(uint32_t index, uint16_t generation) {
    return static_cast<PMTicketRef>(generation) << 16 | (index + 1);
}

} // namespace

Ticket::Ticket(PMPrintSession owner, CFStringRef ticketType)
    : session(owner), type(static_cast<CFStringRef>(CFRetain(ticketType))),
      items(CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks)) {}

Ticket::~Ticket() {
    CFRelease(items);
    if (ppdDict) CFRelease(ppdDict);
    CFRelease(type);
}

CFMutableDictionaryRef Ticket::ensurePPDDict() {
    if (!ppdDict)
        ppdDict = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                            &kCFTypeDictionaryValueCallBacks);
    return ppdDict;
}

PMTicketRef createTicket(PMPrintSession session, CFStringRef type) {
    Table& t = table();
    uint32_t index;
    if (!t.freeSlots.empty()) {
        index = t.freeSlots.front();
        t.freeSlots.pop_front();
    } else if (t.slots.size() < kMaxSlots) {
        index = static_cast<uint32_t>(t.slots.size());
        t.slots.emplace_back();
    } else {
        return kPMNoTicket;
    }
    Slot& slot = t.slots[index];
    slot.ticket = std::make_unique<Ticket>(session, type);
    slot.ticket->handle = makeHandle(index, slot.generation);
    return slot.ticket->handle;
}

Ticket* findTicket(PMTicketRef handle) {
    Table& t = table();
    uint32_t index = (handle & 0xFFFF);
    if (index == 0 || index > t.slots.size()) return nullptr;
    Slot& slot = t.slots[index - 1];
    if (!slot.ticket || slot.generation != handle >> 16) return nullptr;
    return slot.ticket.get();
}

void destroyTicket(PMTicketRef handle) {
    if (!findTicket(handle)) return;
    Table& t = table();
    uint32_t index = (handle & 0xFFFF) - 1;
    Slot& slot = t.slots[index];
    slot.ticket.reset();
    if (++slot.generation == 0) slot.generation = 1;
    t.freeSlots.push_back(index);
}

} // namespace px::print
