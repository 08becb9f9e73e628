// The dialog server's connections: it listens, reads each request whole
// within a deadline and its bounds (one thread watches every connection
// still sending, so a client that sends slowly holds no thread), hands the
// complete ones to a few workers that answer and write back within a
// deadline of their own, and stops at once when told, whatever the
// connections are doing. One request a connection.
#ifndef PDEHOST_SERVE_HTTP_FRONT_H
#define PDEHOST_SERVE_HTTP_FRONT_H

#include "http_request.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pane_harness::serve {

struct FrontLimits {
    RequestLimits request;
    // From the connection's acceptance to the request's last byte.
    std::chrono::milliseconds requestDeadline{10000};
    // From the request's last byte to the answer's.
    std::chrono::milliseconds answerDeadline{10000};
    // Connections still sending; past it the one that has been sending
    // longest is refused to make room.
    size_t maxReading = 256;
    size_t workers = 8;
};

class HttpFront {
  public:
    // The answer to a complete request (as RequestReader frames it): the
    // bytes to send back.
    using Responder = std::function<std::string(const std::string& request)>;

    HttpFront(Responder responder, FrontLimits limits = {});
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Listens on host ("127.0.0.1", "::1", a name) and port (0: one the
    // system picks); the port listened on, or -1 with errno set.
    int listen(const std::string& host, int port);
    // Serves until stop(); returns once every connection is closed and
    // every worker has finished.
    void run();
    // Makes run() return soon: connections still sending are closed,
    // answers being written are cut off. Any thread may call it.
    void stop();

  private:
    struct Connection {
        int fd = -1;
        RequestReader reader;
        std::chrono::steady_clock::time_point deadline;
        std::chrono::steady_clock::time_point accepted;
        bool continued = false;
    };
    struct Job {
        int fd = -1;
        std::string request;
    };
    // A connection whose answer is sent: the client's remaining bytes are
    // read and dropped for a moment, so that closing does not reset the
    // connection before the client read the answer.
    struct Closing {
        int fd = -1;
        std::chrono::steady_clock::time_point deadline;
    };

    void acceptAll(std::vector<Connection>& reading);
    // Reads what the connection sent; false once it is done with (handed
    // on, refused or gone).
    bool readFrom(Connection& connection);
    void refuse(int fd, int status, const std::string& message);
    void work();
    void writeAll(int fd, const std::string& bytes, std::chrono::steady_clock::time_point deadline);
    void closeLater(int fd);
    void wake();

    Responder responder_;
    FrontLimits limits_;
    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::atomic<bool> stopping_{false};

    std::mutex mutex_;
    std::condition_variable jobsReady_;
    std::deque<Job> jobs_;
    std::vector<int> answered_; // sent by the workers, for the loop to close
    std::vector<std::thread> workers_;
};

} // namespace pane_harness::serve

#endif
