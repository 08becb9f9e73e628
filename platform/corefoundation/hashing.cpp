// XXH3 from the system's xxHash library: it reads a word at a time, which
// keeps the checksum of a multi-megabyte image cheap, and its output is
// frozen across releases of the library. On x86-64 a long input goes to the
// same hash in 256-bit vectors (hashing_wide.cpp) when the processor has
// them: on an image of hundreds of kilobytes that is several times faster
// than the baseline code, and the value is the same either way.
#include "corefoundation/hashing.h"

#include <xxhash.h>

#if defined(__x86_64__) && defined(__GNUC__)

namespace px {

uint64_t hashBytesWide(const void* data, size_t length);

} // namespace px

namespace {

// The compiler's runtime filled in what the processor has when the library
// was loaded: asking it costs no question to the processor.
bool hasWideVectors() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}

constexpr size_t kShortHashMax = 240; // XXH3 hashes up to this many bytes without vectors

} // namespace

namespace px {

[[gnu::hot]] uint64_t hashBytes(const void* data, size_t length) {
    if (length > kShortHashMax && hasWideVectors()) return hashBytesWide(data, length);
    return XXH3_64bits(data, length);
}

} // namespace px

#else

namespace px {

uint64_t hashBytes(const void* data, size_t length) {
    return XXH3_64bits(data, length);
}

} // namespace px

#endif
