// The first statement of a main PPD file: *PPD-Adobe: "4.x". Anything else
// (a text file, an empty one, a PPD of an older version) is no PPD we read.
#pragma once

#include "ppd_model.h"

#include <string>
#include <string_view>
#include <vector>

namespace ppdlib {

// Blank lines and a UTF-8 byte order mark may come before the header, nothing
// else (not even a comment). Appends an error to `problems` and returns false
// when the header is missing or names another major version.
bool checkPpdHeader(std::string_view text, const std::string& fileName,
                    std::vector<Diagnostic>& problems);

// The UTF-8 byte order mark some editors put at the start of a file.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

} // namespace ppdlib
