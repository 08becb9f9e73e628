// Arrays of values, managed by the callbacks they were created with.
#include "object_runtime.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

// These three adapters give CFRetain, CFRelease and CFEqual the signatures that the callback table
// needs; the allocator is ignored.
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

// The slots are version, retain, release, description and equality. The description slot is null,
// and no function here calls it.
extern "C" const CFArrayCallBacks kCFTypeArrayCallBacks = {0, retainValue, releaseValue, nullptr,
                                                           equalValues};

namespace {

// An array's values: up to four held in the array itself, more in memory of
// their own. A pane's option lists are thousands of arrays of three texts,
// each of which took a second allocation for its values.
class ValueList {
  public:
    ValueList() = default;
    // The default member initializers run first, so take() overwrites an empty list that has no
    // memory to lose.
    ValueList(ValueList&& other) noexcept { take(other); }
    ValueList& operator=(ValueList&& other) noexcept {
        // Moving a list onto itself must do nothing, as release() would drop the values before
        // take() could read them.
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ValueList(const ValueList&) = delete;
    ValueList& operator=(const ValueList&) = delete;
    ~ValueList() { release(); }

    size_t size() const { return size_; }
    // The index is not checked here; CFArrayGetValueAtIndex tests the range before it comes this
    // far.
    const void* const& operator[](size_t i) const { return data_[i]; }
    const void*& back() { return data_[size_ - 1]; }
    const void* const* begin() const { return data_; }
    const void* const* end() const { return data_ + size_; }

    // Throws std::bad_alloc, leaving the list as it was.
    void reserve(size_t wanted) {
        if (wanted <= capacity_) return;
        auto* grown = static_cast<const void**>(::operator new(wanted * sizeof(const void*)));
        // The copy comes after the allocation, which may throw, and before the old block is freed.
        std::copy(data_, data_ + size_, grown);
        // The inline slots are part of the object and were not made by operator new, so they must
        // not be deleted.
        if (data_ != inline_) ::operator delete(data_);
        data_ = grown;
        capacity_ = wanted;
    }
    void push_back(const void* value) {
        // Capacity doubles when full: the fifth value moves the list from its 4 inline slots to a
        // block of 8, the ninth to one of 16.
        if (size_ == capacity_) reserve(capacity_ * 2);
        data_[size_++] = value;
    }

  private:
    static constexpr size_t kInline = 4;

    // Frees the block only, not the values in it; __CFArray::releaseAll gives those up through the
    // callbacks.
    void release() {
        if (data_ != inline_) ::operator delete(data_);
        data_ = inline_;
        capacity_ = kInline;
        size_ = 0;
    }
    void take(ValueList& other) {
        if (other.data_ == other.inline_) {
            // Inline values have to be copied, since a pointer to them would point into the other
            // object. A separate block just changes hands.
            std::copy(other.inline_, other.inline_ + other.size_, inline_);
            data_ = inline_;
        } else {
            data_ = other.data_;
        }
        capacity_ = other.capacity_;
        size_ = other.size_;
        // The source goes back to its own inline slots, so that its destructor does not free the
        // block that was taken.
        other.data_ = other.inline_;
        other.capacity_ = kInline;
        other.size_ = 0;
    }

    const void* inline_[kInline] = {};
    const void** data_ = inline_;
    size_t capacity_ = kInline;
    size_t size_ = 0;
};

} // namespace

struct __CFArray : px::ObjectHeader {
    ValueList values;
    CFArrayCallBacks callBacks{};
    bool isMutable = false;

    ~__CFArray() { releaseAll(); }

    void releaseAll() {
        // Taken out first: releasing a value may run code that looks at the array.
        ValueList old = std::move(values);
        // Without a release callback the values were stored as plain pointers, and there is
        // nothing to give back.
        if (callBacks.release)
            for (const void* value : old)
                callBacks.release(kCFAllocatorDefault, value);
    }
    // What the retain callback returns is what gets stored, which need not be the pointer passed
    // in.
    const void* retained(const void* value) const {
        return callBacks.retain ? callBacks.retain(kCFAllocatorDefault, value) : value;
    }
};

namespace {

// Compares position by position. The same pointer counts as equal without a call; different
// pointers need the left array's equality callback, and without one they are unequal.
bool arraysEqual(CFTypeRef a, CFTypeRef b) {
    auto left = static_cast<const __CFArray*>(a);
    auto right = static_cast<const __CFArray*>(b);
    if (left->values.size() != right->values.size()) return false;
    for (size_t i = 0; i < left->values.size(); ++i) {
        const void* x = left->values[i];
        const void* y = right->values[i];
        if (x == y) continue;
        if (!left->callBacks.equal || !left->callBacks.equal(x, y)) return false;
    }
    return true;
}

// Equal arrays have equal counts, so the count is a valid hash, though a coarse one: every array
// of three texts hashes to 3.
CFHashCode arrayHash(CFTypeRef cf) {
    return static_cast<const __CFArray*>(cf)->values.size();
}

[[maybe_unused]] const bool registered =
    (px::registerTypeClass(px::kTypeArray,
                           {"CFArray", px::destroyAs<__CFArray>, arraysEqual, arrayHash}),
     true);

__CFArray* asArray(CFTypeRef cf) {
    return px::as<__CFArray>(cf, px::kTypeArray);
}

// The callbacks are copied, so the caller's table need not outlive the call. A null table leaves
// them zeroed: values are neither retained nor released and compare by address.
__CFArray* newArray(const CFArrayCallBacks* callBacks, bool isMutable) {
    __CFArray* array = px::create<__CFArray>(px::kTypeArray);
    if (!array) return nullptr;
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
    // A null values pointer is accepted only with a count of zero.
    if (numValues < 0 || (numValues > 0 && !values)) return nullptr;
    __CFArray* array = newArray(callBacks, false);
    if (!array) return nullptr;
    // Takes the memory once: ten values get a block of exactly ten instead of growing through 8 to
    // 16.
    array->values.reserve(static_cast<size_t>(numValues));
    for (CFIndex i = 0; i < numValues; ++i)
        array->values.push_back(array->retained(values[i]));
    return array;
} catch (...) {
    return nullptr;
}

// The capacity argument is ignored; the list grows as values are appended.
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

// The value stays owned by the array, so a caller that keeps it longer must retain it. An index
// out of range gives null.
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) try {
    const __CFArray* self = asArray(array);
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
    // The array stays usable and starts again from its inline slots.
    self->releaseAll();
} catch (...) {
}

} // extern "C"
