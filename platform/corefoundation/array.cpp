// Arrays of values, managed by the callbacks they were created with.
#include "object_runtime.h"

#include <vector>

namespace {

// Implements a reference-counted array whose values are kept, dropped and compared through the
// callbacks given at creation. The public functions resolve their argument through asArray and,
// when that gives null, answer as for an empty array or do nothing. Only arrays created as mutable
// accept changes. Each function that touches an array's contents catches exceptions, so that none
// reaches a C caller. Destruction and removal of all values share one release path.
const void* retainValue(CFAllocatorRef, const void* value) {
    return CFRetain(value);
}
void releaseValue(CFAllocatorRef, const void* value) {
    CFRelease(value);
}
Boolean equalValues(const void* a, const void* b) {
    return CFEqual(a, b);
}

} // namespace

// An array created with these holds a reference to each value and compares values by CFEqual. The
// null fills the description slot.
extern "C" const CFArrayCallBacks kCFTypeArrayCallBacks = {0, retainValue, releaseValue, nullptr,
                                                           equalValues};

struct __CFArray : px::ObjectHeader {
    std::vector<const void*> values;
    CFArrayCallBacks callBacks{};
    bool isMutable = false;

    ~__CFArray() { releaseAll(); }

    void releaseAll() {
        // Taken out first: releasing a value may run code that looks at the array.
        std::vector<const void*> old;
        old.swap(values);
        if (callBacks.release)
            for (const void* value : old)
                callBacks.release(kCFAllocatorDefault, value);
    }
    // The callback's result is what gets stored, and it may differ from the pointer passed in.
    const void* retained(const void* value) const {
        return callBacks.retain ? callBacks.retain(kCFAllocatorDefault, value) : value;
    }
};

namespace {

bool arraysEqual(CFTypeRef a, CFTypeRef b) {
    auto left = static_cast<const __CFArray*>(a);
    auto right = static_cast<const __CFArray*>(b);
    if (left->values.size() != right->values.size()) return false;
    for (size_t i = 0; i < left->values.size(); ++i) {
        const void* x = left->values[i];
        const void* y = right->values[i];
        // Identical pointers are equal without asking the callback. Different ones need the left
        // array's equal callback; without it the arrays are unequal.
        if (x == y) continue;
        if (!left->callBacks.equal || !left->callBacks.equal(x, y)) return false;
    }
    return true;
}

// Equal arrays have equal counts, so the count is a valid hash, though arrays of the same length
// collide.
CFHashCode arrayHash(CFTypeRef cf) {
    return static_cast<const __CFArray*>(cf)->values.size();
}

// The comma expression registers the type during static initialization and yields true; the
// variable exists only to trigger that.
[[maybe_unused]] const bool registered =
    (px::registerTypeClass(px::kTypeArray,
                           {"CFArray", px::destroyAs<__CFArray>, arraysEqual, arrayHash}),
     true);

__CFArray* asArray(CFTypeRef cf) {
    return px::as<__CFArray>(cf, px::kTypeArray);
}

__CFArray* newArray(const CFArrayCallBacks* callBacks, bool isMutable) {
    __CFArray* array = px::create<__CFArray>(px::kTypeArray);
    if (!array) return nullptr;
    // Copied, so the caller's structure need not outlive the array. With null the callbacks stay
    // empty, and values are neither retained nor released.
    if (callBacks) array->callBacks = *callBacks;
    array->isMutable = isMutable;
    return array;
}

} // namespace

extern "C" {

CFTypeID CFArrayGetTypeID(void) {
    return px::kTypeArray;
}

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks) try {
    // A null values pointer is accepted only with a count of 0.
    if (numValues < 0 || (numValues > 0 && !values)) return nullptr;
    __CFArray* array = newArray(callBacks, false);
    if (!array) return nullptr;
    array->values.reserve(static_cast<size_t>(numValues));
    for (CFIndex i = 0; i < numValues; ++i)
        array->values.push_back(array->retained(values[i]));
    return array;
} catch (...) {
    return nullptr;
}

// The capacity argument is ignored; the array grows as needed.
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex,
                                       const CFArrayCallBacks* callBacks) try {
    return newArray(callBacks, true);
} catch (...) {
    return nullptr;
}

CFIndex CFArrayGetCount(CFArrayRef array) try {
    const __CFArray* self = asArray(array);
    return self ? static_cast<CFIndex>(self->values.size()) : 0;
} catch (...) {
    return 0;
}

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) try {
    const __CFArray* self = asArray(array);
    // Null is also the answer for an index out of range, so it does not prove that a null value is
    // stored.
    if (!self || index < 0 || static_cast<size_t>(index) >= self->values.size()) return nullptr;
    return self->values[static_cast<size_t>(index)];
} catch (...) {
    return nullptr;
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value) try {
    __CFArray* self = asArray(array);
    if (!self || !self->isMutable) return;
    // The place first: a value is retained only once it is in the array.
    self->values.push_back(value);
    self->values.back() = self->retained(value);
} catch (...) {
}

void CFArrayRemoveAllValues(CFMutableArrayRef array) try {
    __CFArray* self = asArray(array);
    if (!self || !self->isMutable) return;
    self->releaseAll();
} catch (...) {
}

} // extern "C"
