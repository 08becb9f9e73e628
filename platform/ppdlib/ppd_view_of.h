// The tools' view of a compiled image, for the library and for the tests
// that hold an image of their own (compiled without the cache).
#pragma once

#include "ppd_image.h"

#include <ppdlib/ppd_view.h>

namespace ppdlib {

// The view with the PPD's own texts; with a locale ("fr_FR", see
// ppd_localize.h), each group, keyword and option text it translates in that
// locale's.
PLATFORM_API PpdView viewOf(const ImageView& image, const std::string& locale = "");

} // namespace ppdlib
