// Numbers (integers from -2^63 to 2^64 - 1, and reals) and the two Boolean
// constants.
#include "corefoundation/hashing.h"
#include "number_value.h"
#include "object_runtime.h"

#include <cmath>
#include <cstring>
#include <limits>

// Holds a number as either a signed 64-bit integer or a double, and answers requests for it in the
// C number types. Creation widens the caller's bytes into one of those two forms; reading narrows
// them back and returns whether the value survived unchanged. Integers of 2^63 or more come in
// through px::createUnsignedNumber, which keeps their bits in the signed field under a flag that
// equality, conversion and reading must consult. The equality and hash functions reach the object
// runtime through registrations made during static initialization.
struct __CFNumber : px::ObjectHeader {
    bool isReal = false;
    // integer holds the bits of a value of 2^63 or more, read as unsigned.
    bool isUnsigned = false;
    // Meaningful only while isReal is false; real stays 0 then, so read the pair through
    // realValue() when either form may be present.
    SInt64 integer = 0;
    Float64 real = 0;
};

// The constexpr constructor lets the two constants below be built at compile time, so they are
// already usable while other static initializers run.
struct __CFBoolean : px::ObjectHeader {
    bool value;
    constexpr explicit __CFBoolean(bool v) : px::ObjectHeader(px::kTypeBoolean, true), value(v) {}
};

namespace {

// Size alone cannot tell a 4-byte float from a 4-byte integer, so callers pair this with
// typeSize() to choose how bytes are read or written.
bool isRealType(CFNumberType type) {
    return type == kCFNumberFloat32Type || type == kCFNumberFloat64Type ||
           type == kCFNumberFloatType || type == kCFNumberDoubleType ||
           type == kCFNumberCGFloatType;
}

// Size in bytes of a value of the type, or 0 for an unknown type.
size_t typeSize(CFNumberType type) {
    switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
        return 1;
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
        return 2;
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
        return 4;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
        return 4;
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType:
        return 8;
    // The width of long depends on the platform; callers switch on the size returned, so these
    // types take the 4-byte or 8-byte path accordingly.
    case kCFNumberLongType:
    case kCFNumberCFIndexType:
        return sizeof(long);
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
    case kCFNumberCGFloatType:
        return 8;
    default:
        return 0;
    }
}

Float64 realValue(const __CFNumber* number) {
    if (number->isReal) return number->real;
    // The cast back to uint64_t matters: the bits of 2^64 - 1 are those of -1, and without it the
    // result would be -1.0 rather than about 1.8e19.
    if (number->isUnsigned) return static_cast<Float64>(static_cast<uint64_t>(number->integer));
    return static_cast<Float64>(number->integer);
}

bool numbersEqual(CFTypeRef a, CFTypeRef b) {
    auto x = static_cast<const __CFNumber*>(a);
    auto y = static_cast<const __CFNumber*>(b);
    // The flag must match as well as the bits, or 2^64 - 1 would equal -1. Two integers are
    // compared without going through reals, which would merge neighbours such as 2^53 and 2^53 +
    // 1.
    if (!x->isReal && !y->isReal) return x->integer == y->integer && x->isUnsigned == y->isUnsigned;
    // An integer and a real compare by value, as reals.
    return realValue(x) == realValue(y);
}

CFHashCode numberHash(CFTypeRef cf) {
    auto number = static_cast<const __CFNumber*>(cf);
    // Equal numbers hash alike whether they were made as integers or reals.
    if (number->isReal && number->real == std::trunc(number->real) &&
        std::fabs(number->real) < 9e18)
        return static_cast<CFHashCode>(static_cast<SInt64>(number->real));
    if (number->isReal) return px::hashBytes(&number->real, sizeof number->real);
    return static_cast<CFHashCode>(number->integer);
}

[[maybe_unused]] const bool registeredNumber =
    (px::registerTypeClass(px::kTypeNumber,
                           {"CFNumber", px::destroyAs<__CFNumber>, numbersEqual, numberHash}),
     true);
[[maybe_unused]] const bool registeredBoolean =
    (px::registerTypeClass(px::kTypeBoolean, {"CFBoolean", nullptr, nullptr, nullptr}), true);

constinit __CFBoolean g_true(true);
constinit __CFBoolean g_false(false);

// Writes the low bytes even when the value does not fit, and returns false then: 300 stored as
// SInt8 writes 44, which differs from 300 when widened again.
template <class T> bool storeInteger(SInt64 value, void* out) {
    T narrowed = static_cast<T>(value);
    std::memcpy(out, &narrowed, sizeof narrowed);
    return static_cast<SInt64>(narrowed) == value;
}

template <class T> bool storeReal(Float64 value, void* out) {
    // A value beyond the type's range becomes an infinity instead of
    // undefined behaviour.
    T narrowed;
    if (value > std::numeric_limits<T>::max())
        narrowed = std::numeric_limits<T>::infinity();
    else if (value < std::numeric_limits<T>::lowest())
        narrowed = -std::numeric_limits<T>::infinity();
    else
        narrowed = static_cast<T>(value);
    std::memcpy(out, &narrowed, sizeof narrowed);
    // NaN equals nothing, itself included, so it is accepted separately. 0.1 stored as a float
    // returns false, because widening it again gives a different double.
    return static_cast<Float64>(narrowed) == value || std::isnan(value);
}

// Converts without undefined behaviour: out-of-range reals saturate.
SInt64 realToInteger(Float64 value) {
    if (std::isnan(value)) return 0;
    // The literal is 2^63 as a double, the first value above the SInt64 range; it must be caught
    // before the cast, as must NaN. Values in range lose their fraction toward zero: -2.7 gives
    // -2.
    if (value >= 9.2233720368547758e18) return std::numeric_limits<SInt64>::max();
    if (value <= -9.2233720368547758e18) return std::numeric_limits<SInt64>::min();
    return static_cast<SInt64>(value);
}

} // namespace

extern "C" {

const CFBooleanRef kCFBooleanTrue = &g_true;
const CFBooleanRef kCFBooleanFalse = &g_false;

CFTypeID CFNumberGetTypeID(void) {
    return px::kTypeNumber;
}
CFTypeID CFBooleanGetTypeID(void) {
    return px::kTypeBoolean;
}

Boolean CFBooleanGetValue(CFBooleanRef boolean) try {
    const __CFBoolean* self = px::as<__CFBoolean>(boolean, px::kTypeBoolean);
    return self && self->value;
} catch (...) {
    return false;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* valuePtr) try {
    // An unknown type or null pointer is turned away before the object is created, so that path
    // has nothing to release.
    size_t size = typeSize(type);
    if (!valuePtr || size == 0) return nullptr;
    __CFNumber* number = px::create<__CFNumber>(px::kTypeNumber);
    if (!number) return nullptr;
    number->isReal = isRealType(type);
    if (number->isReal) {
        if (size == 4) {
            float value;
            std::memcpy(&value, valuePtr, 4);
            number->real = value;
        } else {
            std::memcpy(&number->real, valuePtr, 8);
        }
    } else {
        // Each narrow value is read into a signed variable of its own width so that assignment
        // extends the sign: the byte 0xFF becomes -1, not 255. isUnsigned stays false throughout,
        // 8-byte input included.
        switch (size) {
        case 1: {
            SInt8 v;
            std::memcpy(&v, valuePtr, 1);
            number->integer = v;
            break;
        }
        case 2: {
            SInt16 v;
            std::memcpy(&v, valuePtr, 2);
            number->integer = v;
            break;
        }
        case 4: {
            SInt32 v;
            std::memcpy(&v, valuePtr, 4);
            number->integer = v;
            break;
        }
        default:
            std::memcpy(&number->integer, valuePtr, 8);
            break;
        }
    }
    return number;
} catch (...) {
    return nullptr;
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr) try {
    const __CFNumber* self = px::as<__CFNumber>(number, px::kTypeNumber);
    size_t size = typeSize(type);
    if (!self || !valuePtr || size == 0) return false;
    if (isRealType(type)) {
        Float64 value = realValue(self);
        // Exact means the integer survives the trip through a double: 2^53 + 1 becomes 2^53 and
        // fails. The magnitude test comes first because casting a double of 2^63 back to SInt64
        // would be undefined.
        bool exact =
            self->isReal || (!self->isUnsigned && std::fabs(value) < 9.2233720368547758e18 &&
                             static_cast<SInt64>(value) == self->integer);
        // The store stands left of && so that the caller's buffer is filled even when the
        // conversion is inexact.
        return (size == 4 ? storeReal<float>(value, valuePtr)
                          : storeReal<double>(value, valuePtr)) &&
               exact;
    }
    if (self->isUnsigned) {
        // Too large for every type the interface offers: the largest value it
        // can hold, reported as inexact.
        switch (size) {
        case 1:
            storeInteger<SInt8>(std::numeric_limits<SInt8>::max(), valuePtr);
            break;
        case 2:
            storeInteger<SInt16>(std::numeric_limits<SInt16>::max(), valuePtr);
            break;
        case 4:
            storeInteger<SInt32>(std::numeric_limits<SInt32>::max(), valuePtr);
            break;
        default:
            storeInteger<SInt64>(std::numeric_limits<SInt64>::max(), valuePtr);
            break;
        }
        return false;
    }
    SInt64 value = self->isReal ? realToInteger(self->real) : self->integer;
    // A fraction makes the result inexact: 2.5 is stored as 2 and the call returns false. NaN is
    // stored as 0, also with false.
    bool exact = !self->isReal || static_cast<Float64>(value) == self->real;
    bool fits;
    switch (size) {
    case 1:
        fits = storeInteger<SInt8>(value, valuePtr);
        break;
    case 2:
        fits = storeInteger<SInt16>(value, valuePtr);
        break;
    case 4:
        fits = storeInteger<SInt32>(value, valuePtr);
        break;
    default:
        fits = storeInteger<SInt64>(value, valuePtr);
        break;
    }
    return fits && exact;
} catch (...) {
    return false;
}

} // extern "C"

CFNumberRef px::createUnsignedNumber(uint64_t value) {
    __CFNumber* number = px::create<__CFNumber>(px::kTypeNumber);
    if (!number) return nullptr;
    // Only values above 2^63 - 1 get the flag. A smaller one, such as 5, is stored just as
    // CFNumberCreate would store it, which numbersEqual needs to find the two equal.
    number->isUnsigned = value > static_cast<uint64_t>(std::numeric_limits<SInt64>::max());
    number->integer = static_cast<SInt64>(value);
    return number;
}

bool px::unsignedValueOf(CFNumberRef number, uint64_t* value) {
    const __CFNumber* self = px::as<__CFNumber>(number, px::kTypeNumber);
    // False also for an ordinary integer such as 5, with *value left untouched; value may be null
    // when only the answer matters.
    if (!self || !self->isUnsigned) return false;
    if (value) *value = static_cast<uint64_t>(self->integer);
    return true;
}

bool px::isRealNumber(CFNumberRef number) {
    const __CFNumber* self = px::as<__CFNumber>(number, px::kTypeNumber);
    return self && self->isReal;
}
