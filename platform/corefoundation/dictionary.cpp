// Dictionaries that keep their entries in insertion order. The entries sit
// in a vector in that order; beside it, once a dictionary outgrows a few
// entries, an open-addressing index of their hashes finds a key in constant
// time, so that reading a file of many settings stays linear.
#include "object_runtime.h"

#include <cstdint>
#include <vector>

namespace {

const void* retainValue(CFAllocatorRef, const void* value) {
    return CFRetain(value);
}
void releaseValue(CFAllocatorRef, const void* value) {
    CFRelease(value);
}
Boolean equalValues(const void* a, const void* b) {
    return CFEqual(a, b);
}
CFHashCode hashValue(const void* value) {
    return CFHash(value);
}

} // namespace

extern "C" {
// With these sets a dictionary retains its keys and values and compares them by content. Without
// them the callbacks stay null: pointers are stored as they are, and keys match by address only.
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0,       retainValue, releaseValue,
                                                                nullptr, equalValues, hashValue};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, retainValue, releaseValue,
                                                                    nullptr, equalValues};
} // extern "C"

struct __CFDictionary : px::ObjectHeader {
    // The hash is kept so that most mismatches are ruled out without calling the equal callback,
    // and so that the index can be rebuilt without hashing the keys again.
    struct Entry {
        const void* key;
        const void* value;
        CFHashCode hash;
    };
    // Up to this many entries a scan of the stored hashes is as fast as the
    // index, which is then not kept.
    static constexpr size_t kScanLimit = 8;

    std::vector<Entry> entries;
    // Slots of entry positions plus one (0 = free); a power of two in size,
    // at most half full. Empty while entries.size() <= kScanLimit.
    std::vector<uint32_t> slots;
    CFDictionaryKeyCallBacks keyCallBacks{};
    CFDictionaryValueCallBacks valueCallBacks{};
    bool isMutable = false;
    // Entries compared with a key by find(): one addition beside each load
    // of an entry, so that tests can count the work instead of timing it.
    UInt64 probed = 0;

    ~__CFDictionary() { removeAll(); }

    CFHashCode hashOf(const void* key) const {
        return keyCallBacks.hash ? keyCallBacks.hash(key) : reinterpret_cast<CFHashCode>(key);
    }
    bool sameKey(const void* a, const void* b) const {
        return a == b || (keyCallBacks.equal && keyCallBacks.equal(a, b));
    }
    // Hashes of numbers and pointers are not spread over their bits: the
    // slot is taken from the high bits of a multiplicative mix.
    size_t firstSlot(CFHashCode hash) const {
        const uint64_t mixed = static_cast<uint64_t>(hash) * 0x9E3779B97F4A7C15ULL;
        return static_cast<size_t>(mixed >> 32) & (slots.size() - 1);
    }
    Entry* find(const void* key) {
        CFHashCode hash = hashOf(key);
        if (slots.empty()) {
            for (Entry& entry : entries) {
                ++probed;
                if (entry.hash == hash && sameKey(entry.key, key)) return &entry;
            }
            return nullptr;
        }
        for (size_t i = firstSlot(hash);; i = (i + 1) & (slots.size() - 1)) {
            if (slots[i] == 0) return nullptr;
            ++probed;
            Entry& entry = entries[slots[i] - 1];
            if (entry.hash == hash && sameKey(entry.key, key)) return &entry;
        }
    }
    void placeInIndex(size_t position) {
        size_t i = firstSlot(entries[position].hash);
        while (slots[i] != 0)
            i = (i + 1) & (slots.size() - 1);
        slots[i] = static_cast<uint32_t>(position + 1);
    }
    void rebuildIndex() {
        slots.clear();
        if (entries.size() <= kScanLimit) return;
        size_t size = 16;
        while (size < entries.size() * 2)
            size *= 2;
        slots.assign(size, 0);
        for (size_t position = 0; position < entries.size(); ++position)
            placeInIndex(position);
    }
    void releaseEntry(const Entry& entry) {
        if (keyCallBacks.release) keyCallBacks.release(kCFAllocatorDefault, entry.key);
        if (valueCallBacks.release) valueCallBacks.release(kCFAllocatorDefault, entry.value);
    }
    void set(const void* key, const void* value) {
        if (Entry* existing = find(key)) {
            // The new value is retained before the old one goes, in case they are one object.
            const void* old = existing->value;
            existing->value = retainedValue(value);
            if (valueCallBacks.release) valueCallBacks.release(kCFAllocatorDefault, old);
            return;
        }
        // The place first, index included: the pair is retained only once
        // nothing more can fail. Room for the entries a scan covers comes
        // at once, rather than by doubling from one: most dictionaries (a
        // nib's controls, a settings file's) hold a handful.
        if (entries.capacity() == 0) entries.reserve(kScanLimit);
        entries.push_back({key, value, hashOf(key)});
        try {
            if (entries.size() > kScanLimit && entries.size() * 2 > slots.size())
                rebuildIndex();
            else if (!slots.empty())
                placeInIndex(entries.size() - 1);
        } catch (...) {
            // Without an index the dictionary scans, which is still correct.
            entries.pop_back();
            slots.clear();
            throw;
        }
        Entry& added = entries.back();
        if (keyCallBacks.retain) added.key = keyCallBacks.retain(kCFAllocatorDefault, key);
        added.value = retainedValue(value);
    }
    const void* retainedValue(const void* value) const {
        return valueCallBacks.retain ? valueCallBacks.retain(kCFAllocatorDefault, value) : value;
    }
    void remove(const void* key) {
        Entry* entry = find(key);
        if (!entry) return;
        Entry removed = *entry;
        entries.erase(entries.begin() + (entry - entries.data()));
        // Later entries moved down a place; removal is rare enough that the
        // index is simply built again.
        try {
            rebuildIndex();
        } catch (...) {
            slots.clear();
        }
        releaseEntry(removed);
    }
    void removeAll() {
        std::vector<Entry> old;
        old.swap(entries);
        slots.clear();
        for (const Entry& entry : old)
            releaseEntry(entry);
    }
};

namespace {

bool dictionariesEqual(CFTypeRef a, CFTypeRef b) {
    auto left = const_cast<__CFDictionary*>(static_cast<const __CFDictionary*>(a));
    auto right = const_cast<__CFDictionary*>(static_cast<const __CFDictionary*>(b));
    if (left->entries.size() != right->entries.size()) return false;
    // Order plays no part: each key on the left is looked up on the right. Checking one direction
    // is enough when both compare keys alike, since the counts match and no key occurs twice.
    for (const auto& entry : left->entries) {
        const __CFDictionary::Entry* other = right->find(entry.key);
        if (!other) return false;
        if (entry.value == other->value) continue;
        if (!left->valueCallBacks.equal || !left->valueCallBacks.equal(entry.value, other->value))
            return false;
    }
    return true;
}

// Equal dictionaries must have equal hashes, and equal ones have the same count. The price is that
// all dictionaries of one size collide when used as keys.
CFHashCode dictionaryHash(CFTypeRef cf) {
    return static_cast<const __CFDictionary*>(cf)->entries.size();
}

[[maybe_unused]] const bool registered =
    (px::registerTypeClass(px::kTypeDictionary, {"CFDictionary", px::destroyAs<__CFDictionary>,
                                                 dictionariesEqual, dictionaryHash}),
     true);

__CFDictionary* asDictionary(CFTypeRef cf) {
    return px::as<__CFDictionary>(cf, px::kTypeDictionary);
}

__CFDictionary* newDictionary(const CFDictionaryKeyCallBacks* keyCallBacks,
                              const CFDictionaryValueCallBacks* valueCallBacks, bool isMutable) {
    __CFDictionary* dict = px::create<__CFDictionary>(px::kTypeDictionary);
    if (!dict) return nullptr;
    if (keyCallBacks) dict->keyCallBacks = *keyCallBacks;
    if (valueCallBacks) dict->valueCallBacks = *valueCallBacks;
    dict->isMutable = isMutable;
    return dict;
}

} // namespace

extern "C" {

CFTypeID CFDictionaryGetTypeID(void) {
    return px::kTypeDictionary;
}

// Goes through set, so a repeated key keeps its first place and takes the last value: keys a, b, a
// with values 1, 2, 3 give a = 3, b = 2.
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values,
                                   CFIndex numValues, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) try {
    if (numValues < 0 || (numValues > 0 && (!keys || !values))) return nullptr;
    __CFDictionary* dict = newDictionary(keyCallBacks, valueCallBacks, false);
    if (!dict) return nullptr;
    for (CFIndex i = 0; i < numValues; ++i)
        dict->set(keys[i], values[i]);
    return dict;
} catch (...) {
    return nullptr;
}

// The capacity argument is ignored; the dictionary grows as needed.
CFMutableDictionaryRef
CFDictionaryCreateMutable(CFAllocatorRef, CFIndex, const CFDictionaryKeyCallBacks* keyCallBacks,
                          const CFDictionaryValueCallBacks* valueCallBacks) try {
    return newDictionary(keyCallBacks, valueCallBacks, true);
} catch (...) {
    return nullptr;
}

// The copy can be changed even if the source cannot. It is shallow: keys and values are the same
// objects, retained again through the source's callbacks and added in the same order.
CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex,
                                                     CFDictionaryRef dict) try {
    const __CFDictionary* source = asDictionary(dict);
    if (!source) return nullptr;
    __CFDictionary* copy = newDictionary(&source->keyCallBacks, &source->valueCallBacks, true);
    if (!copy) return nullptr;
    for (const auto& entry : source->entries)
        copy->set(entry.key, entry.value);
    return copy;
} catch (...) {
    return nullptr;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dict) try {
    const __CFDictionary* self = asDictionary(dict);
    return self ? static_cast<CFIndex>(self->entries.size()) : 0;
} catch (...) {
    return 0;
}

// Tells a key stored with a null value from a missing key, which CFDictionaryGetValue cannot do.
Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void* key) try {
    __CFDictionary* self = asDictionary(dict);
    return self && self->find(key) != nullptr;
} catch (...) {
    return false;
}

// The value is borrowed: retain it if it must outlive its entry.
const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key) try {
    __CFDictionary* self = asDictionary(dict);
    if (!self) return nullptr;
    const __CFDictionary::Entry* entry = self->find(key);
    return entry ? entry->value : nullptr;
} catch (...) {
    return nullptr;
}

UInt64 PXDictionaryGetEntriesProbed(CFDictionaryRef dict) try {
    const __CFDictionary* self = asDictionary(dict);
    return self ? self->probed : 0;
} catch (...) {
    return 0;
}

// Each array that is given needs room for CFDictionaryGetCount elements; either may be null. Pairs
// come in insertion order and are not retained.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys,
                                  const void** values) try {
    const __CFDictionary* self = asDictionary(dict);
    if (!self) return;
    for (size_t i = 0; i < self->entries.size(); ++i) {
        if (keys) keys[i] = self->entries[i].key;
        if (values) values[i] = self->entries[i].value;
    }
} catch (...) {
}

// Does nothing, without a report, on an immutable dictionary. If memory runs out while adding, set
// has already taken the new entry back out, so the earlier entries remain.
void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value) try {
    __CFDictionary* self = asDictionary(dict);
    if (!self || !self->isMutable) return;
    self->set(key, value);
} catch (...) {
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void* key) try {
    __CFDictionary* self = asDictionary(dict);
    if (!self || !self->isMutable) return;
    self->remove(key);
} catch (...) {
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef dict) try {
    __CFDictionary* self = asDictionary(dict);
    if (!self || !self->isMutable) return;
    self->removeAll();
} catch (...) {
}

} // extern "C"
