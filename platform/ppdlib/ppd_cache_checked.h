// The images of a cache folder whose records have been checked in full, as
// the folder itself remembers them, so that a new process's first open of
// an image need not check every record again.
//
// Checking an image's records costs a new process more than reading and
// hashing the image. The record `.checked` in the cache folder names each
// image file that a process of this build checked in full, by its identity
// (device, inode, size, modification and change times) as it was before
// the bytes were read. A file that still has that identity holds the bytes
// that were checked: an image is only ever replaced by a rename (another
// inode) or rewritten in place, which moves its change time, and no one can
// set a change time back. A file whose change time was not yet in the past
// is not recorded, since a rewrite within the same clock tick would keep
// it; so the process that writes an image leaves it to the first that
// reads it. The checksum is still verified at every first open, so damage
// the identity does not show is refused all the same.
//
// The record is believed only as the images are: in a folder that is the
// user's alone (ppd_cache_trust.h), as a file of the user's own with mode
// 0600. It is a table of fixed slots, one per image name and build, each
// sealed with a hash of its own: a reader that meets a slot torn by a
// concurrent writer, another image's slot, or anything else finds no
// record, and checks the image in full. Forgetting only costs a check.
#pragma once

#include "ppd_cache.h"

#include <platform/types.h>

#include <string>

namespace ppdlib {

// The name of the record in the cache folder.
inline constexpr const char* kCheckedRecordName = ".checked";

// True when the record of cache folder `dir` says that the image file
// `name` of that folder was checked in full by this build while it had the
// identity `stamp`; false when it says nothing of it, or cannot be read or
// believed.
PLATFORM_API bool recordedAsChecked(const std::string& dir, const std::string& name,
                                    const FileStamp& stamp);

// Records in the record of cache folder `dir` that the image file `name` of
// that folder, of identity `stamp`, has been checked in full by this build.
// Nothing is recorded when the stamp's change time is not yet in the past,
// or when the record cannot be written (the image is then checked in full
// again at the next first open); false then.
PLATFORM_API bool recordChecked(const std::string& dir, const std::string& name,
                                const FileStamp& stamp);

} // namespace ppdlib
