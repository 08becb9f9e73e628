// Conversion between the byte encodings that strings are made from and the
// UTF-8 text that strings hold. Internal to the platform library.
#ifndef PLATFORM_COREFOUNDATION_TEXT_ENCODING_H
#define PLATFORM_COREFOUNDATION_TEXT_ENCODING_H

#include <platform/core_objects.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace px {

// Appends the UTF-8 form of bytes to out; false (out unchanged) when a byte
// or sequence is not valid in the encoding, or the encoding is unknown.
bool decodeText(const UInt8* bytes, size_t length, CFStringEncoding encoding, std::string& out);

// Appends text (valid UTF-8) in the encoding to out; false (out unchanged)
// when a character has no form in the encoding.
bool encodeText(std::string_view utf8, CFStringEncoding encoding, std::string& out);

// True when text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing beyond U+10FFFF).
bool isValidUTF8(std::string_view text);

// The length of the well-formed UTF-8 sequence at text[pos], 0 when there
// is none there (pos must be inside text).
size_t utf8SequenceLength(std::string_view text, size_t pos);

// The Unicode character of a byte in a single-byte encoding (Mac OS Roman,
// ISO Latin 1, Windows Latin 1, ASCII), or -1 when the byte has none.
long singleByteToUnicode(UInt8 byte, CFStringEncoding encoding);

// Reads the code point at text[pos] of valid UTF-8 and advances pos.
char32_t nextCodePoint(std::string_view text, size_t& pos);
// The platform's one UTF-8 encoder: appends the code point's form to out.
void appendUTF8(std::string& out, char32_t codePoint);

} // namespace px

#endif
