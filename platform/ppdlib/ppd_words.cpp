// Splitting a value into its words, sixteen bytes at a time where SSE2 is
// there: values of constraints and order dependencies are split by the
// thousand.
#include "ppd_words.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ppdlib {
namespace {

// The blanks that separate the words of a value: space, tab and line ends.
struct Blanks {
    bool table[256] = {};
    constexpr Blanks() {
        for (unsigned char c : {' ', '\t', '\n', '\r'})
            table[c] = true;
    }
};
constexpr Blanks kBlanks;

bool isSpace(char c) {
    return kBlanks.table[static_cast<unsigned char>(c)];
}

#ifdef __SSE2__
// Bit k set: byte k of the sixteen at p is a blank.
unsigned blankMask(const char* p) {
    const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'),
                  newline = _mm_set1_epi8('\n'), ret = _mm_set1_epi8('\r');
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i blank =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, newline), _mm_cmpeq_epi8(v, ret)));
    return static_cast<unsigned>(_mm_movemask_epi8(blank));
}
#endif

// Calls take(word) for each word of `s` in order until it answers false.
// Sixteen bytes at a time where SSE2 is there: a mask of the blanks, and a
// word begins or ends at each change.
template <typename Take> void eachWord(std::string_view s, Take take) {
    const size_t n = s.size();
    size_t start = std::string_view::npos; // of the word being read
    size_t i = 0;
#ifdef __SSE2__
    unsigned before = 1; // whether the byte before the block is a blank
    for (; i + 16 <= n; i += 16) {
        const unsigned mask = blankMask(s.data() + i);
        unsigned changes = (mask ^ ((mask << 1) | before)) & 0xFFFFu;
        before = (mask >> 15) & 1u;
        while (changes) {
            const auto bit = static_cast<unsigned>(__builtin_ctz(changes));
            changes &= changes - 1;
            const size_t at = i + bit;
            if (mask >> bit & 1u) { // a blank after a word
                if (!take(s.substr(start, at - start))) return;
                start = std::string_view::npos;
            } else {
                start = at;
            }
        }
    }
#endif
    for (; i < n; ++i) {
        if (isSpace(s[i])) {
            if (start != std::string_view::npos) {
                if (!take(s.substr(start, i - start))) return;
                start = std::string_view::npos;
            }
        } else if (start == std::string_view::npos) {
            start = i;
        }
    }
    if (start != std::string_view::npos) take(s.substr(start));
}

} // namespace

void splitBlanks(std::string_view s, std::vector<std::string_view>& out) {
    out.clear();
    eachWord(s, [&](std::string_view word) {
        out.push_back(word);
        return true;
    });
}

size_t firstWords(std::string_view s, std::string_view* words, size_t most) {
    size_t n = 0;
    if (most == 0) return 0;
    eachWord(s, [&](std::string_view word) {
        words[n++] = word;
        return n < most;
    });
    return n;
}

} // namespace ppdlib
