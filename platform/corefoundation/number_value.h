// What a property list needs to know of a number beyond the C interface:
// integers above the signed 64-bit range, and whether a number is a real.
// Internal to the platform library.
#ifndef PLATFORM_COREFOUNDATION_NUMBER_VALUE_H
#define PLATFORM_COREFOUNDATION_NUMBER_VALUE_H

#include <platform/core_objects.h>

#include <cstdint>

namespace px {

// A new number holding value exactly, whatever its size; null when out of memory.
CFNumberRef createUnsignedNumber(uint64_t value);

// True, with *value set, when number is an integer of at least 2^63; such a
// number does not fit kCFNumberSInt64Type.
bool unsignedValueOf(CFNumberRef number, uint64_t* value);

// True when number was made as a real, whatever its value: 2.0 stays a real.
bool isRealNumber(CFNumberRef number);

} // namespace px

#endif
