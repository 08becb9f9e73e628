// Which cache folders and image files may be believed. An image is read in
// place and believed in every record that passes its check; a checksum
// catches damage, not someone who writes a sound image of their own. So an
// image is read only from a folder that is the user's own and that neither
// group nor others may write, and only when the user owns the file with
// mode 0600, as ssh treats its folder. Anything else is compiled in memory.
#pragma once

#include <string>
#include <sys/stat.h>

namespace ppdlib {

// True when `dir` may hold the user's images: it is missing (it is made
// the user's own, 0700, when an image is first written), or it is a folder
// of the user's that group and others cannot write and not the root of the
// file system. A path that leads to no folder is refused in silence, as no
// image could be written there either. The first time a folder is refused
// in this process, one line on stderr names it, why, and that PPDs are
// compiled in memory.
bool trustedCacheFolder(const std::string& dir);

// True when the file `st` describes is the user's own with mode 0600.
bool ownImageFile(const struct stat& st);

} // namespace ppdlib
