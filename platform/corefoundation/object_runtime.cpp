// Reference counting, the type table and live-object accounting.
//
// A live object is recognised by its mark alone, and a freed one loses it:
// releasing or retaining a freed object stops the process rather than
// quietly corrupting the heap, in every build.
//
// Where someone looks for such faults (the sanitizer build, and every test,
// which runs with R4400_OBJECT_QUARANTINE=1) a freed object is not handed
// back to malloc at once: it waits in a bounded quarantine and its address is
// remembered with its type's name, so that the message names the type and
// the memory cannot have been reused meanwhile. What users run pays none of
// that: a dialog frees tens of thousands of objects, and keeping them would
// hold a megabyte and fault its pages in.
#include "object_runtime.h"

#include <platform/core_objects.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>
#include <unordered_map>

namespace px {

TypeClass g_typeClasses[kTypeCount] = {};

namespace {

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

// Objects are made and freed by the thousand as a dialog starts (a
// pane's option lists, a nib's controls), in bursts that keep malloc off
// its fast path. Outside the quarantine their memory is kept in lists of
// free blocks by size, taken from chunks that stay with the process; with
// the quarantine on, every object comes from malloc and goes back to it,
// so that the sanitizers watch each one.
//
// Each thread keeps lists of its own, used without a lock (a block freed
// on another thread joins that one's lists). The lists of a thread that
// ends go to shared ones, from which a thread whose own list is empty
// takes a whole list at once.
constexpr size_t kBlockGrain = 16;
constexpr size_t kBlockClasses = 16; // blocks of 16 to 256 bytes
constexpr size_t kChunkBytes = 32 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

struct ThreadBlocks {
    FreeBlock* free[kBlockClasses] = {};
    char* chunk = nullptr; // the rest of the chunk being cut into blocks
    size_t chunkLeft = 0;
};

void handOverBlocks(void* blocks);

struct SharedBlocks {
    std::mutex mutex;
    // Read without the lock to see whether there is anything to take.
    std::atomic<FreeBlock*> free[kBlockClasses] = {};
    pthread_key_t key{}; // its destructor hands an ending thread's lists over
    bool hasKey = false;
    SharedBlocks() { hasKey = pthread_key_create(&key, handOverBlocks) == 0; }
};

SharedBlocks& sharedBlocks() {
    // Never destroyed, as objects are still freed while the process exits.
    static SharedBlocks* instance = new SharedBlocks;
    return *instance;
}

// Trivially destroyed, so that it can still be read while the thread or
// the process ends; the key's destructor clears it. The library is loaded
// with the program, so the pointer sits in the thread's static block and
// is read without a call into the loader.
__attribute__((tls_model("initial-exec"))) thread_local ThreadBlocks* t_blocks = nullptr;

void pushShared(SharedBlocks& shared, size_t cls, FreeBlock* first, FreeBlock* last) {
    last->next = shared.free[cls].load(std::memory_order_relaxed);
    shared.free[cls].store(first, std::memory_order_relaxed);
}

void handOverBlocks(void* data) {
    auto* blocks = static_cast<ThreadBlocks*>(data);
    t_blocks = nullptr;
    SharedBlocks& shared = sharedBlocks();
    {
        std::lock_guard lock(shared.mutex);
        for (size_t cls = 0; cls < kBlockClasses; ++cls) {
            FreeBlock* first = blocks->free[cls];
            if (!first) continue;
            FreeBlock* last = first;
            while (last->next)
                last = last->next;
            pushShared(shared, cls, first, last);
        }
    }
    delete blocks;
}

// This thread's lists, made at its first object; nullptr when there is no
// memory for them.
ThreadBlocks* threadBlocks() {
    if (t_blocks) return t_blocks;
    SharedBlocks& shared = sharedBlocks();
    if (!shared.hasKey) return nullptr;
    auto* blocks = new (std::nothrow) ThreadBlocks;
    if (!blocks) return nullptr;
    if (pthread_setspecific(shared.key, blocks) != 0) {
        delete blocks;
        return nullptr;
    }
    t_blocks = blocks;
    return blocks;
}

size_t blockClass(size_t size) {
    return (size + kBlockGrain - 1) / kBlockGrain - 1;
}

// Read once: the setting holds for the whole process.
bool quarantining() {
#ifdef R4400_OBJECT_QUARANTINE
    return true;
#else
    static const bool on = [] {
        const char* value = std::getenv("R4400_OBJECT_QUARANTINE");
        return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
    }();
    return on;
#endif
}

const char* tombstoneName(const void* address) {
    if (!quarantining()) return nullptr;
    Graveyard& g = graveyard();
    std::lock_guard lock(g.mutex);
    auto found = g.tombstones.find(address);
    return found == g.tombstones.end() ? nullptr : found->second;
}

// Takes back the memory of an object that is not quarantined.
void releaseMemory(ObjectHeader* object) {
    if (object->block == 0) {
        std::free(object);
        return;
    }
    const size_t cls = object->block - 1u;
    auto* block = reinterpret_cast<FreeBlock*>(object);
    if (ThreadBlocks* blocks = threadBlocks()) {
        block->next = blocks->free[cls];
        blocks->free[cls] = block;
        return;
    }
    SharedBlocks& shared = sharedBlocks();
    std::lock_guard lock(shared.mutex);
    pushShared(shared, cls, block, block);
}

void bury(ObjectHeader* object) {
    object->magic = kFreedMagic;
    if (!quarantining()) {
        releaseMemory(object);
        return;
    }
    const char* name = typeName(object->type);
    void* evicted = nullptr;
    {
        Graveyard& g = graveyard();
        std::lock_guard lock(g.mutex);
        try {
            g.tombstones[object] = name;
            g.quarantine.push_back(object);
        } catch (...) {
            // No room to remember it: the object goes back to malloc at once,
            // unwatched, rather than being lost.
            g.tombstones.erase(object);
            evicted = object;
        }
        if (!evicted && g.quarantine.size() > kQuarantineCapacity) {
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
    if (type > 0 && type < kTypeCount) g_typeClasses[type] = cls;
}

const char* typeName(CFTypeID type) {
    const TypeClass* cls = typeClass(type);
    return cls ? cls->name : "unknown type";
}

void noteCreated(CFTypeID type) {
    g_live[type].fetch_add(1, std::memory_order_relaxed);
}

void* allocateObject(size_t size, uint8_t* block) {
    *block = 0;
    if (quarantining() || blockClass(size) >= kBlockClasses) return std::malloc(size);
    ThreadBlocks* blocks = threadBlocks();
    if (!blocks) return std::malloc(size);
    const size_t cls = blockClass(size);
    *block = static_cast<uint8_t>(cls + 1);
    if (!blocks->free[cls]) {
        SharedBlocks& shared = sharedBlocks();
        if (shared.free[cls].load(std::memory_order_relaxed)) {
            std::lock_guard lock(shared.mutex);
            blocks->free[cls] = shared.free[cls].exchange(nullptr, std::memory_order_relaxed);
        }
    }
    if (FreeBlock* freed = blocks->free[cls]) {
        blocks->free[cls] = freed->next;
        return freed;
    }
    const size_t bytes = (cls + 1) * kBlockGrain;
    if (blocks->chunkLeft < bytes) {
        // What is left of the old chunk is too small for this class and
        // stays unused: less than a block of 256 bytes.
        char* chunk = static_cast<char*>(std::malloc(kChunkBytes));
        if (!chunk) {
            *block = 0;
            return std::malloc(size);
        }
        blocks->chunk = chunk;
        blocks->chunkLeft = kChunkBytes;
    }
    void* cut = blocks->chunk;
    blocks->chunk += bytes;
    blocks->chunkLeft -= bytes;
    return cut;
}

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

void badObject(CFTypeRef cf, const char* caller) {
    if (const char* name = tombstoneName(cf))
        fatal("%s: %s object %p used after it was freed", caller, name, cf);
    fatal("%s: %p is not a platform object", caller, cf);
}

} // namespace px

using px::ObjectHeader;

extern "C" {

CFAllocatorRef CFAllocatorGetDefault(void) {
    return kCFAllocatorDefault;
}

CFTypeRef CFRetain(CFTypeRef cf) try {
    if (!cf) return nullptr;
    auto header = const_cast<ObjectHeader*>(px::checkedHeader(cf, "CFRetain"));
    if (!header->immortal) header->refCount.fetch_add(1, std::memory_order_relaxed);
    return cf;
} catch (...) {
    return nullptr;
}

void CFRelease(CFTypeRef cf) try {
    if (!cf) return;
    auto header = static_cast<const ObjectHeader*>(cf);
    if (header->magic != px::kLiveMagic) {
        if (const char* name = px::tombstoneName(cf))
            px::fatal("CFRelease: %s object %p released after it was freed (released twice)", name,
                      cf);
    }
    header = px::checkedHeader(cf, "CFRelease");
    if (header->immortal) return;
    auto object = const_cast<ObjectHeader*>(header);
    CFIndex before = object->refCount.fetch_sub(1, std::memory_order_acq_rel);
    if (before <= 0)
        px::fatal("CFRelease: %s object %p released with no reference left",
                  px::typeName(header->type), cf);
    if (before == 1) px::freeObject(object);
} catch (...) {
}

CFIndex CFGetRetainCount(CFTypeRef cf) try {
    if (!cf) return 0;
    const ObjectHeader* header = px::checkedHeader(cf, "CFGetRetainCount");
    // Immortal objects report the largest count, as constants do on the platform.
    return header->immortal ? static_cast<CFIndex>(0x7fffffffffffffffL)
                            : header->refCount.load(std::memory_order_relaxed);
} catch (...) {
    return 0;
}

CFTypeID CFGetTypeID(CFTypeRef cf) try {
    if (!cf) return 0;
    return px::checkedHeader(cf, "CFGetTypeID")->type;
} catch (...) {
    return 0;
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b) try {
    if (!a || !b) return false;
    if (a == b) return true;
    CFTypeID type = px::checkedHeader(a, "CFEqual")->type;
    if (px::checkedHeader(b, "CFEqual")->type != type) return false;
    const px::TypeClass* cls = px::typeClass(type);
    return cls->equal ? cls->equal(a, b) : false;
} catch (...) {
    return false;
}

CFHashCode CFHash(CFTypeRef cf) try {
    if (!cf) return 0;
    const px::TypeClass* cls = px::typeClass(px::checkedHeader(cf, "CFHash")->type);
    return cls->hash ? cls->hash(cf) : reinterpret_cast<CFHashCode>(cf);
} catch (...) {
    return 0;
}

CFStringRef CFCopyTypeIDDescription(CFTypeID type) try {
    const px::TypeClass* cls = px::typeClass(type);
    if (!cls) return nullptr;
    return CFStringCreateWithCString(kCFAllocatorDefault, cls->name, kCFStringEncodingUTF8);
} catch (...) {
    return nullptr;
}

CFIndex PXLiveObjectCount(CFTypeID type) try {
    if (type == 0 || type >= px::kTypeCount) return 0;
    return px::g_live[type].load(std::memory_order_relaxed);
} catch (...) {
    return 0;
}

CFIndex PXLiveObjectCountAll(void) try {
    CFIndex total = 0;
    for (CFTypeID type = 1; type < px::kTypeCount; ++type)
        total += px::g_live[type].load(std::memory_order_relaxed);
    return total;
} catch (...) {
    return 0;
}

size_t PXLiveObjectReport(char* buf, size_t size) try {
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
} catch (...) {
    return 0;
}

} // extern "C"
