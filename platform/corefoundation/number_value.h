// Integers above the signed 64-bit range, which the C interface cannot make
// or read but a property list can hold. Internal to the platform library.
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

} // namespace px

#endif
