// The tables and converters behind *LanguageEncoding, and cutting UTF-8
// at a character boundary.
#include "ppd_encoding.h"

#include "corefoundation/text_encoding.h"

#include <cstdint>
#include <iconv.h>

namespace ppdlib {
namespace {

// Code points of bytes 0x80..0xFF.
constexpr uint16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// Bytes 0x80..0x9F; the five unassigned ones keep their ISOLatin1 meaning.
constexpr uint16_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void appendCodePoint(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Length of the valid UTF-8 sequence at s[i], 0 when there is none.
size_t utf8SequenceLength(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t n;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4, cp = c & 0x07;
    else
        return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return n;
}

} // namespace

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

// Whole-string conversion; false when the converter is missing or the
// bytes are not valid in the charset.
bool convertWithIconv(std::string_view bytes, Charset charset, std::string& out) {
    const char* name = iconvName(charset);
    if (!name) return false;
    iconv_t cd = iconv_open("UTF-8", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string result(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* o = result.data();
    size_t outLeft = result.size();
    bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    ok = ok && iconv(cd, nullptr, nullptr, &o, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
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
    if (iconvName(charset)) {
        bool ascii = true;
        for (char c : bytes)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (!ascii && convertWithIconv(bytes, charset, out)) return;
        if (!ascii) charset = Charset::Latin1;
    }
    out.reserve(bytes.size() + bytes.size() / 2);
    for (size_t i = 0; i < bytes.size();) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) { // a run of ASCII, copied whole
            size_t end = i + 1;
            while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80)
                ++end;
            out.append(bytes.substr(i, end - i));
            i = end;
            continue;
        }
        if (charset == Charset::UTF8) {
            if (size_t n = utf8SequenceLength(bytes, i)) {
                out.append(bytes.substr(i, n));
                i += n;
                continue;
            }
        }
        uint32_t cp = c;
        if (charset == Charset::MacRoman)
            cp = kMacRoman[c - 0x80];
        else if (charset == Charset::Windows1252 && c < 0xA0)
            cp = kWindows1252[c - 0x80];
        appendCodePoint(out, cp);
        ++i;
    }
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
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

} // namespace ppdlib
