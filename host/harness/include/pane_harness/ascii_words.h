// Words the dialog compares as people type them: PPD keywords, labels,
// option names, host names. Compared in ASCII, whatever the locale.
#ifndef PANE_HARNESS_ASCII_WORDS_H
#define PANE_HARNESS_ASCII_WORDS_H

#include <platform/ascii_text.h>

#include <string>
#include <string_view>

namespace pane_harness {

// text with 'A' to 'Z' made lower case; every other byte, UTF-8 included, as it is.
inline std::string lowered(std::string text) {
    for (char& c : text)
        c = PXASCIILower(c);
    return text;
}

// Whether a and b are the same word when 'A' to 'Z' are taken as 'a' to 'z'.
inline bool sameASCIIWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (PXASCIILower(a[i]) != PXASCIILower(b[i])) return false;
    return true;
}

// text without the ASCII white space at either end.
inline std::string trimmed(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && PXIsASCIISpace(text[begin]))
        ++begin;
    while (end > begin && PXIsASCIISpace(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

} // namespace pane_harness

#endif
