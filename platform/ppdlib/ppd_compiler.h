// Turns a parsed PPD into the bytes of a compiled image.
#pragma once

#include "ppd_model.h"

#include <platform/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ppdlib {

// False (with `error`) when the PPD holds more than 16-bit indexes can number.
PLATFORM_API bool compileImage(const PpdModel& model, std::vector<uint8_t>& image,
                               std::string& error);

} // namespace ppdlib
