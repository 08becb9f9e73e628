// The tools' view of a compiled image, for the library and for the tests
// that hold an image of their own (compiled without the cache).
#pragma once

#include "ppd_image.h"

#include <ppdlib/ppd_view.h>

namespace ppdlib {

PLATFORM_API PpdView viewOf(const ImageView& image);

} // namespace ppdlib
