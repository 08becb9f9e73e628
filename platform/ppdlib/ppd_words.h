// The words of a PPD value: the parts between blanks (space, tab and line
// ends), as views into the value.
#pragma once

#include <string_view>
#include <vector>

namespace ppdlib {

// Clears `out`, then adds each word of `s` in order.
void splitBlanks(std::string_view s, std::vector<std::string_view>& out);

} // namespace ppdlib
