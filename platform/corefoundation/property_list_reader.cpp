// Reading XML property lists into objects. The reader keeps the open arrays
// and dictionaries on a stack of its own, so no file can exhaust the
// process's stack, and stops at the first fault with its line.
#include "corefoundation/text_encoding.h"
#include "number_value.h"
#include "property_list_format.h"

#include <platform/cf_holder.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using CFPtr = px::CFHolder<CFTypeRef>;

// The four characters XML counts as white space. The test does not depend on the locale, and a
// byte of a multi-byte UTF-8 character does not match it.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Returns a view into the same bytes, so it is valid just as long as the text passed in. Text that
// is all white space gives an empty view, which callers test for.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// A fault found while reading: where in the text, and what.
struct Fault {
    // A byte offset into the text, turned into a line number when the message is made.
    size_t at = 0;
    bool malformed = false; // the text is not XML of a property list
    std::string what;
};

// One open array or dictionary.
struct Frame {
    // Holds the container's reference while it is open. The parent does not have it yet: it is
    // handed over when the end tag is read, so a fault halfway frees it with the frame.
    CFPtr container;
    bool isDict = false;
    // Kept apart from keyText because <key/> is a valid key with empty text. It stays true while
    // the value is being read, even when that value is itself a container, which lets describe()
    // name the whole path.
    bool hasKey = false;
    CFPtr key;           // the key waiting for its value
    std::string keyText; // its bytes, for messages
    // During the reading of an array's value this is that value's index from zero, since place()
    // raises it after the append.
    size_t count = 0;    // values so far
};

// Reads one text once. parse() walks the tags in a single loop, scalar() and readKey() turn
// elements into objects, and place() puts each finished value into the innermost open frame or
// makes it the root. Functions report a fault through fail() or malformed() and return false or
// null; each caller then returns at once, leaving frames_ as they stood for describe().
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Touches why on failure alone. The message is built after parse() has stopped, from the fault
    // and the frames still open.
    CFPropertyListRef read(std::string& why) {
        CFPropertyListRef result = parse();
        if (!result) why = describe();
        return result;
    }

  private:
    // A start or end tag.
    struct Tag {
        // A view into the text being read, not into content_, so it stays valid while the
        // element's content is collected.
        std::string_view name;
        bool closing = false;
        bool empty = false; // <name/>
    };

    std::string describe() const {
        size_t line = 1;
        for (size_t i = 0; i < fault_.at && i < text_.size(); ++i)
            line += text_[i] == '\n';
        std::string where;
        for (const Frame& frame : frames_) {
            if (frame.isDict) {
                if (frame.hasKey) where += "/" + frame.keyText;
            } else {
                where += "[" + std::to_string(frame.count) + "]";
            }
        }
        if (!valueKey_.empty()) where += "/" + valueKey_;
        std::string place = "line " + std::to_string(line) + (where.empty() ? "" : ", at " + where);
        if (fault_.malformed)
            return "not a well-formed XML property list: " + place + ": " + fault_.what;
        return place + ": " + fault_.what;
    }

    // Returns false so that callers can write "return fail(...)"; those that return a pointer call
    // it and then return nullptr.
    bool fail(size_t at, std::string what) {
        fault_.at = at;
        fault_.what = std::move(what);
        return false;
    }
    bool malformed(size_t at, std::string what) {
        fail(at, std::move(what));
        fault_.malformed = true;
        return false;
    }

    // Relies on pos_ being at most the size of the text, as substr throws beyond it. A prefix
    // longer than what is left simply does not match.
    bool startsWith(std::string_view prefix) const {
        return text_.substr(pos_).starts_with(prefix);
    }

    // Skips what may stand between elements: white space, comments, and
    // (outside the root value) processing instructions and the document
    // type declaration.
    bool skipMarkup(bool prolog) {
        // Goes round until nothing more can be skipped, as comments and white space may follow
        // each other in any order. True is also the answer at the end of the text, which the
        // caller checks for.
        for (;;) {
            while (pos_ < text_.size() && isSpace(text_[pos_]))
                ++pos_;
            if (startsWith("<!--")) {
                // The search starts after the opening mark, so the dashes of "<!-->" do not close
                // the comment they open.
                size_t end = text_.find("-->", pos_ + 4);
                if (end == std::string_view::npos)
                    return malformed(pos_, "a comment is not closed");
                pos_ = end + 3;
            } else if (prolog && startsWith("<?")) {
                size_t end = text_.find("?>", pos_ + 2);
                if (end == std::string_view::npos)
                    return malformed(pos_, "a processing instruction is not closed");
                pos_ = end + 2;
            } else if (prolog && startsWith("<!DOCTYPE")) {
                size_t i = pos_ + 9;
                // A '>' inside the square brackets of a document type ends a declaration there,
                // not the document type. In <!DOCTYPE plist [<!ENTITY a "b">]> the first '>' is
                // met with brackets at 1 and passed over, the second with brackets at 0. The
                // declarations are not read, so an entity declared there is still unknown to
                // readEntity().
                int brackets = 0;
                while (i < text_.size() && (text_[i] != '>' || brackets > 0)) {
                    brackets += text_[i] == '[' ? 1 : text_[i] == ']' ? -1 : 0;
                    ++i;
                }
                if (i >= text_.size()) return malformed(pos_, "the document type is not closed");
                pos_ = i + 1;
            } else {
                return true;
            }
        }
    }

    // Reads the tag at pos_ (which holds '<').
    bool readTag(Tag& tag) {
        const size_t start = pos_;
        size_t i = pos_ + 1;
        tag.closing = i < text_.size() && text_[i] == '/';
        if (tag.closing) ++i;
        const size_t nameStart = i;
        // Stopping at '/' makes the name of <array/> "array"; stopping at '<' keeps an unclosed
        // tag from taking the next one into its name.
        while (i < text_.size() && !isSpace(text_[i]) && text_[i] != '/' && text_[i] != '>' &&
               text_[i] != '<')
            ++i;
        tag.name = text_.substr(nameStart, i - nameStart);
        if (tag.name.empty()) return malformed(start, "a tag without a name");
        // Attributes are passed over; a quoted value may hold '>'.
        char quote = 0;
        // quote holds the quotation mark that is open, or 0. A '<' outside quotes ends the search,
        // so a tag that lacks its '>' is reported itself instead of running on to the '>' of a
        // later tag.
        while (i < text_.size() && (quote || text_[i] != '>')) {
            if (quote && text_[i] == quote)
                quote = 0;
            else if (!quote && (text_[i] == '"' || text_[i] == '\''))
                quote = text_[i];
            else if (!quote && text_[i] == '<')
                break;
            ++i;
        }
        if (i >= text_.size() || text_[i] != '>')
            return malformed(start, "the tag <" + std::string(tag.name) + "> is not closed");
        // The '/' must stand directly before the '>'. An end tag is never marked empty, so callers
        // can test closing and empty separately.
        tag.empty = !tag.closing && i > nameStart && text_[i - 1] == '/';
        pos_ = i + 1;
        return true;
    }

    // Reads the character data of the element name up to its end tag, with
    // entities and CDATA sections resolved, into out.
    bool readContent(std::string_view name, std::string& out) {
        // The buffer is shared by all elements, so the text of the one before must go first.
        out.clear();
        const size_t start = pos_;
        for (;;) {
            // Plain text is copied in runs up to the next character that needs a decision: a tag,
            // an entity or a NUL.
            size_t stop = pos_;
            while (stop < text_.size() && text_[stop] != '<' && text_[stop] != '&' &&
                   text_[stop] != '\0')
                ++stop;
            out.append(text_.substr(pos_, stop - pos_));
            pos_ = stop;
            if (pos_ >= text_.size())
                return malformed(start, "<" + std::string(name) + "> is not closed");
            if (text_[pos_] == '\0')
                return malformed(pos_, "a NUL character, which XML cannot hold");
            if (text_[pos_] == '&') {
                if (!readEntity(out)) return false;
                continue;
            }
            if (startsWith("<![CDATA[")) {
                size_t end = text_.find("]]>", pos_ + 9);
                if (end == std::string_view::npos)
                    return malformed(pos_, "a CDATA section is not closed");
                const std::string_view data = text_.substr(pos_ + 9, end - pos_ - 9);
                if (data.find('\0') != std::string_view::npos)
                    return malformed(pos_, "a NUL character, which XML cannot hold");
                // Appended as it stands: "&amp;" inside a CDATA section stays five characters,
                // unlike in ordinary text.
                out.append(data);
                pos_ = end + 3;
                continue;
            }
            if (startsWith("<!--")) {
                size_t end = text_.find("-->", pos_ + 4);
                if (end == std::string_view::npos)
                    return malformed(pos_, "a comment is not closed");
                // The comment is dropped and the text on both sides joined: "ab<!-- x -->cd" reads
                // as "abcd".
                pos_ = end + 3;
                continue;
            }
            const size_t tagAt = pos_;
            Tag tag;
            if (!readTag(tag)) return false;
            // The one tag allowed here is the element's own end tag. Elements with text hold no
            // others, so this needs no stack.
            if (!tag.closing || tag.name != name)
                return malformed(tagAt, "<" + std::string(tag.closing ? "/" : "") +
                                            std::string(tag.name) + "> inside <" +
                                            std::string(name) + ">");
            return true;
        }
    }

    bool readEntity(std::string& out) {
        const size_t start = pos_;
        // At most 11 characters may stand between '&' and ';'. The highest character, written
        // #x10FFFF or #1114111, takes 8. The limit turns a bare '&' in running text into a fault
        // at that place, rather than an unknown entity reaching to some distant ';'.
        size_t end = text_.find(';', pos_);
        if (end == std::string_view::npos || end - pos_ > 12)
            return malformed(start, "a '&' that starts no entity");
        std::string_view entity = text_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
        if (entity == "amp") {
            out += '&';
        } else if (entity == "lt") {
            out += '<';
        } else if (entity == "gt") {
            out += '>';
        } else if (entity == "quot") {
            out += '"';
        } else if (entity == "apos") {
            out += '\'';
        } else if (entity.size() > 1 && entity[0] == '#') {
            // A lower-case 'x' alone marks hexadecimal, as in XML. For "#x41" the digits are "41",
            // read in base 16 as 65, the letter A; "#65" gives the same in base 10.
            const bool hex = entity[1] == 'x';
            std::string_view digits = entity.substr(hex ? 2 : 1);
            uint32_t code = 0;
            auto [next, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            // All digits must be used up, and the code must be one that UTF-8 can carry: not above
            // 0x10FFFF and not a surrogate. Zero is refused as a literal NUL is in readContent().
            if (digits.empty() || error != std::errc() || next != digits.data() + digits.size() ||
                code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return malformed(start, "&" + std::string(entity) + "; is no character");
            px::appendUTF8(out, static_cast<char32_t>(code));
        } else {
            return malformed(start, "unknown entity &" + std::string(entity) + ";");
        }
        return true;
    }

    // The element's content, or nothing for <name/>.
    bool readText(const Tag& tag, std::string& out) {
        if (tag.empty) {
            // Without this <string/> would take the text of the element read before it.
            out.clear();
            return true;
        }
        return readContent(tag.name, out);
    }

    // Takes decimal or 0x-prefixed digits after an optional sign: "-0x10" gives -16. The sign is
    // taken off first and the magnitude read as unsigned, so that one parse covers the range from
    // -2^63 to 2^64 - 1. A second sign, as in "+-5", is refused because from_chars takes none for
    // an unsigned type.
    CFTypeRef integerFrom(std::string_view raw, size_t at) {
        std::string_view text = trimmed(raw);
        bool negative = false;
        if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
            negative = text[0] == '-';
            text.remove_prefix(1);
        }
        int base = 10;
        // Needs a digit after the prefix: a bare "0x" stays in base 10, where the parse stops at
        // the 'x' and the text is refused.
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            text.remove_prefix(2);
        }
        uint64_t magnitude = 0;
        auto [next, error] =
            std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
        // On overflow from_chars still moves next past all the digits. So 99999999999999999999
        // counts as complete and gets the message about the range below, while the same digits
        // followed by a letter are "not an integer".
        const bool complete = !text.empty() && next == text.data() + text.size();
        if (!complete || (error != std::errc() && error != std::errc::result_out_of_range)) {
            fail(at, "\"" + std::string(raw) + "\" is not an integer");
            return nullptr;
        }
        constexpr uint64_t kNegativeLimit = uint64_t{1} << 63;
        // The negative side reaches one further than a signed maximum: a magnitude of exactly 2^63
        // passes, 2^63 + 1 does not.
        if (error == std::errc::result_out_of_range || (negative && magnitude > kNegativeLimit)) {
            fail(at, std::string(trimmed(raw)) + " is beyond the integers a property list holds (" +
                         "-9223372036854775808 to 18446744073709551615)");
            return nullptr;
        }
        CFNumberRef number = nullptr;
        if (negative) {
            // The magnitude may be 2^63, whose negation only fits by way of
            // unsigned arithmetic.
            SInt64 value = static_cast<SInt64>(0 - magnitude);
            number = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &value);
        } else {
            // Values from 2^63 up do not fit the signed type used for negatives, so everything
            // without a minus goes this way.
            number = px::createUnsignedNumber(magnitude);
        }
        if (!number) fail(at, "out of memory");
        return number;
    }

    CFTypeRef realFrom(std::string_view raw, size_t at) {
        std::string_view text = trimmed(raw);
        // Written as "+infinity"; a '+' is not taken by from_chars.
        if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
        double value = 0;
        // Independent of the locale, so the decimal separator is a point whatever the user's
        // settings. It also takes "inf" and "nan". A value too large for a double, such as 1e999,
        // is refused rather than rounded to infinity.
        auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || next != text.data() + text.size()) {
            fail(at, "\"" + std::string(raw) + "\" is not a real number" +
                         (error == std::errc::result_out_of_range ? " within range" : ""));
            return nullptr;
        }
        CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &value);
        if (!number) fail(at, "out of memory");
        return number;
    }

    // The value of the element that tag opens; null on a fault.
    CFTypeRef scalar(const Tag& tag, size_t at) {
        const std::string_view name = tag.name;
        if (name == "true" || name == "false") {
            if (!tag.empty) {
                if (!readContent(name, content_)) return nullptr;
                // White space between <true> and </true> is accepted; anything else is a fault.
                if (!trimmed(content_).empty()) {
                    fail(at, "<" + std::string(name) + "> holds text");
                    return nullptr;
                }
            }
            return name == "true" ? kCFBooleanTrue : kCFBooleanFalse;
        }
        if (name == "string") {
            if (!readText(tag, content_)) return nullptr;
            CFStringRef string = CFStringCreateWithBytes(
                kCFAllocatorDefault, reinterpret_cast<const UInt8*>(content_.data()),
                static_cast<CFIndex>(content_.size()), kCFStringEncodingUTF8, false);
            if (!string) fail(at, "text that is not UTF-8");
            return string;
        }
        if (name == "integer") {
            if (!readText(tag, content_)) return nullptr;
            return integerFrom(content_, at);
        }
        if (name == "real") {
            if (!readText(tag, content_)) return nullptr;
            return realFrom(content_, at);
        }
        // These are proper property-list elements that the objects cannot hold, so the message
        // does not call the text malformed, as it does for an unknown element.
        if (name == "date" || name == "data")
            fail(at, "a value of type " + std::string(name) + ", which is not supported");
        else
            malformed(at, "unknown element <" + std::string(name) + ">");
        return nullptr;
    }

    // Hands a finished value to the open container, or makes it the root.
    bool place(CFPtr value, size_t at) {
        if (frames_.empty()) {
            if (root_) return malformed(at, "a second value at the top");
            root_ = std::move(value);
            return true;
        }
        Frame& top = frames_.back();
        if (top.isDict) {
            if (!top.hasKey) return malformed(at, "a value without a <key> in a dictionary");
            // The cast is valid because openContainer() made the object mutable; the holder merely
            // stores it as const. A key that occurs twice keeps its last value, since setting
            // replaces the earlier one.
            CFDictionarySetValue(
                static_cast<CFMutableDictionaryRef>(const_cast<void*>(top.container.get())),
                top.key.get(), value.get());
            // Clearing the key makes the next value need a <key> of its own, and lets
            // closeContainer() tell a finished pair from a key left without a value.
            top.key.reset();
            top.keyText.clear();
            top.hasKey = false;
        } else {
            CFArrayAppendValue(
                static_cast<CFMutableArrayRef>(const_cast<void*>(top.container.get())),
                value.get());
        }
        ++top.count;
        return true;
    }

    bool openContainer(const Tag& tag, size_t at) {
        const bool isDict = tag.name == "dict";
        CFTypeRef made = nullptr;
        if (isDict)
            made = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                             &kCFTypeDictionaryValueCallBacks);
        else
            made = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
        if (!made) return fail(at, "out of memory");
        CFPtr container(made);
        // <array/> and <dict/> have no end tag to come, so they are placed at once and get no
        // frame.
        if (tag.empty) return place(std::move(container), at);
        // Counts the containers open around this one: with 255 open it becomes the 256th and is
        // pushed, with 256 it is refused.
        if (frames_.size() >= px::kMaxPropertyListDepth)
            return fail(at, "arrays or dictionaries nested too deeply");
        frames_.push_back(Frame{std::move(container), isDict, false, CFPtr(), {}, 0});
        return true;
    }

    bool closeContainer(const Tag& tag, size_t at) {
        // An end tag must match the innermost open container, so <dict><array></dict> is refused
        // at </dict>.
        if (frames_.empty() || (tag.name == "dict") != frames_.back().isDict)
            return malformed(at, "</" + std::string(tag.name) + "> closes nothing open");
        if (frames_.back().hasKey)
            return fail(at, "the key " + frames_.back().keyText + " has no value");
        // The frame must be gone before place() runs: place() looks at the last frame, which has
        // to be the parent by then. For the outermost container none is left and it becomes the
        // root.
        CFPtr done = std::move(frames_.back().container);
        frames_.pop_back();
        return place(std::move(done), at);
    }

    bool readKey(const Tag& tag, size_t at) {
        if (frames_.empty() || !frames_.back().isDict)
            return malformed(at, "a <key> outside a dictionary");
        Frame& top = frames_.back();
        // Two keys in a row: the first would otherwise be lost without a word.
        if (top.hasKey) return fail(at, "the key " + top.keyText + " has no value");
        if (!readText(tag, content_)) return false;
        // The dictionaries of a list repeat their keys (a nib's controls
        // each have a "kind", "id", "bounds"...): each key text is made
        // into a string once per file, and shared.
        auto [known, added] = keys_.try_emplace(content_);
        if (added) {
            known->second.reset(CFStringCreateWithBytes(
                kCFAllocatorDefault, reinterpret_cast<const UInt8*>(content_.data()),
                static_cast<CFIndex>(content_.size()), kCFStringEncodingUTF8, false));
            if (!known->second) {
                // The empty holder must not stay in the map, where a later lookup would take it
                // for a finished string. The frame does not have this key yet, so valueKey_
                // carries it to describe().
                keys_.erase(known);
                valueKey_ = content_;
                return fail(at, "a key that is not UTF-8");
            }
        }
        // The frame gets a reference of its own, since resetting top.key in place() must not take
        // away the one the map holds.
        top.key.reset(CFRetain(known->second.get()));
        top.keyText = content_;
        top.hasKey = true;
        return true;
    }

    // The <plist> element is optional: a lone value such as <dict/> is read as well. inPlist and
    // plistClosed follow that element, frames_ the containers within it.
    CFPropertyListRef parse() {
        // Skips a UTF-8 byte order mark, three bytes that would otherwise count as text outside a
        // value.
        if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
        bool inPlist = false, plistClosed = false;
        for (;;) {
            // Declarations and processing instructions stand only outside the root.
            if (!skipMarkup(frames_.empty() && !inPlist)) return nullptr;
            if (pos_ >= text_.size()) break;
            const size_t at = pos_;
            if (text_[pos_] != '<') {
                malformed(at, "text outside a value");
                return nullptr;
            }
            // Comes after skipMarkup(), so white space, comments and processing instructions may
            // still follow </plist>.
            if (plistClosed) {
                malformed(at, "more after </plist>");
                return nullptr;
            }
            Tag tag;
            if (!readTag(tag)) return nullptr;
            const std::string_view name = tag.name;
            bool ok = true;
            if (name == "plist") {
                if (tag.closing) {
                    if (!inPlist || !frames_.empty()) {
                        malformed(at, "</plist> closes nothing open");
                        return nullptr;
                    }
                    inPlist = false;
                    // Set for <plist/> too, which is then refused at the end for having no value.
                    plistClosed = true;
                } else if (inPlist || root_ || !frames_.empty()) {
                    malformed(at, "<plist> inside a value");
                    return nullptr;
                } else if (tag.empty) {
                    plistClosed = true;
                } else {
                    inPlist = true;
                }
            } else if (name == "array" || name == "dict") {
                ok = tag.closing ? closeContainer(tag, at) : openContainer(tag, at);
            } else if (tag.closing) {
                ok = malformed(at, "</" + std::string(name) + "> closes nothing open");
            } else if (name == "key") {
                ok = readKey(tag, at);
            } else {
                CFTypeRef value = scalar(tag, at);
                // A null value has its fault recorded already; calling place() with it would
                // overwrite that fault or store a null.
                ok = value && place(CFPtr(value), at);
            }
            if (!ok) return nullptr;
        }
        // The innermost open element is reported first: an open container in an unclosed <plist>
        // is the nearer cause. The position is the end of the text, so the line given is the last
        // one.
        if (!frames_.empty()) {
            malformed(text_.size(), std::string("<") + (frames_.back().isDict ? "dict" : "array") +
                                        "> is not closed");
            return nullptr;
        }
        if (inPlist) {
            malformed(text_.size(), "<plist> is not closed");
            return nullptr;
        }
        if (!root_) {
            malformed(text_.size(), "no value in it");
            return nullptr;
        }
        // Passes the root's reference to the caller, who must release it; the destructor would
        // otherwise free the result.
        return root_.release();
    }

    std::string_view text_;
    // At most text_.size(). Functions that report a fault at an element's start save this first,
    // as it has moved on by then.
    size_t pos_ = 0;
    std::vector<Frame> frames_;
    CFPtr root_;
    std::string content_;                         // the text of the element being read
    std::string valueKey_;                        // a key that could not be made, for messages
    std::unordered_map<std::string, CFPtr> keys_; // the keys made so far, by text
    Fault fault_;
};

} // namespace

CFPropertyListRef px::readPropertyList(std::string_view text, std::string& why) {
    return Reader(text).read(why);
}
