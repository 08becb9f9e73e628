// *LanguageEncoding to UTF-8: the single-byte tables and the UTF-8 encoder
// are those of the platform's strings, the other charsets go through iconv;
// and cutting UTF-8 at a character boundary.
#include "ppd_encoding.h"

#include "corefoundation/text_encoding.h"

#include <platform/invariant.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iconv.h>

namespace ppdlib {
namespace {

// The single-byte charsets that the platform's strings read too.
uint32_t tableCodePoint(unsigned char c, Charset charset) {
    if (charset == Charset::MacRoman)
        return static_cast<uint32_t>(px::singleByteToUnicode(c, kCFStringEncodingMacRoman));
    // The five bytes Windows Latin 1 leaves unassigned keep their ISOLatin1 meaning.
    if (charset == Charset::Windows1252) {
        long cp = px::singleByteToUnicode(c, kCFStringEncodingWindowsLatin1);
        return cp < 0 ? c : static_cast<uint32_t>(cp);
    }
    return c;
}

// The UTF-8 form of each byte from 0x80 of a single-byte charset, worked out
// once: a translation in Latin letters has an accented one every few bytes,
// and encoding each anew cost more than the rest of its reading.
struct HighHalf {
    char bytes[128][3];
    uint8_t length[128];
};

HighHalf highHalfOf(Charset charset) {
    HighHalf table{};
    for (unsigned c = 0x80; c < 0x100; ++c) {
        std::string form;
        px::appendUTF8(form, tableCodePoint(static_cast<unsigned char>(c), charset));
        R4400_INVARIANT(form.size() <= 3, "a single-byte charset stays in the BMP");
        std::copy(form.begin(), form.end(), table.bytes[c - 0x80]);
        table.length[c - 0x80] = static_cast<uint8_t>(form.size());
    }
    return table;
}

const HighHalf& highHalf(Charset charset) {
    static const HighHalf latin1 = highHalfOf(Charset::Latin1);
    static const HighHalf windows = highHalfOf(Charset::Windows1252);
    static const HighHalf mac = highHalfOf(Charset::MacRoman);
    return charset == Charset::MacRoman ? mac : charset == Charset::Windows1252 ? windows : latin1;
}

} // namespace

// Names are compared exactly, case included. An empty value, None and ISOLatin1 count as known;
// another unlisted name also gives Latin1 but sets `known` to false, which is how a caller can
// tell the two apart.
Charset charsetForLanguageEncoding(std::string_view enc, bool* known) {
    Charset result = Charset::Latin1;
    bool isKnown = true;
    if (enc == "WindowsANSI")
        result = Charset::Windows1252;
    else if (enc == "MacStandard")
        result = Charset::MacRoman;
    else if (enc == "UTF-8" || enc == "UTF8")
        result = Charset::UTF8;
    else if (enc == "JIS83-RKSJ")
        result = Charset::ShiftJIS;
    else if (enc == "ISOLatin2")
        result = Charset::Latin2;
    else if (enc == "ISOLatin5")
        result = Charset::Latin5;
    else if (enc == "ISOCyrillic")
        result = Charset::Cyrillic;
    else if (enc == "ISOGreek")
        result = Charset::Greek;
    else if (enc != "ISOLatin1" && enc != "None" && !enc.empty())
        isKnown = false;
    if (known) *known = isKnown;
    return result;
}

namespace {

// A null result marks the charsets that toUTF8 decodes itself, so this function also decides which
// path toUTF8 takes.
const char* iconvName(Charset c) {
    switch (c) {
    case Charset::ShiftJIS:
        return "SHIFT_JISX0213";
    case Charset::Latin2:
        return "ISO-8859-2";
    case Charset::Latin5:
        return "ISO-8859-9";
    case Charset::Cyrillic:
        return "ISO-8859-5";
    case Charset::Greek:
        return "ISO-8859-7";
    default:
        return nullptr;
    }
}

// One converter per charset and thread, opened at its first use and reset
// before each text: opening one reads the C library's tables, which cost a
// file of Japanese translations more than converting every one of them.
class Converters {
  public:
    ~Converters() {
        for (size_t i = 0; i < kCharsets; ++i)
            if (tried_[i] && open_[i] != kNone) iconv_close(open_[i]);
    }
    // The converter from `charset` to UTF-8; kNone when the C library has none.
    iconv_t of(Charset charset, const char* name) {
        const auto slot = static_cast<size_t>(charset);
        if (!tried_[slot]) {
            tried_[slot] = true;
            open_[slot] = iconv_open("UTF-8", name);
        }
        return open_[slot];
    }
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

  private:
    static constexpr size_t kCharsets = static_cast<size_t>(Charset::Greek) + 1;
    iconv_t open_[kCharsets] = {};
    bool tried_[kCharsets] = {};
};

// Whole-string conversion; false when the converter is missing or the
// bytes are not valid in the charset.
bool convertWithIconv(std::string_view bytes, Charset charset, std::string& out) {
    const char* name = iconvName(charset);
    if (!name) return false;
    thread_local Converters converters;
    iconv_t cd = converters.of(charset, name);
    if (cd == Converters::kNone) return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // a shift state left by a failed text
    std::string result(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* o = result.data();
    size_t outLeft = result.size();
    bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    ok = ok && iconv(cd, nullptr, nullptr, &o, &outLeft) != static_cast<size_t>(-1);
    if (!ok) return false;
    result.resize(result.size() - outLeft);
    out = std::move(result);
    return true;
}

} // namespace

std::string toUTF8(std::string_view bytes, Charset charset) {
    std::string out;
    toUTF8(bytes, charset, out);
    return out;
}

void toUTF8(std::string_view bytes, Charset charset, std::string& out) {
    out.clear();
    if (isAsciiText(bytes)) {
        out.assign(bytes);
        return;
    }
    if (iconvName(charset)) {
        if (convertWithIconv(bytes, charset, out)) return;
        charset = Charset::Latin1;
    }
    if (charset == Charset::UTF8 && px::isValidUTF8(bytes)) {
        out.assign(bytes);
        return;
    }
    // At most three bytes for each, written in place and cut to size after.
    const HighHalf& table = highHalf(charset);
    out.resize(bytes.size() * 3);
    char* o = out.data();
    for (size_t i = 0; i < bytes.size();) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
            ++i;
            continue;
        }
        if (charset == Charset::UTF8) {
            // Invalid UTF-8 is read byte by byte as ISOLatin1; what is valid stays.
            if (size_t n = px::utf8SequenceLength(bytes, i)) {
                std::memcpy(o, bytes.data() + i, n);
                o += n;
                i += n;
                continue;
            }
        }
        const size_t n = table.length[c - 0x80];
        std::memcpy(o, table.bytes[c - 0x80], n);
        o += n;
        ++i;
    }
    out.resize(static_cast<size_t>(o - out.data()));
}

bool isValidUTF8(std::string_view s) {
    return px::isValidUTF8(s);
}

std::string fileText(std::string_view bytes, Charset charset) {
    return isValidUTF8(bytes) ? std::string(bytes) : toUTF8(bytes, charset);
}

std::string_view cutUTF8(std::string_view s, size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    size_t n = maxBytes;
    // s[n] is the first byte left out. If it is a continuation byte, the cut would split a
    // character, so it moves back to that character's lead byte. With 61 C3 A9 and maxBytes 2, n
    // goes from 2 to 1 and only 61 stays. The result is empty when the first character does not
    // fit.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

} // namespace ppdlib
