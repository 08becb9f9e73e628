// Translation strings in the PPD's *LanguageEncoding, turned into UTF-8.
#pragma once

#include <platform/types.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace ppdlib {

// The first four are read by table; the others through the C library's
// converters (and byte by byte as ISOLatin1 where those fail).
enum class Charset {
    Latin1,
    Windows1252,
    MacRoman,
    UTF8,
    ShiftJIS,
    Latin2,
    Latin5,
    Cyrillic,
    Greek
};

// The charset of a *LanguageEncoding value. None, an absent value and any
// encoding we do not read are taken as ISOLatin1; `known` says which it was.
PLATFORM_API Charset charsetForLanguageEncoding(std::string_view languageEncoding,
                                                bool* known = nullptr);

// True when every byte of `bytes` is ASCII, which reads alike in every
// charset: eight bytes at a time, as most translations are English.
inline bool isAsciiText(std::string_view bytes) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    for (; end - p >= 8; p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if (w & 0x8080808080808080ull) return false;
    }
    for (; p < end; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

// UTF-8 text of `bytes`. Invalid UTF-8 in a UTF-8 file is read byte by byte
// as ISOLatin1 so that the result is always valid UTF-8.
PLATFORM_API std::string toUTF8(std::string_view bytes, Charset charset);
// The same into `out`, whose room is reused.
PLATFORM_API void toUTF8(std::string_view bytes, Charset charset, std::string& out);

// The platform's one UTF-8 check, for the library's tools.
PLATFORM_API bool isValidUTF8(std::string_view s);

// What the file wrote outside its translations (keywords, option keywords,
// group names, values, and the messages that quote them) as UTF-8: as it
// stands when it is UTF-8 already, else read in the file's charset, as its
// translations are. The one reading of those bytes for every view of a PPD.
PLATFORM_API std::string fileText(std::string_view bytes, Charset charset);

// The longest prefix of valid UTF-8 `s` that fits in `maxBytes` and ends at
// a character boundary.
PLATFORM_API std::string_view cutUTF8(std::string_view s, size_t maxBytes);

} // namespace ppdlib
