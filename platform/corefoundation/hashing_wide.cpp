// XXH3 in the processor's 256-bit vectors, for the long inputs (image
// checksums) of a processor that has them: built here rather than taken
// from the system's library, whose own choice of vector unit asks the
// processor what it has at the first hash of every process, and in a
// virtual machine each such question costs a trip to the host, more than
// hashing the whole image. The caller has asked the compiler's record of
// the processor (read once when the library was loaded) whether it may.
#if defined(__x86_64__) && defined(__GNUC__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#endif

#include <cstddef>
#include <cstdint>
#include <immintrin.h>

#define XXH_INLINE_ALL
#define XXH_VECTOR XXH_AVX2
#include <xxhash.h>

namespace px {

[[gnu::hot]] uint64_t hashBytesWide(const void* data, size_t length) {
    return XXH3_64bits(data, length);
}

} // namespace px

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
