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

} // namespace

// The words of `s` between blanks. Sixteen bytes at a time where SSE2 is
// there: a mask of the blanks, and a word begins or ends at each change.
void splitBlanks(std::string_view s, std::vector<std::string_view>& out) {
    out.clear();
    const size_t n = s.size();
    size_t start = std::string_view::npos; // of the word being read
    size_t i = 0;
#ifdef __SSE2__
    unsigned before = 1; // whether the byte before the block is a blank
    const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'),
                  newline = _mm_set1_epi8('\n'), ret = _mm_set1_epi8('\r');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        const __m128i blank =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, newline), _mm_cmpeq_epi8(v, ret)));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(blank));
        unsigned changes = (mask ^ ((mask << 1) | before)) & 0xFFFFu;
        before = (mask >> 15) & 1u;
        while (changes) {
            const auto bit = static_cast<unsigned>(__builtin_ctz(changes));
            changes &= changes - 1;
            const size_t at = i + bit;
            if (mask >> bit & 1u) { // a blank after a word
                out.push_back(s.substr(start, at - start));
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
                out.push_back(s.substr(start, i - start));
                start = std::string_view::npos;
            }
        } else if (start == std::string_view::npos) {
            start = i;
        }
    }
    if (start != std::string_view::npos) out.push_back(s.substr(start));
}

} // namespace ppdlib
