// The one hash of the platform library: object hashes, the checksum of a
// compiled PPD image and the names of its cache files. Internal to the
// platform library.
#ifndef PLATFORM_COREFOUNDATION_HASHING_H
#define PLATFORM_COREFOUNDATION_HASHING_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace px {

// XXH3 (64-bit) of the bytes. The value is the same in every process and
// build, so it may name files and check images written by another process.
uint64_t hashBytes(const void* data, size_t length);

// The same over the bytes of text.
inline uint64_t hashBytes(std::string_view text) {
    return hashBytes(text.data(), text.size());
}

} // namespace px

#endif
