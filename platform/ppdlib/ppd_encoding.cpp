// *LanguageEncoding to UTF-8: the single-byte tables and the UTF-8 encoder
// are those of the platform's strings, the other charsets go through iconv;
// and cutting UTF-8 at a character boundary.
#include "ppd_encoding.h"

#include "corefoundation/text_encoding.h"

#include <cstdint>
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
            if (size_t n = px::utf8SequenceLength(bytes, i)) {
                out.append(bytes.substr(i, n));
                i += n;
                continue;
            }
        }
        px::appendUTF8(out, tableCodePoint(c, charset));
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
