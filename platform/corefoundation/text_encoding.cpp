// Byte encodings <-> UTF-8. Mac OS Roman and Windows Latin 1 differ from
// ISO Latin 1 only in their upper halves, so each is one table.
#include "corefoundation/text_encoding.h"

#include <cstdint>
#include <cstring>

namespace px {
namespace {

// Mac OS Roman, bytes 0x80 to 0xFF. Every byte maps, so any Pascal string
// read in the system encoding becomes a string.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8, // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, // D0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, // E8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7, // F8
};

// Windows Latin 1, bytes 0x80 to 0x9F; 0 marks the five unassigned bytes.
// From 0xA0 on it equals ISO Latin 1.
constexpr char16_t kWindowsLatin1C1[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,      //
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178, //
};

// The reverse of singleByteToUnicode, or -1 when the encoding lacks the character. The tables are
// searched from the start: U+20AC gives 0xDB in Mac OS Roman, 0x80 in Windows Latin 1 and -1 in
// ISO Latin 1.
long unicodeToSingleByte(char32_t c, CFStringEncoding encoding) {
    if (c < 0x80) return static_cast<long>(c);
    switch (encoding) {
    case kCFStringEncodingMacRoman:
        for (int i = 0; i < 128; ++i)
            if (kMacRomanHigh[i] == c) return 0x80 + i;
        return -1;
    case kCFStringEncodingISOLatin1:
        return c <= 0xFF ? static_cast<long>(c) : -1;
    case kCFStringEncodingWindowsLatin1:
        // This half equals ISO Latin 1. Characters U+0080 to U+009F fall through to the search,
        // which does not find them, so they have no form in this encoding.
        if (c >= 0xA0 && c <= 0xFF) return static_cast<long>(c);
        for (int i = 0; i < 32; ++i)
            if (kWindowsLatin1C1[i] && kWindowsLatin1C1[i] == c) return 0x80 + i;
        return -1;
    default:
        return -1;
    }
}

// Callers must ask this first: both conversions above treat an encoding they do not know as ASCII,
// so without the test an unknown one would be accepted for plain text.
bool isSingleByteEncoding(CFStringEncoding encoding) {
    return encoding == kCFStringEncodingMacRoman || encoding == kCFStringEncodingISOLatin1 ||
           encoding == kCFStringEncodingWindowsLatin1 || encoding == kCFStringEncodingASCII;
}

} // namespace

// The Unicode character of a byte in a single-byte encoding, or -1.
long singleByteToUnicode(UInt8 byte, CFStringEncoding encoding) {
    // The four single-byte encodings agree on the ASCII half, so the tables need only cover what
    // lies above it.
    if (byte < 0x80) return byte;
    switch (encoding) {
    case kCFStringEncodingMacRoman:
        // The table starts at byte 0x80: 0x8E reads entry 14, which is U+00E9.
        return kMacRomanHigh[byte - 0x80];
    case kCFStringEncodingISOLatin1:
        return byte;
    case kCFStringEncodingWindowsLatin1:
        if (byte >= 0xA0) return byte;
        // Zero can serve as the marker because no byte in this range stands for U+0000. Byte 0x80
        // gives U+20AC, while 0x81 gives -1.
        return kWindowsLatin1C1[byte - 0x80] ? kWindowsLatin1C1[byte - 0x80] : -1;
    default: // ASCII
        return -1;
    }
}

// The lead byte tells the length, and each later byte carries six bits. U+20AC takes three: E2,
// 82, AC. The value is not checked, so a surrogate or a number beyond U+10FFFF must not be passed
// in.
void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

size_t utf8SequenceLength(std::string_view text, size_t pos) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    if (lead < 0x80) return 1;
    size_t length;
    char32_t minimum;
    char32_t c;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, c = lead & 0x07;
    } else {
        return 0;
    }
    if (pos + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) return 0;
        c = (c << 6) | (next & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

namespace {

// The length of the ASCII bytes text starts with, read eight at a time.
size_t asciiPrefix(const unsigned char* p, size_t n) {
    size_t pos = 0;
    for (uint64_t word; pos + sizeof word <= n; pos += sizeof word) {
        std::memcpy(&word, p + pos, sizeof word);
        if ((word & 0x8080808080808080ull) != 0) break;
    }
    while (pos < n && p[pos] < 0x80)
        ++pos;
    return pos;
}

} // namespace

bool isValidUTF8(std::string_view text) {
    // The well-formed sequences of Unicode's table 3-7, checked byte by byte
    // rather than decoded: translations in other scripts are most of what a
    // cached open checks, and decoding each character cost twice as much.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    auto trail = [&](size_t i) { return (p[i] & 0xC0) == 0x80; };
    for (size_t pos = 0; pos < n;) {
        // Most text is ASCII: eight bytes at a time while no high bit is set.
        uint64_t word;
        if (pos + sizeof word <= n) {
            std::memcpy(&word, p + pos, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                pos += sizeof word;
                continue;
            }
        }
        const unsigned char lead = p[pos];
        if (lead < 0x80) {
            pos += 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            if (pos + 2 > n || !trail(pos + 1)) return false;
            pos += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            // E0 takes A0..BF second (no overlong form), ED 80..9F (no surrogate).
            if (pos + 3 > n || !trail(pos + 1) || !trail(pos + 2) ||
                (lead == 0xE0 && p[pos + 1] < 0xA0) || (lead == 0xED && p[pos + 1] > 0x9F))
                return false;
            pos += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            // F0 takes 90..BF second (no overlong form), F4 80..8F (nothing past U+10FFFF).
            if (pos + 4 > n || !trail(pos + 1) || !trail(pos + 2) || !trail(pos + 3) ||
                (lead == 0xF0 && p[pos + 1] < 0x90) || (lead == 0xF4 && p[pos + 1] > 0x8F))
                return false;
            pos += 4;
        } else {
            return false;
        }
    }
    return true;
}

// Does not validate, and needs pos to be inside the text. It moves on by at least one byte, so a
// loop that runs until the end of the text finishes.
char32_t nextCodePoint(std::string_view text, size_t& pos) {
    auto lead = static_cast<unsigned char>(text[pos]);
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (pos + length > text.size()) length = text.size() - pos; // only for invalid input
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. For C3 A9 that is 3, and adding the six bits 0x29 gives U+00E9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i)
        c = (c << 6) | (text[pos + i] & 0x3F);
    pos += length;
    return c;
}

bool decodeText(const UInt8* bytes, size_t length, CFStringEncoding encoding, std::string& out) {
    if (encoding == kCFStringEncodingUTF8) {
        std::string_view text(reinterpret_cast<const char*>(bytes), length);
        if (!isValidUTF8(text)) return false;
        out.append(text);
        return true;
    }
    if (!isSingleByteEncoding(encoding)) return false;
    // Runs of ASCII, which every encoding here shares, are copied whole:
    // keywords are all ASCII and most translations nearly so.
    const size_t start = out.size();
    out.reserve(start + length);
    for (size_t i = 0; i < length;) {
        const size_t run = i + asciiPrefix(bytes + i, length - i);
        out.append(reinterpret_cast<const char*>(bytes + i), run - i);
        if (run == length) break;
        const long c = singleByteToUnicode(bytes[run], encoding);
        if (c < 0) {
            out.resize(start); // a failed decoding adds nothing
            return false;
        }
        appendUTF8(out, static_cast<char32_t>(c));
        i = run + 1;
    }
    return true;
}

bool encodeText(std::string_view utf8, CFStringEncoding encoding, std::string& out) {
    if (encoding == kCFStringEncodingUTF8) {
        // Copied without a check, on the condition that the caller passes valid UTF-8.
        out.append(utf8);
        return true;
    }
    if (!isSingleByteEncoding(encoding)) return false;
    std::string encoded;
    // Enough for the whole result, since each character becomes one byte and takes at least one in
    // UTF-8.
    encoded.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        long byte = unicodeToSingleByte(nextCodePoint(utf8, pos), encoding);
        if (byte < 0) return false;
        encoded += static_cast<char>(byte);
    }
    out += encoded;
    return true;
}

} // namespace px
