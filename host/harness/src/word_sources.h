// The sentence tables as their files are written, built into the harness by
// words/embed_words.cmake.
#ifndef PANE_HARNESS_WORD_SOURCES_H
#define PANE_HARNESS_WORD_SOURCES_H

#include <cstddef>

namespace pane_harness {

struct WordSource {
    const char* language; // the file's name without .txt
    const char* text;     // the whole file
};

extern const WordSource kWordSources[];
extern const size_t kWordSourceCount;

} // namespace pane_harness

#endif
