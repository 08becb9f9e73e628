// Words the dialog compares as people type them: PPD keywords, labels,
// option names, host names. Compared in ASCII, whatever the locale.
#ifndef PANE_HARNESS_ASCII_WORDS_H
#define PANE_HARNESS_ASCII_WORDS_H

#include <platform/ascii_text.h>

#include <string>

namespace pane_harness {

// text with 'A' to 'Z' made lower case; every other byte, UTF-8 included, as it is.
inline std::string lowered(std::string text) {
    for (char& c : text)
        c = PXASCIILower(c);
    return text;
}

} // namespace pane_harness

#endif
