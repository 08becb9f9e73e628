// XXH3 from the system's xxHash library: it reads a word at a time, which
// keeps the checksum of a multi-megabyte image cheap, and its output is
// frozen across releases of the library. On x86-64 the library picks, when
// first called, the widest vector unit the processor has: on an image of
// hundreds of kilobytes that is several times faster than its baseline
// code, and the value is the same whichever it picks.
#include "corefoundation/hashing.h"

#include <xxhash.h>

#if defined(__x86_64__) && __has_include(<xxh_x86dispatch.h>)
#include <immintrin.h>
#include <xxh_x86dispatch.h>

namespace {

// The wide vector code leaves the upper halves of the vector registers in
// use, and the plain SSE code that runs next (the checks of an image) then
// pays for them at every instruction, a third more in all: they are
// cleared after every hash long enough for the library to take that code.
__attribute__((target("avx"))) void clearUpperHalves() {
    _mm256_zeroupper();
}

bool hasWideVectors() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
    return has;
}

constexpr size_t kShortHashMax = 240; // XXH3 hashes up to this many bytes without vectors

} // namespace

namespace px {

uint64_t hashBytes(const void* data, size_t length) {
    const uint64_t hash = XXH3_64bits_dispatch(data, length);
    if (length > kShortHashMax && hasWideVectors()) clearUpperHalves();
    return hash;
}

} // namespace px

#else

namespace px {

uint64_t hashBytes(const void* data, size_t length) {
    return XXH3_64bits(data, length);
}

} // namespace px

#endif
