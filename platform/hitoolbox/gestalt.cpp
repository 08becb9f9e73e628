// Gestalt answers the system version the host was started with.
#include <platform/ascii_text.h>
#include <platform/toolbox.h>

namespace {

SInt32 g_systemVersion = 0x1049;

// One part of a dotted version: digits only, at least one. Values past what
// any part can mean are capped rather than overflowing.
bool readPart(const char*& p, long& value) {
    if (!PXIsASCIIDigit(*p)) return false;
    value = 0;
    while (PXIsASCIIDigit(*p)) {
        if (value < 1000) value = value * 10 + (*p - '0');
        ++p;
    }
    return true;
}

} // namespace

extern "C" {

OSErr Gestalt(OSType selector, SInt32* response) {
    if (!response) return paramErr;
    if (selector != gestaltSystemVersion) return gestaltUndefSelectorErr;
    *response = g_systemVersion;
    return noErr;
}

void PXSetSystemVersion(SInt32 bcdVersion) {
    g_systemVersion = bcdVersion;
}

SInt32 PXParseSystemVersion(const char* text) {
    if (!text) return -1;
    long parts[3] = {0, 0, 0};
    const char* p = text;
    int count = 0;
    while (true) {
        if (count == 3 || !readPart(p, parts[count])) return -1;
        ++count;
        if (*p == '\0') break;
        if (*p != '.') return -1;
        ++p;
    }
    if (count < 2) return -1;
    // The major version takes two BCD digits, minor and bug-fix one each.
    long major = parts[0];
    if (major < 1 || major > 99) return -1;
    long minor = parts[1] > 9 ? 9 : parts[1];
    long bugfix = parts[2] > 9 ? 9 : parts[2];
    return static_cast<SInt32>(((major / 10) << 12) | ((major % 10) << 8) | (minor << 4) | bugfix);
}

} // extern "C"
