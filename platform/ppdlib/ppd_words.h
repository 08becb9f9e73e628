// The words of a PPD value: the parts between blanks (space, tab and line
// ends), as views into the value.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace ppdlib {

// Clears `out`, then adds each word of `s` in order.
void splitBlanks(std::string_view s, std::vector<std::string_view>& out);

// The first words of `s`, at most `most` of them, into `words`; how many
// were put there (`most` when `s` has as many or more).
size_t firstWords(std::string_view s, std::string_view* words, size_t most);

} // namespace ppdlib
