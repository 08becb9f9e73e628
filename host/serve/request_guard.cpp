// The checks every request to the dialog's web server passes first.
#include "request_guard.h"

#include <pane_harness/ascii_words.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace pane_harness::serve {
namespace {

bool allDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

// An address that names a machine by number: no DNS name is involved, so
// no one else's name can have been pointed here.
bool isAddressLiteral(const std::string& name) {
    unsigned char address[16];
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        return inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), address) == 1;
    return inet_pton(AF_INET, name.c_str(), address) == 1;
}

// Compares every character, so that the time taken says nothing of how
// much of a guessed token was right (its length is no secret).
bool sameText(const std::string& given, const std::string& expected) {
    if (given.size() != expected.size()) return false;
    unsigned char differ = 0;
    for (size_t i = 0; i < given.size(); ++i)
        differ |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return differ == 0;
}

} // namespace

std::string hostName(const std::string& hostHeader) {
    std::string name = hostHeader;
    std::string port;
    if (!name.empty() && name.front() == '[') {
        size_t close = name.find(']');
        if (close == std::string::npos) return {};
        port = name.substr(close + 1);
        name = name.substr(0, close + 1);
        if (!port.empty() && port.front() != ':') return {};
    } else if (size_t colon = name.find(':'); colon != std::string::npos) {
        port = name.substr(colon);
        name = name.substr(0, colon);
    }
    if (!port.empty() && (port.size() == 1 || port.size() > 6 || !allDigits(port.substr(1))))
        return {};
    if (name.empty() || name.find_first_of(" \t/@\\") != std::string::npos) return {};
    return lowered(name);
}

RequestGuard::RequestGuard(std::string token, std::string listenHost)
    : prefix_("/" + std::move(token)), listenHost_(lowered(std::move(listenHost))) {
    if (listenHost_.find(':') != std::string::npos && listenHost_.front() != '[')
        listenHost_ = "[" + listenHost_ + "]";
}

bool RequestGuard::knownHost(const std::string& hostHeader) const {
    const std::string name = hostName(hostHeader);
    if (name.empty()) return false;
    return name == "localhost" || isAddressLiteral(name) || name == listenHost_;
}

std::optional<Refusal> RequestGuard::check(const RequestFacts& request) const {
    if (!request.host || !knownHost(*request.host))
        return Refusal{403, "refused: the request is addressed to " +
                                (request.host ? "\"" + *request.host + "\"" : "no host") +
                                ", not to this dialog's server"};
    // A page of another site may send requests here, but its browser says
    // so: the dialog's own page is the only origin taken.
    if (request.origin && lowered(*request.origin) != "http://" + lowered(*request.host))
        return Refusal{403, "refused: a request from another site (" + *request.origin + ")"};
    if (request.fetchSite && *request.fetchSite == "cross-site")
        return Refusal{403, "refused: a request from another site"};
    const std::string& path = request.path;
    const std::string given = path.substr(0, std::min(path.size(), path.find('/', 1)));
    if (!sameText(given, prefix_))
        return Refusal{403, "refused: this address needs the token of the one pdehost printed"};
    return std::nullopt;
}

} // namespace pane_harness::serve
