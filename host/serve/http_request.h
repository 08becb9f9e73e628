// One HTTP request read from a client as its bytes come, within bounds:
// the request line and headers, then a body sent with Content-Length or
// in chunks, never more than the limits however it is framed. What it
// hands on is the request framed again with a Content-Length and
// "Connection: close", so that whatever answers it reads one request of
// known size and nothing after it.
#ifndef PDEHOST_SERVE_HTTP_REQUEST_H
#define PDEHOST_SERVE_HTTP_REQUEST_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace pane_harness::serve {

struct RequestLimits {
    size_t maxHead = 16 * 1024; // the request line, the headers and any trailers
    size_t maxHeaders = 100;    // header lines
    size_t maxBody = 64 * 1024; // the body, after its chunks are joined
    // The body's limit for a request by its method and target, when it is
    // not maxBody (a document sent to be printed); unset: maxBody for all.
    std::function<size_t(const std::string& method, const std::string& target)> bodyLimit;
};

class RequestReader {
  public:
    enum class State { Reading, Complete, Refused };

    explicit RequestReader(RequestLimits limits = {});

    // Takes the next bytes the client sent; the state after them. Bytes
    // after a complete request, or once refused, are ignored.
    State feed(const char* data, size_t size);
    State state() const { return state_; }

    // Whether the client waits for "100 Continue" before its body: true
    // from the end of the headers until the body's first byte.
    bool awaitsContinue() const;
    // Complete: the request as framed again.
    const std::string& request() const { return framed_; }
    // Refused: the status to answer with and what it says.
    int refusalStatus() const { return refusalStatus_; }
    const std::string& refusalMessage() const { return refusalMessage_; }

  private:
    enum class Part { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailers };

    size_t readHead(const char* data, size_t size);
    size_t readBody(const char* data, size_t size);
    bool takeHead();
    bool takeChunkSize();
    void complete();
    void refuse(int status, std::string message);

    RequestLimits limits_;
    State state_ = State::Reading;
    Part part_ = Part::Head;
    std::string line_;               // the line being read
    size_t headBytes_ = 0;           // of the head and trailers so far
    std::vector<std::string> lines_; // the request line and the headers
    std::string body_;
    size_t contentLength_ = 0;
    size_t maxBody_ = 0; // for this request, once its request line is read
    size_t chunkLeft_ = 0;
    bool expectsContinue_ = false;
    std::string framed_;
    int refusalStatus_ = 0;
    std::string refusalMessage_;
};

// The whole answer to a refused request: the status, a JSON body of the
// form every error of the server has, and "Connection: close".
std::string refusalResponse(int status, const std::string& message);

} // namespace pane_harness::serve

#endif
