// Reading a request within its bounds: how it is framed again, and what is
// refused, the same whether its bytes come at once or one at a time.
#include "http_request.h"

#include <gtest/gtest.h>

namespace {

using pane_harness::serve::RequestLimits;
using pane_harness::serve::RequestReader;
using State = RequestReader::State;

// The state decides which of the last two fields counts: status is compared for Refused and body
// for Complete, while a case left in Reading has only its state checked.
struct Case {
    const char* what;
    std::string bytes;
    State state;
    int status;       // when refused
    std::string body; // when complete: the body handed on
};

// Each header passed in must bring its own CRLF, because only the blank line that closes the head
// is added here. With "" the head holds Host alone.
std::string get(const std::string& headers) {
    return "GET /t/api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}
// The body is put on as it stands. No length or chunk size is added, so each case writes its own
// framing, right or wrong.
std::string post(const std::string& headers, const std::string& body) {
    return "POST /t/api/dialogs HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n" + body;
}

// Low enough for short inputs to cross. Chunks of hex 10 and 11 are 16 + 17 = 33 bytes, one past
// maxBody; 300 letters pass maxHead; eight "A: 1" headers and Host make nine, one past maxHeaders,
// in far less than 256 bytes.
RequestLimits small() {
    RequestLimits limits;
    limits.maxHead = 256;
    limits.maxHeaders = 8;
    limits.maxBody = 32;
    return limits;
}

TEST(HttpRequest, FramesOrRefusesEachRequestTheSameWhateverPiecesItComesIn) {
    // In the case with an extension and a trailer, chunks of 3, 2 and 1 bytes carry {"a then ":
    // then 1, which join to the six bytes {"a":1. Both 413 cases stop before the excess data, so
    // the announced size alone must bring the refusal. A size that overflows is a 400 instead.
    const Case cases[] = {
        {"no body", get(""), State::Complete, 0, ""},
        {"a body of known length", post("Content-Length: 2\r\n", "{}"), State::Complete, 0, "{}"},
        {"bare line feeds", "GET / HTTP/1.0\nHost: 127.0.0.1\n\n", State::Complete, 0, ""},
        {"chunks, an extension and a trailer",
         post("Transfer-Encoding: chunked\r\n",
              "3;x=1\r\n{\"a\r\n2\r\n\":\r\n1\r\n1\r\n0\r\nT: 1\r\n\r\n"),
         State::Complete, 0, "{\"a\":1"},
        {"chunks up to the limit exactly",
         post("Transfer-Encoding: chunked\r\n", "20\r\n" + std::string(32, 'x') + "\r\n0\r\n\r\n"),
         State::Complete, 0, std::string(32, 'x')},
        {"cut short", post("Content-Length: 5\r\n", "{}"), State::Reading, 0, ""},
        {"chunks past the limit",
         post("Transfer-Encoding: chunked\r\n", "10\r\n" + std::string(16, 'x') + "\r\n11\r\n"),
         State::Refused, 413, ""},
        {"a length past the limit", post("Content-Length: 33\r\n", ""), State::Refused, 413, ""},
        {"a chunk size that overflows",
         post("Transfer-Encoding: chunked\r\n", "fffffffffffffffff\r\n"), State::Refused, 400, ""},
        {"a chunk size that is not a number", post("Transfer-Encoding: chunked\r\n", "zz\r\n"),
         State::Refused, 400, ""},
        {"a chunk not ended by a line break",
         post("Transfer-Encoding: chunked\r\n", "2\r\n{}}\r\n0\r\n\r\n"), State::Refused, 400, ""},
        {"a length and chunks both",
         post("Content-Length: 2\r\nTransfer-Encoding: chunked\r\n", ""), State::Refused, 400, ""},
        {"two lengths that differ", post("Content-Length: 2\r\nContent-Length: 3\r\n", "{}"),
         State::Refused, 400, ""},
        {"a length that is not a number", post("Content-Length: -1\r\n", ""), State::Refused, 400,
         ""},
        {"another transfer coding", post("Transfer-Encoding: gzip, chunked\r\n", ""),
         State::Refused, 501, ""},
        {"an expectation not known", get("Expect: 200-ok\r\n"), State::Refused, 417, ""},
        {"headers past the limit", get("X: " + std::string(300, 'x') + "\r\n"), State::Refused, 431,
         ""},
        {"too many headers",
         get(std::string("A: 1\r\n") + "A: 1\r\nA: 1\r\nA: 1\r\nA: 1\r\nA: 1\r\nA: 1\r\nA: 1\r\n"),
         State::Refused, 431, ""},
        {"trailers past the limit",
         post("Transfer-Encoding: chunked\r\n", "0\r\nT: " + std::string(300, 'x')), State::Refused,
         431, ""},
        {"a folded header", get("X: 1\r\n  2\r\n"), State::Refused, 400, ""},
        {"a header without a colon", get("X 1\r\n"), State::Refused, 400, ""},
        {"a space before the colon", get("X : 1\r\n"), State::Refused, 400, ""},
        {"another version", "GET / HTTP/2.0\r\n\r\n", State::Refused, 505, ""},
        {"not a request line", "GET /\r\n\r\n", State::Refused, 400, ""},
    };
    for (const Case& c : cases) {
        // One-byte pieces put a break inside every line ending, number and name, so a reader that
        // loses its place between calls fails here even if it passes on whole input.
        for (bool byteByByte : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (byteByByte ? ", a byte at a time" : ", at once"));
            RequestReader reader(small());
            // The byte loop does not look at the state, so a reader that refuses early is still
            // fed the rest and has to keep its refusal.
            if (byteByByte)
                for (char byte : c.bytes)
                    reader.feed(&byte, 1);
            else
                reader.feed(c.bytes.data(), c.bytes.size());
            ASSERT_EQ(reader.state(), c.state);
            if (c.state == State::Refused) {
                EXPECT_EQ(reader.refusalStatus(), c.status);
                EXPECT_FALSE(reader.refusalMessage().empty());
            }
            if (c.state != State::Complete) continue;
            const std::string& framed = reader.request();
            // The search is for CRLF even in the case sent with bare line feeds, so the head
            // handed on must have its line endings rewritten.
            const size_t end = framed.find("\r\n\r\n");
            ASSERT_NE(end, std::string::npos);
            EXPECT_EQ(framed.substr(end + 4), c.body);
            // Keeps the CRLF of the last header, so that the searches below that end in CRLF can
            // match whichever header comes last.
            const std::string head = framed.substr(0, end + 2);
            // The length is that of the joined body: 6 for the three chunks above, and 0 for a
            // request without a body, which gets the header too.
            EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n"),
                      std::string::npos);
            EXPECT_NE(head.find("\r\nConnection: close\r\n"), std::string::npos);
            EXPECT_EQ(head.find("Transfer-Encoding"), std::string::npos);
            EXPECT_NE(head.find("Host: 127.0.0.1\r\n"), std::string::npos);
        }
    }
}

// What a client says of the connection, or of more requests on it, is not
// handed on: the server answers one request and closes.
TEST(HttpRequest, HandsOnOneRequestAndNothingAfterIt) {
    RequestReader reader(small());
    const std::string two = get("Connection: keep-alive\r\n") + get("");
    reader.feed(two.data(), two.size());
    ASSERT_EQ(reader.state(), State::Complete);
    // Comparing the whole text shows at once that keep-alive gave way to close and that no byte of
    // the second request leaked in as a body.
    EXPECT_EQ(reader.request(),
              "GET /t/api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n"
              "Connection: close\r\n\r\n");
}

TEST(HttpRequest, AClientThatWaitsToSendItsBodyIsToldToGoOn) {
    RequestReader reader(small());
    const std::string headers = post("Expect: 100-continue\r\nContent-Length: 2\r\n", "");
    // The three bytes held back are the line feed of the last header and the closing CRLF, so the
    // head is still open and nothing is due yet.
    reader.feed(headers.data(), headers.size() - 3);
    EXPECT_FALSE(reader.awaitsContinue());
    reader.feed(headers.data() + headers.size() - 3, 3);
    EXPECT_TRUE(reader.awaitsContinue());
    // A body byte shows that the client is no longer waiting, so the wish for an answer ends here,
    // before the body is complete.
    reader.feed("{", 1);
    EXPECT_FALSE(reader.awaitsContinue());
    reader.feed("}", 1);
    EXPECT_EQ(reader.state(), State::Complete);
    EXPECT_EQ(reader.request().find("Expect"), std::string::npos);
}

TEST(HttpRequest, ARequestsOwnBodyLimitHoldsForItAloneWhateverItsFraming) {
    RequestLimits limits = small();
    limits.bodyLimit = [](const std::string& method, const std::string& target) {
        // The 48-byte body lies between the two limits, so the outcome shows which one was
        // applied; maxBody alone would refuse it everywhere.
        return method == "POST" && target == "/t/big" ? 64 : 32;
    };
    const std::string body(48, 'x');
    const auto to = [&](const std::string& target, bool chunked) {
        // Hex 30 is 48, so both framings carry the same body.
        return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
               (chunked ? "Transfer-Encoding: chunked\r\n\r\n30\r\n" + body + "\r\n0\r\n\r\n"
                        : "Content-Length: 48\r\n\r\n" + body);
    };
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with its length");
        const std::pair<std::string, State> cases[] = {{"/t/big", State::Complete},
                                                       {"/t/big/more", State::Refused},
                                                       {"/t/other", State::Refused}};
        for (const auto& [target, state] : cases) {
            RequestReader reader(limits);
            const std::string bytes = to(target, chunked);
            EXPECT_EQ(reader.feed(bytes.data(), bytes.size()), state) << target;
            if (state == State::Refused) {
                EXPECT_EQ(reader.refusalStatus(), 413) << target;
            }
        }
    }
}

} // namespace
