// The checks in front of the dialog's web server: who may address it, from
// where, and with which token; and the address it listens on.
#include "random_token.h"
#include "request_guard.h"
#include <dialog_server/serve.h>

#include <gtest/gtest.h>

#include <set>

namespace {

using pane_harness::serve::hostName;
using pane_harness::serve::parseListenAddress;
using pane_harness::serve::RequestFacts;
using pane_harness::serve::RequestGuard;

// It has the shape of a real token, 32 lowercase hex digits, but is fixed so that the cases can
// cut it to 31 digits or stretch it to 33.
const std::string kToken = "0123456789abcdef0123456789abcdef";

TEST(RequestGuard, HostHeadersAreReadAsAHostAndAPort) {
    const std::pair<const char*, const char*> cases[] = {
        {"127.0.0.1:8080", "127.0.0.1"},
        {"LocalHost", "localhost"},
        {"[::1]:80", "[::1]"},
        {"[::1]", "[::1]"},
        {"press.lan:1", "press.lan"},
        // Not a host and a port: refused, whatever follows.
        {"", ""},
        {":8080", ""},
        {"localhost:", ""},
        {"localhost:80x", ""},
        {"[::1", ""},
        {"[::1]x", ""},
        {"a b", ""},
        {"user@localhost", ""},
        {"localhost:1234567", ""},
    };
    // An empty name stands for a refused header. An accepted one loses its port and is put in
    // lower case, while an IPv6 address keeps its brackets.
    for (const auto& [header, name] : cases)
        EXPECT_EQ(hostName(header), name) << header;
}

TEST(RequestGuard, OnlyTheServersOwnNamesWithTheTokenGetThrough) {
    const RequestGuard guard(kToken, "press.lan");
    struct Case {
        const char* what;
        RequestFacts request;
        bool passes;
    };
    const std::string path = "/" + kToken + "/api/status";
    // The facts are filled in by position: host, origin, fetch site, path, with nullopt for a
    // header that was not sent. Each refused row departs from a passing request in one fact, so a
    // failure points at the check for that fact. An absent origin or site passes, an absent host
    // does not.
    const Case cases[] = {
        {"loopback address", {"127.0.0.1:9000", std::nullopt, std::nullopt, path}, true},
        {"localhost on another port (ssh -L)",
         {"localhost:7", std::nullopt, std::nullopt, path},
         true},
        {"IPv6 loopback", {"[::1]:9000", std::nullopt, std::nullopt, path}, true},
        {"the name it listens on", {"PRESS.lan:9000", std::nullopt, std::nullopt, path}, true},
        {"same origin", {"localhost:7", "http://localhost:7", std::nullopt, path}, true},
        {"same site", {"localhost:7", std::nullopt, "same-origin", path}, true},
        {"the page itself", {"localhost:7", std::nullopt, std::nullopt, "/" + kToken}, true},
        {"a name pointed here", {"rebound.example", std::nullopt, std::nullopt, path}, false},
        {"no host", {std::nullopt, std::nullopt, std::nullopt, path}, false},
        {"another origin", {"localhost:7", "http://localhost:8", std::nullopt, path}, false},
        {"an https origin", {"localhost:7", "https://localhost:7", std::nullopt, path}, false},
        {"a null origin", {"localhost:7", "null", std::nullopt, path}, false},
        {"a cross-site fetch", {"localhost:7", std::nullopt, "cross-site", path}, false},
        {"no token", {"localhost:7", std::nullopt, std::nullopt, "/api/status"}, false},
        {"a token one short",
         {"localhost:7", std::nullopt, std::nullopt, "/" + kToken.substr(1) + "/api"},
         false},
        {"a token with more",
         {"localhost:7", std::nullopt, std::nullopt, "/" + kToken + "0/api"},
         false},
        {"the root", {"localhost:7", std::nullopt, std::nullopt, "/"}, false},
    };
    for (const Case& c : cases) {
        // An empty optional lets the request through, so passes is compared with the absence of a
        // refusal.
        auto refusal = guard.check(c.request);
        EXPECT_EQ(!refusal.has_value(), c.passes) << c.what;
        if (refusal) {
            EXPECT_EQ(refusal->status, 403) << c.what;
            EXPECT_FALSE(refusal->message.empty()) << c.what;
            // A refusal never tells the token.
            EXPECT_EQ(refusal->message.find(kToken), std::string::npos) << c.what;
        }
    }
}

// A token is 32 hex digits, each of its own: a byte's two digits are not
// one digit twice, which would halve what a guess must find.
TEST(RandomToken, EachDigitIsDrawnOnItsOwn) {
    std::set<std::string> seen;
    bool digitsDiffer = false;
    // Eight tokens of 16 bytes give 128 digit pairs. Equal digits in one byte are ordinary chance
    // (1 in 16), so a single differing pair anywhere is enough, and a sound generator practically
    // never fails.
    for (int i = 0; i < 8; ++i) {
        const std::string token = pane_harness::serve::randomToken();
        // A wrong length ends the test here, before the digits are paired: with an odd length the
        // last digit would be paired with the string's terminating null and count as a difference.
        ASSERT_EQ(token.size(), 32u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
        for (size_t b = 0; b < token.size(); b += 2)
            digitsDiffer = digitsDiffer || token[b] != token[b + 1];
        seen.insert(token);
    }
    EXPECT_TRUE(digitsDiffer) << "every byte is one hex digit twice";
    EXPECT_EQ(seen.size(), 8u);
}

TEST(ListenAddress, TakesHostAndPortOrAPortAlone) {
    struct Case {
        const char* text;
        const char* host; // nullptr: refused
        int port;
    };
    const Case cases[] = {
        {"8080", "127.0.0.1", 8080},
        {"0.0.0.0:80", "0.0.0.0", 80},
        {"localhost:0", "localhost", 0},
        {"[::1]:8765", "::1", 8765},
        {"::1:80", nullptr, 0},
        {":80", nullptr, 0},
        {"localhost:", nullptr, 0},
        {"localhost:65536", nullptr, 0},
        {"localhost:http", nullptr, 0},
        {"[::1]", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const Case& c : cases) {
        // These texts must throw; the continue keeps the null host out of the comparison below.
        // Port 65536 is one past the largest, and ::1:80 lacks the brackets that would part the
        // address from its port.
        if (c.host == nullptr) {
            EXPECT_THROW(parseListenAddress(c.text), std::invalid_argument) << c.text;
            continue;
        }
        auto address = parseListenAddress(c.text);
        // Here the brackets are gone, [::1]:8765 giving ::1, unlike the name hostName returns.
        // Port 0 is accepted as it stands.
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
    }
}

} // namespace
