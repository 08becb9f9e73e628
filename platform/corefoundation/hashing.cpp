// XXH3 from the system's xxHash library: it reads a word at a time, which
// keeps the checksum of a multi-megabyte image cheap, and its output is
// frozen across releases of the library.
#include "hashing.h"

#include <xxhash.h>

namespace px {

uint64_t hashBytes(const void* data, size_t length) {
    return XXH3_64bits(data, length);
}

} // namespace px
