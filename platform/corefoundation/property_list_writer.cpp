// Writing objects as XML property lists, in the layout that settings files,
// Info.plist files and nibs have always had: one element a line, indented
// by tabs, empty containers as <array/> and <dict/>.
#include "number_value.h"
#include "object_runtime.h"
#include "property_list_format.h"
#include "string_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Turns a tree of Core Foundation objects into XML text by appending to the caller's string. The
// entry point appends the header, has a Writer walk the tree from depth 0, and adds the closing
// tag only on success. The walk picks its output by type ID, and containers recurse one level
// deeper for their contents. The first failure ends the walk: its reason is stored where it is
// found, and the enclosing containers add their path steps as the calls return. Text appended
// before a failure stays in the string, so a false result leaves an incomplete document there.
constexpr std::string_view kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                     "<plist version=\"1.0\">\n";

// Copies plain text in runs, with from marking the first byte not yet copied. For "a<b", the loop
// appends "a" and the entity and sets from to 2, then the last append adds "b". In UTF-8 no byte
// of a multibyte character equals one of the three escaped characters, so a bytewise scan cannot
// split one.
void appendEscaped(std::string& out, std::string_view text) {
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char* entity = text[i] == '&'   ? "&amp;"
                             : text[i] == '<' ? "&lt;"
                             : text[i] == '>' ? "&gt;"
                                              : nullptr;
        if (!entity) continue;
        out.append(text.substr(from, i - from));
        out += entity;
        from = i + 1;
    }
    out.append(text.substr(from));
}

// Reals are written with 17 significant digits, which read back to the
// same double.
void appendReal(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
    } else if (std::isinf(value)) {
        out += value > 0 ? "+infinity" : "-infinity";
    } else if (value == 0) {
        // Both zeros compare equal to 0, so only the sign bit tells them apart.
        out += std::signbit(value) ? "-0.0" : "0.0";
    } else {
        // The longest result takes 24 characters: sign, 17 digits, point and an exponent such as
        // e-308. General format drops trailing zeros, so 0.5 stays "0.5" while 0.1 becomes
        // "0.10000000000000001".
        char digits[32];
        auto [end, error] =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 17);
        out.append(digits, error == std::errc() ? end : digits);
    }
}

class Writer {
  public:
    explicit Writer(std::string& out) : out_(out) {}

    // Where the fault is ("/Key[2]") and what it is.
    const std::string& where() const { return where_; }
    const std::string& why() const { return why_; }

    bool write(CFTypeRef cf, size_t depth) {
        // Also stops an array or dictionary that contains itself.
        if (depth > px::kMaxPropertyListDepth) return fail("values nested too deeply");
        if (!cf) return fail("a missing value");
        // Opening indentation is written here for every type, so the container methods add only
        // their tags.
        out_.append(depth, '\t');
        const CFTypeID type = CFGetTypeID(cf);
        if (type == CFStringGetTypeID()) {
            const std::string_view text = px::stringText(static_cast<CFStringRef>(cf));
            if (text.find('\0') != std::string_view::npos)
                return fail("a string holding a NUL character, which XML cannot hold");
            out_ += "<string>";
            appendEscaped(out_, text);
            out_ += "</string>\n";
            return true;
        }
        if (type == CFBooleanGetTypeID()) {
            out_ += CFBooleanGetValue(static_cast<CFBooleanRef>(cf)) ? "<true/>\n" : "<false/>\n";
            return true;
        }
        if (type == CFNumberGetTypeID()) {
            writeNumber(static_cast<CFNumberRef>(cf));
            return true;
        }
        if (type == CFArrayGetTypeID()) return writeArray(static_cast<CFArrayRef>(cf), depth);
        if (type == CFDictionaryGetTypeID())
            return writeDictionary(static_cast<CFDictionaryRef>(cf), depth);
        return fail(std::string("a ") + px::typeName(type) + ", which a property list cannot hold");
    }

  private:
    bool fail(std::string what) {
        why_ = std::move(what);
        return false;
    }

    void writeNumber(CFNumberRef number) {
        // The longest values, -9223372036854775808 and 18446744073709551615, take 20 characters
        // each, so the integer conversions cannot run out of room and their error codes are not
        // checked.
        char digits[24];
        SInt64 integer = 0;
        uint64_t large = 0;
        // CFNumberGetValue returns false when the conversion loses information.
        // 9223372036854775808 is one too large for SInt64 and so moves on to the unsigned attempt;
        // what fails that too is written as a real.
        if (!px::isRealNumber(number) && CFNumberGetValue(number, kCFNumberSInt64Type, &integer)) {
            auto end = std::to_chars(digits, digits + sizeof digits, integer).ptr;
            out_ += "<integer>";
            out_.append(digits, end);
            out_ += "</integer>\n";
        } else if (px::unsignedValueOf(number, &large)) {
            auto end = std::to_chars(digits, digits + sizeof digits, large).ptr;
            out_ += "<integer>";
            out_.append(digits, end);
            out_ += "</integer>\n";
        } else {
            double real = 0;
            CFNumberGetValue(number, kCFNumberFloat64Type, &real);
            out_ += "<real>";
            appendReal(out_, real);
            out_ += "</real>\n";
        }
    }

    void closeTag(const char* name, size_t depth) {
        out_.append(depth, '\t');
        out_ += "</";
        out_ += name;
        out_ += ">\n";
    }

    bool writeArray(CFArrayRef array, size_t depth) {
        const CFIndex count = CFArrayGetCount(array);
        if (count == 0) {
            out_ += "<array/>\n";
            return true;
        }
        out_ += "<array>\n";
        for (CFIndex i = 0; i < count; ++i) {
            if (!write(CFArrayGetValueAtIndex(array, i), depth + 1)) {
                // The innermost container reports first, so each step goes in front: "[2]" grows
                // to "/B[2]" and then "/A/B[2]".
                where_.insert(0, "[" + std::to_string(i) + "]");
                return false;
            }
        }
        closeTag("array", depth);
        return true;
    }

    bool writeDictionary(CFDictionaryRef dict, size_t depth) {
        const CFIndex count = CFDictionaryGetCount(dict);
        if (count == 0) {
            out_ += "<dict/>\n";
            return true;
        }
        // Both vectors need exactly count slots because the call below fills them without a bounds
        // check. Each key shares its index with its value, the pointers are borrowed, and entries
        // come out in the dictionary's own order, unsorted.
        std::vector<const void*> keys(static_cast<size_t>(count));
        std::vector<const void*> values(static_cast<size_t>(count));
        CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
        out_ += "<dict>\n";
        for (size_t i = 0; i < keys.size(); ++i) {
            // A bad key adds no path step, so the reported path ends at the dictionary that holds
            // it.
            if (!keys[i] || CFGetTypeID(keys[i]) != CFStringGetTypeID())
                return fail("a key that is not a string");
            const std::string_view key = px::stringText(static_cast<CFStringRef>(keys[i]));
            if (key.find('\0') != std::string_view::npos)
                return fail("a key holding a NUL character, which XML cannot hold");
            out_.append(depth + 1, '\t');
            out_ += "<key>";
            appendEscaped(out_, key);
            out_ += "</key>\n";
            if (!write(values[i], depth + 1)) {
                where_.insert(0, "/" + std::string(key));
                return false;
            }
        }
        closeTag("dict", depth);
        return true;
    }

    // Held by reference, so the caller's string must outlive the Writer.
    std::string& out_;
    std::string where_;
    std::string why_;
};

} // namespace

bool px::writePropertyList(CFPropertyListRef plist, std::string& out, std::string& why) {
    out += kHeader;
    Writer writer(out);
    if (!writer.write(plist, 0)) {
        // The path is empty when the fault is the top-level value itself or one of its keys, and
        // then the reason stands alone without a colon.
        why = writer.where().empty() ? writer.why() : writer.where() + ": " + writer.why();
        return false;
    }
    out += "</plist>\n";
    return true;
}
