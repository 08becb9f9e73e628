// Conversions between length-prefixed and zero-terminated strings.
#include <platform/toolbox.h>

#include <cstring>

extern "C" {

char* p2cstrcpy(char* dst, ConstStr255Param src) {
    if (!dst) return dst;
    size_t length = src ? src[0] : 0;
    // Overlap is allowed, so dst may be src itself: 3,a,b,c becomes a,b,c,0.
    if (length) std::memmove(dst, src + 1, length);
    dst[length] = '\0';
    return dst;
}

StringPtr c2pstrcpy(StringPtr dst, const char* src) {
    if (!dst) return dst;
    size_t length = src ? std::strlen(src) : 0;
    // The length must fit one byte: 300 characters are cut to 255, and dst needs up to 256 bytes.
    if (length > 255) length = 255;
    if (length) std::memmove(dst + 1, src, length);
    dst[0] = static_cast<unsigned char>(length);
    return dst;
}

} // extern "C"
