// printf-style formatting of strings, with %@ for platform objects.
#include "corefoundation/text_encoding.h"
#include "object_runtime.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Expands a printf-style format and its variadic arguments into a new CFString.
// CFStringCreateWithFormat passes the format's UTF-8 text to format, which copies plain text
// through and rebuilds each directive on its own, so that snprintf sees one conversion and one
// argument at a time. Objects for %@ become text in describe, C strings go through appendCString,
// and numbers, characters and pointers through appendFormatted. Arguments are read strictly left
// to right, so taking one with the wrong type would spoil those after it.
std::string describe(CFTypeRef cf) {
    if (!cf) return "(null)";
    CFTypeID type = CFGetTypeID(cf);
    if (type == CFStringGetTypeID()) return PXStringGetUTF8(static_cast<CFStringRef>(cf));
    if (type == CFBooleanGetTypeID())
        return CFBooleanGetValue(static_cast<CFBooleanRef>(cf)) ? "true" : "false";
    if (type == CFNumberGetTypeID()) {
        auto number = static_cast<CFNumberRef>(cf);
        SInt64 integer = 0;
        // The integer read comes first so that whole numbers print without an exponent. A value
        // that does not convert exactly makes CFNumberGetValue return false, so 2.5 goes on to %g.
        if (CFNumberGetValue(number, kCFNumberSInt64Type, &integer)) return std::to_string(integer);
        Float64 real = 0;
        CFNumberGetValue(number, kCFNumberFloat64Type, &real);
        char text[64];
        std::snprintf(text, sizeof text, "%g", real);
        return text;
    }
    if (type == CFUUIDGetTypeID()) {
        CFStringRef text = CFUUIDCreateString(kCFAllocatorDefault, static_cast<CFUUIDRef>(cf));
        std::string result = PXStringGetUTF8(text);
        CFRelease(text);
        return result;
    }
    char text[96];
    std::snprintf(text, sizeof text, "<%s %p>", px::typeName(type), cf);
    return text;
}

// directive must hold one conversion that fits T. snprintf's count leaves out the NUL: a result of
// 127 characters still fits small, while 128 needs a second pass into 129 bytes. A negative count
// is an error and adds nothing.
template <class T> void appendFormatted(std::string& out, const std::string& directive, T value) {
    char small[128];
    int needed = std::snprintf(small, sizeof small, directive.c_str(), value);
    if (needed < 0) return;
    if (static_cast<size_t>(needed) < sizeof small) {
        out.append(small, static_cast<size_t>(needed));
        return;
    }
    std::string large(static_cast<size_t>(needed) + 1, '\0');
    std::snprintf(large.data(), large.size(), directive.c_str(), value);
    out.append(large.data(), static_cast<size_t>(needed));
}

void appendCString(std::string& out, const char* text) {
    if (!text) {
        out += "(null)";
        return;
    }
    auto bytes = reinterpret_cast<const UInt8*>(text);
    // A failed decodeText leaves out as it was, so the second attempt starts clean, and it
    // succeeds because Mac OS Roman maps every byte. A lone 0x8E is not UTF-8 and becomes U+00E9.
    if (!px::decodeText(bytes, std::strlen(text), kCFStringEncodingUTF8, out))
        px::decodeText(bytes, std::strlen(text), kCFStringEncodingMacRoman, out);
}

std::string format(const std::string& fmt, va_list args) {
    std::string out;
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out += fmt[i];
            continue;
        }
        size_t start = i++;
        std::string directive = "%";
        // strchr would also match a NUL, but fmt is built from a C string and holds none.
        while (i < fmt.size() && std::strchr("-+ #0'", fmt[i]))
            directive += fmt[i++];
        // Reads a width or a precision. A star takes its int here, ahead of the value, and is
        // written out as digits: %*d with 5 and 42 becomes %5d with 42.
        auto number = [&] {
            if (i < fmt.size() && fmt[i] == '*') {
                directive += std::to_string(va_arg(args, int));
                ++i;
                return;
            }
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9')
                directive += fmt[i++];
        };
        number();
        if (i < fmt.size() && fmt[i] == '.') {
            directive += fmt[i++];
            number();
        }
        std::string length;
        while (i < fmt.size() && std::strchr("hlqLzjt", fmt[i]))
            length += fmt[i++];
        // The format ended inside a directive, so its text is kept: "50%" stays "50%".
        if (i >= fmt.size()) {
            out.append(fmt, start, std::string::npos);
            break;
        }
        char conversion = fmt[i];
        if (length == "q") length = "ll";
        switch (conversion) {
        case '%':
            out += '%';
            break;
        case '@':
            out += describe(va_arg(args, CFTypeRef));
            break;
        case 's':
            appendCString(out, va_arg(args, const char*));
            break;
        case 'c':
            appendFormatted(out, directive + 'c', va_arg(args, int));
            break;
        case 'p':
            appendFormatted(out, directive + 'p', va_arg(args, void*));
            break;
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            directive += length;
            directive += conversion;
            bool isSigned = conversion == 'd' || conversion == 'i';
            // The type given to va_arg must match the length. Arguments for h and hh arrive
            // promoted to int, so they take the last branch, and snprintf narrows them.
            if (length == "ll" || length == "j")
                isSigned ? appendFormatted(out, directive, va_arg(args, long long))
                         : appendFormatted(out, directive, va_arg(args, unsigned long long));
            else if (length == "l" || length == "z" || length == "t")
                isSigned ? appendFormatted(out, directive, va_arg(args, long))
                         : appendFormatted(out, directive, va_arg(args, unsigned long));
            else
                isSigned ? appendFormatted(out, directive, va_arg(args, int))
                         : appendFormatted(out, directive, va_arg(args, unsigned int));
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // A float arrives promoted to double, so an l means nothing here and is dropped; L
            // alone changes the type read.
            if (length == "L")
                appendFormatted(out, directive + 'L' + conversion, va_arg(args, long double));
            else
                appendFormatted(out, directive + conversion, va_arg(args, double));
            break;
        default: // not a conversion: keep the text as it stands
            out.append(fmt, start, i - start + 1);
            break;
        }
    }
    return out;
}

} // namespace

extern "C" CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef,
                                                CFStringRef fmt, ...) {
    const char* text = PXStringGetUTF8(fmt);
    if (!text) return nullptr;
    std::string result;
    bool formatted = true;
    va_list args;
    va_start(args, fmt);
    // An exception must neither skip va_end nor leave a C function, so it is held as a flag until
    // the list is closed.
    try {
        result = format(text, args);
    } catch (...) {
        formatted = false;
    }
    va_end(args);
    if (!formatted) return nullptr;
    return CFStringCreateWithBytes(alloc, reinterpret_cast<const UInt8*>(result.data()),
                                   static_cast<CFIndex>(result.size()), kCFStringEncodingUTF8,
                                   false);
}
