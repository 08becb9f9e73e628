// Whether the files an image was built from still hold the bytes it was
// built from: the identity each file had when it was read (device, inode,
// size, modification and change times) answers at the cost of a stat; when
// it differs, a hash of the file's bytes decides. A copy that keeps the size
// and the modification time (`cp -p`, `rsync -a`, `tar x`) still moves the
// change time or the inode, so it is hashed, never taken on trust.
#pragma once

#include "ppd_image_format.h"
#include "ppd_model.h"

#include <platform/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ppdlib {

// True when any later write to the file must give it another change time:
// the clock has passed the one it carries by more than the file system's
// grain. A file system that keeps whole seconds shows no fraction, and
// needs two seconds of margin.
PLATFORM_API bool changeTimeSettled(const struct stat& st);
// The same of a change time in nanoseconds since the epoch.
PLATFORM_API bool changeTimeSettled(int64_t ctimeNs);

// Fills the identity of `source` from `st`, the file as it was opened for
// reading, and whether its change time had settled then.
void recordIdentity(const struct stat& st, SourceFile& source);

enum class SourceState {
    Same,      // the file is as recorded (hashed when its record is not settled)
    SameBytes, // another identity, the same bytes: the record needs refreshing
    Changed,   // other bytes, or a file that cannot be read
};

// `recorded` against the file at `path`, which `now` shows as it is. With
// SameBytes, `fresh` is the record brought up to date (the identity of the
// file as it was hashed). Counts each file it hashes (hashedSoFar()).
PLATFORM_API SourceState compareSource(const SourceRecord& recorded, const std::string& path,
                                       const struct stat& now, SourceRecord& fresh);

// A copy of `image` (a validated one) whose source records are `sources`,
// sealed again; its other bytes are untouched.
std::vector<uint8_t> withSources(std::span<const uint8_t> image,
                                 std::span<const SourceRecord> sources);

// How many source files this process has hashed to decide whether an image
// is current, for tests that show a cached open hashes nothing.
PLATFORM_API uint64_t hashedSoFar();

} // namespace ppdlib
