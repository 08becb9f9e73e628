// Recognising the *PPD-Adobe header of a main PPD file.
#include "ppd_header.h"

namespace ppdlib {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The first line with anything but blanks on it, and its number; the number
// of the last line when there is none.
std::string_view firstFilledLine(std::string_view text, int& lineNo) {
    lineNo = 1;
    size_t pos = 0;
    while (true) {
        size_t end = text.find_first_of("\r\n", pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
        if (!trimBlanks(line).empty()) return line;
        if (end == std::string_view::npos) return {};
        pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        if (pos >= text.size()) return {};
        ++lineNo;
    }
}

} // namespace

bool checkPpdHeader(std::string_view text, const std::string& fileName,
                    std::vector<Diagnostic>& problems) {
    if (text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark)
        text.remove_prefix(kUtf8ByteOrderMark.size());
    int lineNo = 1;
    std::string_view line = firstFilledLine(text, lineNo);
    auto fail = [&](std::string msg) {
        problems.push_back({Diagnostic::Severity::Error, fileName, lineNo, std::move(msg)});
        return false;
    };

    constexpr std::string_view keyword = "*PPD-Adobe";
    if (line.substr(0, keyword.size()) != keyword)
        return fail("not a PPD file (no *PPD-Adobe header)");
    std::string_view rest = trimBlanks(line.substr(keyword.size()));
    if (rest.empty() || rest[0] != ':') return fail("not a PPD file (no *PPD-Adobe header)");

    std::string_view version = trimBlanks(rest.substr(1));
    if (!version.empty() && version[0] == '"') {
        version.remove_prefix(1);
        version = version.substr(0, version.find('"'));
    }
    // Later 4.x versions only add keywords; 3.0 and older differ in ways we
    // do not read.
    if (version.empty() || version[0] != '4')
        return fail("PPD version \"" + std::string(version) + "\" is not read (4.x expected)");
    return true;
}

} // namespace ppdlib
