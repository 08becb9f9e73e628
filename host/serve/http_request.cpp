// Reading one request within its bounds, and the answer to one refused.
#include "http_request.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

namespace pane_harness::serve {
namespace {

// The headers that say how the request is framed or how the connection
// goes on: the request handed on is framed anew, and is the last one.
bool framingHeader(const std::string& lowerName) {
    static const char* const names[] = {
        "content-length", "transfer-encoding", "connection",      "keep-alive", "expect", "te",
        "trailer",        "upgrade",           "proxy-connection"};
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char* name) { return lowerName == name; });
}

bool tokenCharacter(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Changes ASCII letters alone, whatever the locale, which is enough for header names and the
// values compared here.
std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Strips spaces and tabs, and gives an empty string for a blank one. For two blanks, "chunked" and
// one blank, first is 2 and the last is 8, so 7 characters are kept.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

const char* reasonPhrase(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 417:
        return "Expectation Failed";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    // Also the phrase for the 500 sent when a responder throws; clients go by the number.
    default:
        return "Error";
    }
}

// A chunk's size line holds at most this much, extensions included.
constexpr size_t kMaxChunkLine = 1024;

} // namespace

RequestReader::RequestReader(RequestLimits limits) : limits_(limits) {}

// Turns false once body bytes, a chunk still to be read or part of a line has come: a client that
// has begun its body is not waiting for leave to send it.
bool RequestReader::awaitsContinue() const {
    return state_ == State::Reading && expectsContinue_ && part_ != Part::Head && body_.empty() &&
           chunkLeft_ == 0 && line_.empty();
}

// Input may be cut anywhere, even inside a line. Each pass uses at least one byte, so the loop
// ends. Once the request is complete or refused, the rest is left unread and later calls change
// nothing.
RequestReader::State RequestReader::feed(const char* data, size_t size) {
    while (size > 0 && state_ == State::Reading) {
        size_t used = 0;
        if (part_ == Part::Body || part_ == Part::ChunkData)
            used = readBody(data, size);
        else
            used = readHead(data, size);
        data += used;
        size -= used;
    }
    return state_;
}

// The lines of the head, of a chunk's size and end, and of the trailers.
size_t RequestReader::readHead(const char* data, size_t size) {
    const char* end = static_cast<const char*>(std::memchr(data, '\n', size));
    // Counts the newline when there is one, so feed() steps past it; without one, all the input is
    // part of an unfinished line.
    const size_t taken = end != nullptr ? static_cast<size_t>(end - data) + 1 : size;
    // The head and the trailers draw on one allowance, headBytes_, while each line around a chunk
    // has its own limit of 1024 bytes.
    const bool inHead = part_ == Part::Head || part_ == Part::Trailers;
    // Tested before anything is stored, so a line that never ends cannot grow past the limit. With
    // 1000 bytes of a chunk line held, 24 more are taken and 25 are refused.
    if (inHead ? headBytes_ + taken > limits_.maxHead : line_.size() + taken > kMaxChunkLine) {
        if (part_ == Part::Head)
            refuse(431, "the request's headers are too large");
        else if (part_ == Part::Trailers)
            refuse(431, "the request's trailers are too large");
        else
            refuse(400, "the request's chunked body cannot be read");
        return size;
    }
    // The newline is left out. Without one the piece waits in line_ for the next call.
    line_.append(data, end != nullptr ? taken - 1 : taken);
    if (inHead) headBytes_ += taken;
    if (end == nullptr) return taken;
    // Looked for in the joined line, so a CR and LF that arrive in separate reads still work. A
    // bare LF ends a line too.
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    std::string line = std::move(line_);
    line_.clear();
    switch (part_) {
    case Part::Head:
        if (line.empty()) {
            // Blank lines before the request line are tolerated, as a
            // client may send one after the body of an earlier request.
            if (!lines_.empty()) takeHead();
        } else if (line.front() == ' ' || line.front() == '\t') {
            refuse(400, "the request's headers cannot be read (a folded line)");
        } else if (lines_.size() > limits_.maxHeaders) {
            // lines_ also holds the request line, so the test lets through exactly maxHeaders
            // headers: with a limit of 100, the 101st is refused.
            refuse(431, "the request has too many headers");
        } else {
            lines_.push_back(std::move(line));
        }
        break;
    case Part::ChunkSize:
        // takeChunkSize reads the member, so the line is put back for the call and cleared after
        // it; left there, it would run into the next line.
        line_ = std::move(line);
        takeChunkSize();
        line_.clear();
        break;
    case Part::ChunkEnd:
        // A chunk's data must be followed by an empty line. Anything else means that the size
        // given and the data disagree.
        if (!line.empty())
            refuse(400, "the request's chunked body cannot be read");
        else
            part_ = Part::ChunkSize;
        break;
    case Part::Trailers:
        // Trailers are read and dropped: nothing the server does takes them.
        if (line.empty()) complete();
        break;
    default:
        break;
    }
    return taken;
}

size_t RequestReader::readBody(const char* data, size_t size) {
    if (part_ == Part::Body) {
        // The subtraction cannot wrap: this part is entered with a length above zero and left as
        // soon as the body reaches it. With a length of 10 and 7 bytes held, 5 new bytes give 3.
        const size_t taken = std::min(size, contentLength_ - body_.size());
        body_.append(data, taken);
        if (body_.size() == contentLength_) complete();
        return taken;
    }
    const size_t taken = std::min(size, chunkLeft_);
    body_.append(data, taken);
    chunkLeft_ -= taken;
    // The line end after the data is still to come, and readHead checks it before the next size is
    // read.
    if (chunkLeft_ == 0) part_ = Part::ChunkEnd;
    return taken;
}

// Turns the collected lines into a decision on how the body is read. The caller ignores the
// result, because a refusal is already recorded in state_.
bool RequestReader::takeHead() {
    // This refers into lines_, which refuse() clears and the assignment near the end replaces, so
    // it must not be used after either.
    const std::string& requestLine = lines_.front();
    const size_t methodEnd = requestLine.find(' ');
    const size_t targetEnd =
        methodEnd == std::string::npos ? std::string::npos : requestLine.find(' ', methodEnd + 1);
    // Exactly two single spaces are accepted. In "GET / HTTP/1.1" they are at 3 and 5, so the
    // target is one character long and the version starts at 6.
    if (methodEnd == 0 || targetEnd == std::string::npos || targetEnd == methodEnd + 1 ||
        requestLine.find(' ', targetEnd + 1) != std::string::npos ||
        !std::all_of(requestLine.begin(), requestLine.begin() + methodEnd,
                     [](unsigned char c) { return tokenCharacter(c); })) {
        refuse(400, "the request line cannot be read");
        return false;
    }
    const std::string version = requestLine.substr(targetEnd + 1);
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        // "HTTP/2.0" gets 505, while a last word that names no HTTP version at all gets 400.
        refuse(version.rfind("HTTP/", 0) == 0 ? 505 : 400,
               version.rfind("HTTP/", 0) == 0 ? "only HTTP/1.0 and HTTP/1.1 are spoken"
                                              : "the request line cannot be read");
        return false;
    }
    // Settled before any of the body is read, so the limit can depend on the method and target.
    // takeChunkSize uses it later too.
    maxBody_ = limits_.bodyLimit
                   ? limits_.bodyLimit(requestLine.substr(0, methodEnd),
                                       requestLine.substr(methodEnd + 1, targetEnd - methodEnd - 1))
                   : limits_.maxBody;
    bool chunked = false;
    bool hasLength = false;
    std::vector<std::string> kept{requestLine};
    for (size_t i = 1; i < lines_.size(); ++i) {
        const std::string& line = lines_[i];
        const size_t colon = line.find(':');
        // A name with a space before its colon, as in "Host : x", is refused here instead of being
        // trimmed into a valid one.
        if (colon == 0 || colon == std::string::npos ||
            !std::all_of(line.begin(), line.begin() + colon,
                         [](unsigned char c) { return tokenCharacter(c); })) {
            refuse(400, "the request's headers cannot be read");
            return false;
        }
        const std::string name = lowered(line.substr(0, colon));
        const std::string value = trimmed(line.substr(colon + 1));
        if (name == "content-length") {
            // Digits alone, and the same each time it is given: a length
            // read two ways is how one request hides another.
            if (value.empty() || value.size() > 18 ||
                value.find_first_not_of("0123456789") != std::string::npos ||
                (hasLength && std::stoull(value) != contentLength_)) {
                refuse(400, "the request's Content-Length cannot be read");
                return false;
            }
            // At most 18 digits got this far, which fits 64 bits, so stoull cannot overflow.
            // Repeats are compared as numbers: "5" and "005" agree.
            contentLength_ = std::stoull(value);
            hasLength = true;
        } else if (name == "transfer-encoding") {
            // Just the one coding, given once, is taken; "gzip, chunked" is refused as the reader
            // could not undo the compression.
            if (chunked || lowered(value) != "chunked") {
                refuse(501, "a request body is taken as it is or chunked, not \"" + value + "\"");
                return false;
            }
            chunked = true;
        } else if (name == "expect") {
            if (lowered(value) != "100-continue") {
                refuse(417, "the request expects \"" + value + "\"");
                return false;
            }
            expectsContinue_ = true;
        }
        // The line is kept as it was sent, in its original case and order. The framing headers are
        // left out because complete() writes its own.
        if (!framingHeader(name)) kept.push_back(line);
    }
    // With both given, two readers could disagree on where the body ends.
    if (chunked && hasLength) {
        refuse(400, "the request gives both a Content-Length and a chunked body");
        return false;
    }
    // Refused on the announced length, before a byte of the body is stored. A chunked body
    // announces no total and is measured chunk by chunk.
    if (hasLength && contentLength_ > maxBody_) {
        refuse(413, "the request is too large");
        return false;
    }
    lines_ = std::move(kept);
    if (chunked)
        part_ = Part::ChunkSize;
    else if (contentLength_ > 0)
        part_ = Part::Body;
    else
        complete();
    return true;
}

bool RequestReader::takeChunkSize() {
    // Extensions after a semicolon are cut off and ignored: "1A;x=1" leaves "1A", a chunk of 26
    // bytes.
    const std::string size = trimmed(line_.substr(0, line_.find(';')));
    if (size.empty() || size.size() > 8 ||
        size.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        refuse(400, "the request's chunked body cannot be read");
        return false;
    }
    // Eight hex digits at most, so the value is no more than FFFFFFFF and stoul does not overflow.
    const size_t chunk = std::stoul(size, nullptr, 16);
    // Compared with the room left, as adding the sizes could overflow. The body never exceeds
    // maxBody_, since earlier chunks passed this same test. With a limit of 100 and 90 bytes held,
    // "A" fits and "B" is refused.
    if (chunk > maxBody_ - body_.size()) {
        refuse(413, "the request is too large");
        return false;
    }
    chunkLeft_ = chunk;
    // A chunk of size zero ends the body, and the trailers run up to an empty line.
    part_ = chunk == 0 ? Part::Trailers : Part::ChunkData;
    return true;
}

// Whatever way the body came, the request handed on has a plain body and one Content-Length:
// chunks of 4 and 3 bytes become a length of 7, and a request without a body gets 0.
void RequestReader::complete() {
    framed_.clear();
    for (const std::string& line : lines_)
        framed_ += line + "\r\n";
    // The size must be taken before body_ is cleared below.
    framed_ += "Content-Length: " + std::to_string(body_.size()) + "\r\n";
    framed_ += "Connection: close\r\n\r\n";
    framed_ += body_;
    body_.clear();
    body_.shrink_to_fit();
    lines_.clear();
    state_ = State::Complete;
}

// Setting the state ends the loop in feed(). What was read is dropped, so callers return at once
// and use nothing that refers into lines_.
void RequestReader::refuse(int status, std::string message) {
    state_ = State::Refused;
    refusalStatus_ = status;
    refusalMessage_ = std::move(message);
    body_.clear();
    lines_.clear();
    line_.clear();
}

std::string refusalResponse(int status, const std::string& message) {
    // The message may quote a header's bytes, which need not be valid UTF-8. The replace handler
    // puts a substitute character in their place, where the default one would throw.
    const std::string body = nlohmann::json{{"error", message}, {"status", status}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
           "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) +
           "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: "
           "close\r\n\r\n" +
           body;
}

} // namespace pane_harness::serve
