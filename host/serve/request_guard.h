// Who may talk to the dialog's web server: a request must come to one of
// the server's own names (a page of another site that a DNS name of its
// own points at this machine is refused), from the dialog's own page when
// it says where it comes from, and with the token of the address pdehost
// printed.
#ifndef PDEHOST_SERVE_REQUEST_GUARD_H
#define PDEHOST_SERVE_REQUEST_GUARD_H

#include <optional>
#include <string>

namespace pane_harness::serve {

struct Refusal {
    int status = 403;
    std::string message;
};

// The headers and path of a request, as the guard needs them.
struct RequestFacts {
    std::optional<std::string> host;      // the Host header
    std::optional<std::string> origin;    // the Origin header
    std::optional<std::string> fetchSite; // the Sec-Fetch-Site header
    std::string path;                     // the path, without the query
};

class RequestGuard {
  public:
    // listenHost is the address or name the server listens on; requests
    // may name it, "localhost" or any address literal.
    RequestGuard(std::string token, std::string listenHost);

    // Nothing when the request may go on, else why not.
    std::optional<Refusal> check(const RequestFacts& request) const;
    // "/<token>": what every path begins with.
    const std::string& prefix() const { return prefix_; }

  private:
    bool knownHost(const std::string& hostHeader) const;

    std::string prefix_;
    std::string listenHost_;
};

// The host part of a Host header ("[::1]:8080" -> "[::1]", "LocalHost" ->
// "localhost"), lower-case; "" when the header is not a host and an
// optional port.
std::string hostName(const std::string& hostHeader);

} // namespace pane_harness::serve

#endif
