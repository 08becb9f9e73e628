// The lexer of PPD statements: keywords, options, translations with hex
// substrings, quoted values over lines, symbols, comments and *End.
#include "ppd_lexer.h"

#include "ppd_header.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ppdlib {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The position in `line` from `i` of the first of the bytes a, b, c and d,
// or line.size(). `limit` ends the bytes that may be read past the line (the
// file's text): sixteen at a time are looked at while they lie within it.
size_t findAny(std::string_view line, size_t i, const char* limit, char a, char b, char c, char d) {
#ifdef __SSE2__
    const char* p = line.data() + i;
    const char* end = line.data() + line.size();
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c),
                  vd = _mm_set1_epi8(d);
    while (p < end && limit - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, vc), _mm_cmpeq_epi8(v, vd)));
        if (const int mask = _mm_movemask_epi8(hit)) {
            size_t at = static_cast<size_t>(p - line.data()) +
                        static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
            return std::min(at, line.size());
        }
        p += 16;
    }
    i = std::min(static_cast<size_t>(p - line.data()), line.size());
#else
    (void)limit;
#endif
    while (i < line.size() && line[i] != a && line[i] != b && line[i] != c && line[i] != d)
        ++i;
    return i;
}

// Where the line from i of `text` ends: its first \n or \r, else the
// end of the text.
size_t lineEnd(std::string_view text, size_t i) {
    const char* p = text.data() + i;
    const char* end = text.data() + text.size();
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (const int mask =
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))))
            return static_cast<size_t>(p - text.data()) +
                   static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; p < end; ++p)
        if (*p == '\n' || *p == '\r') break;
    return static_cast<size_t>(p - text.data());
}

// The \n bytes from p to end.
size_t countLineFeeds(const char* p, const char* end) {
    size_t n = 0;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        n += static_cast<size_t>(
            __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))));
    }
#endif
    for (; p < end; ++p)
        n += *p == '\n';
    return n;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (isBlank(s.front()) || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

class Lexer {
  public:
    Lexer(std::string_view text, const std::string& file, std::vector<Statement>& out,
          std::deque<std::string>& rewritten, std::vector<Diagnostic>& problems)
        : text_(text), file_(file), out_(out), rewritten_(rewritten), problems_(problems) {}

    bool run() {
        checkBinary();
        if (failed_) return false;
        if (text_.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark)
            pos_ = kUtf8ByteOrderMark.size();
        // Most statements are one line; a guess that saves regrowing.
        out_.reserve(out_.size() + text_.size() / 48);
        while (pos_ < text_.size()) {
            std::string_view line = nextLine();
            if (line.size() > kPpdLineLimit)
                warn(lineNo_, "line longer than " + std::to_string(kPpdLineLimit) + " characters");
            if (line.empty()) continue;
            if (line[0] != '*') {
                if (trim(line).empty()) continue;
                warn(lineNo_, "text outside a statement ignored");
                continue;
            }
            if (line.size() >= 2 && line[1] == '%') continue;
            statement(line);
            if (failed_) return false;
        }
        return !failed_;
    }

  private:
    void warn(int line, std::string msg) {
        problems_.push_back({Diagnostic::Severity::Warning, file_, line, std::move(msg)});
    }
    void error(int line, std::string msg) {
        problems_.push_back({Diagnostic::Severity::Error, file_, line, std::move(msg)});
        failed_ = true;
    }

    // A PPD is text: NUL and most control bytes mean we were handed something else.
    void checkBinary() {
        if (!maybeBinary(text_)) return;
        int line = 1;
        for (char ch : text_) {
            auto c = static_cast<unsigned char>(ch);
            if (c == '\n')
                ++line;
            else if (c < 0x20 && !allowedControl(ch)) {
                error(line, "binary data (byte 0x" + std::string(1, "0123456789abcdef"[c >> 4]) +
                                std::string(1, "0123456789abcdef"[c & 15]) + ") in a PPD file");
                return;
            }
        }
    }

    // Whether a control byte other than those of text may be in `s`: with
    // SSE2 thirty-two bytes at a time, else eight, each block with a byte
    // below 0x20 other than a tab or line end looked at closely.
    static bool maybeBinary(std::string_view s) {
        const char* p = s.data();
        const char* end = p + s.size();
#ifdef __SSE2__
        const __m128i below = _mm_set1_epi8(0x1F), lf = _mm_set1_epi8('\n'),
                      cr = _mm_set1_epi8('\r'), tab = _mm_set1_epi8('\t');
        // The bytes of v below 0x20, less the tabs and line ends of every text.
        auto control = [&](__m128i v) {
            const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, below), v);
            const __m128i text = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, tab));
            return _mm_andnot_si128(text, low);
        };
        for (; end - p >= 32; p += 32) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
            if (!_mm_movemask_epi8(_mm_or_si128(control(a), control(b)))) continue;
            for (int i = 0; i < 32; ++i)
                if (static_cast<unsigned char>(p[i]) < 0x20 && !allowedControl(p[i])) return true;
        }
#else
        constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
        constexpr uint64_t kLows = ~kHighs;
        // High bit of each byte of `w` that is zero.
        auto zeroBytes = [](uint64_t w) { return ~(((w & kLows) + kLows) | w) & kHighs; };
        for (; end - p >= 8; p += 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            // Bytes below 0x20, less the tabs and line ends of every text.
            uint64_t control = ~(((w & kLows) + kOnes * 0x60) | w) & kHighs;
            if (!control) continue;
            control &= ~zeroBytes(w ^ (kOnes * '\n')) & ~zeroBytes(w ^ (kOnes * '\r')) &
                       ~zeroBytes(w ^ (kOnes * '\t'));
            if (!control) continue;
            for (int i = 0; i < 8; ++i)
                if (static_cast<unsigned char>(p[i]) < 0x20 && !allowedControl(p[i])) return true;
        }
#endif
        for (; p < end; ++p)
            if (static_cast<unsigned char>(*p) < 0x20 && !allowedControl(*p)) return true;
        return false;
    }

    // Tab, line ends, form feed and the end-of-file marks of old systems
    // (^D, ^Z) occur in files as printers ship them.
    static bool allowedControl(char c) {
        return c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0x04 || c == 0x1a;
    }

    // The next line without its terminator (\n, \r\n or \r).
    std::string_view nextLine() {
        ++lineNo_;
        const size_t start = pos_;
        // A lone \r ends a line too (old Macintosh files): one pass finds
        // whichever comes first, where two calls of the C library cost more
        // than the short lines of a PPD.
        pos_ = lineEnd(text_, pos_);
        std::string_view line = text_.substr(start, pos_ - start);
        if (pos_ < text_.size()) {
            if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
            ++pos_;
        }
        return line;
    }

    void statement(std::string_view line) {
        Statement st;
        st.line = lineNo_;
        size_t i = 1;
        i = findAny(line, i, limit(), ' ', '\t', ':', '/');
        st.keyword = line.substr(1, i - 1);
        if (st.keyword.empty()) {
            warn(lineNo_, "statement without a keyword ignored");
            return;
        }
        if (!checkKeyword(st.keyword, "main keyword")) return;

        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i < line.size() && line[i] != ':' && line[i] != '/') {
            size_t start = i;
            i = findAny(line, i, limit(), ':', '/', ':', '/');
            std::string_view opt = trim(line.substr(start, i - start));
            for (char c : opt)
                if (isBlank(c)) {
                    warn(lineNo_, "blank inside the option keyword \"" + std::string(opt) + "\"");
                    break;
                }
            st.option = opt;
            if (!checkKeyword(st.option, "option keyword")) return;
        }
        if (i < line.size() && line[i] == '/') {
            size_t start = ++i;
            i = findAny(line, i, limit(), ':', ':', ':', ':');
            st.translation = line.substr(start, i - start);
            st.hasTranslation = true;
            if (st.translation.find('<') != std::string_view::npos) {
                std::string decoded(st.translation);
                if (!decodeHexSubstrings(decoded))
                    warn(lineNo_, "malformed hex substring in a translation string");
                st.translation = rewritten_.emplace_back(std::move(decoded));
            }
            if (st.translation.size() > kMaxKeywordBytes)
                warn(lineNo_, "translation string longer than 255 bytes");
        }
        if (i >= line.size()) {
            if (st.keyword != "End" && !st.option.empty())
                warn(lineNo_, "missing ':' after *" + std::string(st.keyword));
            if (st.keyword == "End") return;
            out_.push_back(st);
            return;
        }
        ++i; // the colon
        while (i < line.size() && isBlank(line[i]))
            ++i;
        std::string_view rest = line.substr(i);
        if (!rest.empty() && rest[0] == '"') {
            st.kind = ValueKind::Quoted;
            if (!quoted(rest.substr(1), st)) return;
        } else if (!rest.empty() && rest[0] == '^') {
            st.kind = ValueKind::Symbol;
            st.value = trim(rest.substr(1));
        } else {
            st.kind = rest.empty() ? ValueKind::None : ValueKind::String;
            st.value = trim(rest);
        }
        out_.push_back(st);
    }

    bool checkKeyword(std::string_view k, const char* what) {
        if (k.size() > kMaxKeywordBytes) {
            error(lineNo_, std::string(what) + " longer than 255 characters");
            return false;
        }
        if (k.size() > kPpdKeywordLimit)
            warn(lineNo_, std::string(what) + " \"" + std::string(k.substr(0, 48)) +
                              "...\" longer than " + std::to_string(kPpdKeywordLimit) +
                              " characters");
        return true;
    }

    // `rest` follows the opening quote, within the current line; the value
    // may continue on later lines. Line ends inside a value are kept as they
    // stand (invocation code may depend on them), normalised to \n: a value
    // of \n-terminated lines is the file's own bytes.
    bool quoted(std::string_view rest, Statement& st) {
        size_t close = rest.find('"');
        if (close != std::string_view::npos) {
            st.value = rest.substr(0, close);
            trailing(rest.substr(close + 1));
            return true;
        }
        const int startLine = lineNo_;
        const size_t from = static_cast<size_t>(rest.data() - text_.data());
        size_t end = text_.find('"', from);
        if (end == std::string_view::npos) {
            error(startLine, "unterminated quoted value of *" + std::string(st.keyword));
            return false;
        }
        std::string_view raw = text_.substr(from, end - from);
        // Lines from where the current one ended up to the closing quote:
        // with \n alone (most files) a count of them, else each line end.
        const size_t firstEnd = static_cast<size_t>(rest.data() + rest.size() - text_.data());
        const bool carriageReturns =
            std::memchr(text_.data() + firstEnd, '\r', end - firstEnd) != nullptr;
        if (!carriageReturns) {
            lineNo_ +=
                static_cast<int>(countLineFeeds(text_.data() + firstEnd, text_.data() + end));
        } else {
            for (size_t j = firstEnd; j < end; ++j) {
                char c = text_[j];
                if (c == '\n')
                    ++lineNo_;
                else if (c == '\r' && (j + 1 >= text_.size() || text_[j + 1] != '\n'))
                    ++lineNo_;
            }
        }
        if (carriageReturns) {
            std::string value;
            value.reserve(raw.size());
            for (size_t j = 0; j < raw.size(); ++j) {
                if (raw[j] != '\r') {
                    value += raw[j];
                } else {
                    value += '\n';
                    if (j + 1 < raw.size() && raw[j + 1] == '\n') ++j;
                }
            }
            st.value = rewritten_.emplace_back(std::move(value));
        } else {
            st.value = raw;
        }
        // The rest of the closing line, and past its end.
        pos_ = end + 1;
        size_t lineEnd = pos_;
        while (lineEnd < text_.size() && text_[lineEnd] != '\n' && text_[lineEnd] != '\r')
            ++lineEnd;
        trailing(text_.substr(pos_, lineEnd - pos_));
        pos_ = lineEnd;
        if (pos_ < text_.size()) {
            if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
            ++pos_;
        }
        return true;
    }

    void trailing(std::string_view after) {
        after = trim(after);
        if (!after.empty() && after.substr(0, 2) != "*%")
            warn(lineNo_, "text after the closing quote ignored");
    }

    const char* limit() const {
        return text_.data() + text_.size();
    }

    std::string_view text_;
    const std::string& file_;
    std::vector<Statement>& out_;
    std::deque<std::string>& rewritten_;
    std::vector<Diagnostic>& problems_;
    size_t pos_ = 0;
    int lineNo_ = 0;
    bool failed_ = false;
};

} // namespace

bool decodeHexSubstrings(std::string& s) {
    size_t i = s.find('<');
    if (i == std::string::npos) return true;
    // The text before each substring goes across whole; the decoded bytes
    // are never more than the hex digits they replace.
    std::string out;
    out.reserve(s.size());
    out.append(s, 0, i);
    bool ok = true;
    while (i < s.size()) {
        const size_t end = s.find('>', i + 1);
        if (end == std::string::npos) {
            ok = false;
            out.append(s, i, std::string::npos);
            break;
        }
        const size_t before = out.size();
        int high = -1;
        bool good = true;
        for (size_t j = i + 1; j < end && good; ++j) {
            if (isBlank(s[j]) || s[j] == '\n' || s[j] == '\r') continue;
            int v = hexValue(s[j]);
            if (v < 0)
                good = false;
            else if (high < 0)
                high = v;
            else {
                out += static_cast<char>(high * 16 + v);
                high = -1;
            }
        }
        if (!good || high >= 0) {
            ok = false;
            out.resize(before);
            out.append(s, i, end - i + 1); // keep what we could not read as it stands
        }
        const size_t next = s.find('<', end + 1);
        const size_t stop = next == std::string::npos ? s.size() : next;
        out.append(s, end + 1, stop - end - 1);
        i = stop;
    }
    s = std::move(out);
    return ok;
}

bool lexPpd(std::string_view text, const std::string& fileName, std::vector<Statement>& out,
            std::deque<std::string>& rewritten, std::vector<Diagnostic>& problems) {
    return Lexer(text, fileName, out, rewritten, problems).run();
}

} // namespace ppdlib
