// Reference counting, the type table and live-object accounting.
//
// A freed object is not handed back to malloc at once: it waits in a bounded
// quarantine and its address is remembered with its type's name. A release or
// retain of that address while it is remembered stops the process with a
// message naming the type, instead of quietly corrupting the heap. This costs
// one hash lookup per release, cheap enough for every build.
#include "object_runtime.h"

#include <platform/core_objects.h>

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace px {
namespace {

TypeClass g_types[kTypeCount] = {};
std::atomic<CFIndex> g_live[kTypeCount] = {};

// The freed objects that have not yet been returned to malloc, oldest first,
// and for each of their addresses the name of the type it had.
constexpr size_t kQuarantineCapacity = 16384;

struct Graveyard {
    std::mutex mutex;
    std::deque<void*> quarantine;
    std::unordered_map<const void*, const char*> tombstones;
};

Graveyard& graveyard() {
    // Never destroyed: objects are still released while the process exits,
    // and the quarantine must stay reachable for the leak checker.
    static Graveyard* instance = new Graveyard;
    return *instance;
}

const char* tombstoneName(const void* address) {
    Graveyard& g = graveyard();
    std::lock_guard lock(g.mutex);
    auto found = g.tombstones.find(address);
    return found == g.tombstones.end() ? nullptr : found->second;
}

void bury(ObjectHeader* object) {
    const char* name = typeName(object->type);
    object->magic = kFreedMagic;
    void* evicted = nullptr;
    {
        Graveyard& g = graveyard();
        std::lock_guard lock(g.mutex);
        g.tombstones[object] = name;
        g.quarantine.push_back(object);
        if (g.quarantine.size() > kQuarantineCapacity) {
            evicted = g.quarantine.front();
            g.quarantine.pop_front();
            g.tombstones.erase(evicted);
        }
    }
    std::free(evicted);
}

void freeObject(ObjectHeader* object) {
    CFTypeID type = object->type;
    if (const TypeClass* cls = typeClass(type); cls && cls->destroy) cls->destroy(object);
    g_live[type].fetch_sub(1, std::memory_order_relaxed);
    bury(object);
}

} // namespace

void registerTypeClass(CFTypeID type, const TypeClass& cls) {
    if (type > 0 && type < kTypeCount) g_types[type] = cls;
}

const TypeClass* typeClass(CFTypeID type) {
    if (type == 0 || type >= kTypeCount || !g_types[type].name) return nullptr;
    return &g_types[type];
}

const char* typeName(CFTypeID type) {
    const TypeClass* cls = typeClass(type);
    return cls ? cls->name : "unknown type";
}

void noteCreated(CFTypeID type) { g_live[type].fetch_add(1, std::memory_order_relaxed); }

void fatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::fputs("platform: fatal: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::fflush(stderr);
    std::abort();
}

const ObjectHeader* checkedHeader(CFTypeRef cf, const char* caller) {
    if (const char* name = tombstoneName(cf))
        fatal("%s: %s object %p used after it was freed", caller, name, cf);
    auto header = static_cast<const ObjectHeader*>(cf);
    if (header->magic != kLiveMagic || !typeClass(header->type))
        fatal("%s: %p is not a platform object", caller, cf);
    return header;
}

CFHashCode hashBytes(const void* data, size_t length) {
    auto bytes = static_cast<const unsigned char*>(data);
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < length; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return static_cast<CFHashCode>(hash);
}

} // namespace px

using px::ObjectHeader;

extern "C" {

CFAllocatorRef CFAllocatorGetDefault(void) { return kCFAllocatorDefault; }

CFTypeRef CFRetain(CFTypeRef cf) {
    if (!cf) return nullptr;
    auto header = const_cast<ObjectHeader*>(px::checkedHeader(cf, "CFRetain"));
    if (!header->immortal) header->refCount.fetch_add(1, std::memory_order_relaxed);
    return cf;
}

void CFRelease(CFTypeRef cf) {
    if (!cf) return;
    if (const char* name = px::tombstoneName(cf))
        px::fatal("CFRelease: %s object %p released after it was freed (released twice)", name,
                  cf);
    auto header = const_cast<ObjectHeader*>(px::checkedHeader(cf, "CFRelease"));
    if (header->immortal) return;
    CFIndex before = header->refCount.fetch_sub(1, std::memory_order_acq_rel);
    if (before <= 0)
        px::fatal("CFRelease: %s object %p released with no reference left",
                  px::typeName(header->type), cf);
    if (before == 1) px::freeObject(header);
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
    if (!cf) return 0;
    const ObjectHeader* header = px::checkedHeader(cf, "CFGetRetainCount");
    // Immortal objects report the largest count, as constants do on the platform.
    return header->immortal ? static_cast<CFIndex>(0x7fffffffffffffffL)
                            : header->refCount.load(std::memory_order_relaxed);
}

CFTypeID CFGetTypeID(CFTypeRef cf) {
    if (!cf) return 0;
    return px::checkedHeader(cf, "CFGetTypeID")->type;
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
    if (!a || !b) return false;
    if (a == b) return true;
    CFTypeID type = px::checkedHeader(a, "CFEqual")->type;
    if (px::checkedHeader(b, "CFEqual")->type != type) return false;
    const px::TypeClass* cls = px::typeClass(type);
    return cls->equal ? cls->equal(a, b) : false;
}

CFHashCode CFHash(CFTypeRef cf) {
    if (!cf) return 0;
    const px::TypeClass* cls = px::typeClass(px::checkedHeader(cf, "CFHash")->type);
    return cls->hash ? cls->hash(cf) : reinterpret_cast<CFHashCode>(cf);
}

CFStringRef CFCopyTypeIDDescription(CFTypeID type) {
    const px::TypeClass* cls = px::typeClass(type);
    if (!cls) return nullptr;
    return CFStringCreateWithCString(kCFAllocatorDefault, cls->name, kCFStringEncodingUTF8);
}

CFIndex PXLiveObjectCount(CFTypeID type) {
    if (type == 0 || type >= px::kTypeCount) return 0;
    return px::g_live[type].load(std::memory_order_relaxed);
}

CFIndex PXLiveObjectCountAll(void) {
    CFIndex total = 0;
    for (CFTypeID type = 1; type < px::kTypeCount; ++type)
        total += px::g_live[type].load(std::memory_order_relaxed);
    return total;
}

size_t PXLiveObjectReport(char* buf, size_t size) {
    std::string report;
    for (CFTypeID type = 1; type < px::kTypeCount; ++type) {
        CFIndex live = px::g_live[type].load(std::memory_order_relaxed);
        if (live == 0) continue;
        report += px::typeName(type);
        report += ": ";
        report += std::to_string(live);
        report += '\n';
    }
    if (buf && size > 0) {
        size_t copied = report.size() < size ? report.size() : size - 1;
        report.copy(buf, copied);
        buf[copied] = '\0';
    }
    return report.size();
}

} // extern "C"
