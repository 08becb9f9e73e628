// The dialog server's accept loop, request reading and answer writing.
#include "http_front.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pane_harness::serve {
namespace {

using Clock = std::chrono::steady_clock;

// However long the deadlines, a stop is seen within this.
constexpr auto kStopSeen = std::chrono::milliseconds(100);
// How long, and how much, a client's bytes are drained after its answer.
constexpr auto kClosingTime = std::chrono::milliseconds(500);
// The backlog handed to listen(): how many connections the kernel may hold until acceptAll takes
// them.
constexpr size_t kAcceptQueue = 256;

// A poll timeout that is never negative, since poll takes a negative one as "wait without end". A
// deadline 10 s away gives 100, one 30 ms away gives 30, and one already past gives 0, so poll
// returns at once.
int millisecondsUntil(Clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now());
    return static_cast<int>(std::clamp<long>(left.count(), 0, kStopSeen.count()));
}

} // namespace

// Both ends of the pipe are non-blocking: run() can drain it until a read fails, and wake() cannot
// hang on a full one. If the pipe cannot be made, the ends stay -1 and listen() reports the
// failure.
HttpFront::HttpFront(Responder responder, FrontLimits limits)
    : responder_(std::move(responder)), limits_(limits) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = pipe[0];
        wakeWrite_ = pipe[1];
    }
}

// Covers a front whose run() was never called as well as one that has served: run() leaves no
// workers and sets listener_ to -1, so after it just the pipe is closed here. run() must have
// returned before the object goes.
HttpFront::~HttpFront() {
    stop();
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
    for (int fd : {listener_, wakeRead_, wakeWrite_})
        if (fd >= 0) ::close(fd);
}

int HttpFront::listen(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    // The pipe is tested first, as a loop that cannot be woken is not started. On either failure
    // found holds no list, so there is nothing to free.
    if (wakeRead_ < 0 ||
        ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        errno = EADDRNOTAVAIL;
        return -1;
    }
    int error = EADDRNOTAVAIL;
    // A name can stand for several addresses, IPv4 and IPv6. The first that can be bound is taken
    // and the rest are left.
    for (addrinfo* at = found; at != nullptr && listener_ < 0; at = at->ai_next) {
        const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                at->ai_protocol);
        if (fd < 0) continue;
        // Lets a restarted server bind its port again while connections of the earlier one are
        // still in TIME_WAIT.
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, at->ai_addr, at->ai_addrlen) == 0 &&
            ::listen(fd, static_cast<int>(kAcceptQueue)) == 0) {
            listener_ = fd;
        } else {
            // Kept before close() and freeaddrinfo(), which may change errno. When no address
            // works, the caller gets the last error kept here.
            error = errno;
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    if (listener_ < 0) {
        errno = error;
        return -1;
    }
    // With port 0 the system picks the port at bind, so the number is read back from the socket
    // instead of being taken from the argument.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &length);
    return bound.ss_family == AF_INET6
               ? ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port)
               : ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
}

// The flag is set before anyone is woken, so that whoever wakes finds it set. Nothing sets it
// back: a stopped front does not serve again.
void HttpFront::stop() {
    stopping_ = true;
    jobsReady_.notify_all();
    wake();
}

void HttpFront::wake() {
    // A write that fails because the pipe is full loses nothing: the bytes already there make poll
    // return.
    if (wakeWrite_ >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t ignored = ::write(wakeWrite_, &byte, 1);
    }
}

void HttpFront::run() {
    for (size_t i = 0; i < limits_.workers; ++i)
        workers_.emplace_back([this] { work(); });
    // These lists belong to the loop's thread alone and need no lock. What it shares with the
    // workers, jobs_ and answered_, is guarded by mutex_.
    std::vector<Connection> reading;
    std::vector<Closing> closing;
    std::vector<pollfd> watched;
    while (!stopping_) {
        watched.clear();
        // The pipe is at position 0 and the listener at 1, so the connections start at 2: first
        // those being read, then those being closed, in list order.
        watched.push_back({wakeRead_, POLLIN, 0});
        watched.push_back({listener_, POLLIN, 0});
        Clock::time_point next = Clock::now() + kStopSeen;
        for (const Connection& c : reading) {
            watched.push_back({c.fd, POLLIN, 0});
            next = std::min(next, c.deadline);
        }
        for (const Closing& c : closing) {
            watched.push_back({c.fd, POLLIN, 0});
            next = std::min(next, c.deadline);
        }
        ::poll(watched.data(), watched.size(), millisecondsUntil(next));
        if (stopping_) break;
        // The pipe must be emptied, or poll would return at once in each later round.
        if (watched[0].revents != 0) {
            char drained[64];
            while (::read(wakeRead_, drained, sizeof drained) > 0) {
            }
        }
        const Clock::time_point now = Clock::now();
        // Poll's answers are by position: go through them before the
        // lists change.
        size_t at = 2;
        std::vector<Connection> stillReading;
        for (Connection& c : reading) {
            const short events = watched[at++].revents;
            // Hang-ups and errors count as events too, and recv then tells which it was. After
            // false the descriptor belongs to someone else or is closed, so c is dropped
            // untouched. Reading comes before the deadline test, so a request whose last bytes are
            // found in this round is still served.
            if (events != 0 && !readFrom(c)) continue;
            if (now >= c.deadline && c.reader.state() == RequestReader::State::Reading) {
                refuse(c.fd, 408, "the request was not sent in time");
                continue;
            }
            stillReading.push_back(std::move(c));
        }
        reading = std::move(stillReading);
        std::vector<Closing> stillClosing;
        for (Closing& c : closing) {
            const short events = watched[at++].revents;
            bool done = now >= c.deadline;
            if (events != 0) {
                char drained[4096];
                const ssize_t got = ::recv(c.fd, drained, sizeof drained, 0);
                // End of stream or a real error means the client has finished. Otherwise one
                // buffer a round is dropped until the deadline.
                done = done || got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR);
            }
            if (done)
                ::close(c.fd);
            else
                stillClosing.push_back(c);
        }
        closing = std::move(stillClosing);
        {
            // Taken in after both lists were walked, so the positions in watched still matched.
            // Connections refused earlier in this round are picked up here as well.
            std::lock_guard lock(mutex_);
            for (int fd : answered_)
                closing.push_back({fd, now + kClosingTime});
            answered_.clear();
        }
        // Last, because it adds to and may erase from reading. New connections are first polled in
        // the next round.
        if (watched[1].revents != 0) acceptAll(reading);
    }
    ::close(listener_);
    // Keeps the destructor from closing the same number again, which might by then be another
    // file's.
    listener_ = -1;
    for (const Connection& c : reading)
        ::close(c.fd);
    for (const Closing& c : closing)
        ::close(c.fd);
    jobsReady_.notify_all();
    // The workers must be gone before the descriptors below are closed, as one of them may still
    // be writing to its own.
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
    // What the workers had not started, and what they sent meanwhile.
    std::lock_guard lock(mutex_);
    for (const Job& job : jobs_)
        ::close(job.fd);
    jobs_.clear();
    for (int fd : answered_)
        ::close(fd);
    answered_.clear();
}

// Takes connections until accept4 fails, which it does once none is waiting. One left behind by
// another error makes the listener readable again in the next round.
void HttpFront::acceptAll(std::vector<Connection>& reading) {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        if (reading.size() >= limits_.maxReading) {
            // A full house of clients that send nothing must not keep out
            // the one that sends its request at once: the one that has
            // been sending longest makes room.
            auto oldest = std::min_element(
                reading.begin(), reading.end(),
                [](const Connection& a, const Connection& b) { return a.accepted < b.accepted; });
            // Refused before it is erased, since erasing makes the iterator invalid. The
            // descriptor lives on in answered_ until the loop closes it.
            refuse(oldest->fd, 503, "the server is busy with other connections");
            reading.erase(oldest);
        }
        Connection connection{fd, RequestReader(limits_.request), {}, Clock::now(), false};
        // Counted from acceptance and not moved by later bytes, so sending a little at a time
        // gains a client nothing.
        connection.deadline = connection.accepted + limits_.requestDeadline;
        reading.push_back(std::move(connection));
    }
}

// Reads until the socket has no more for now. True leaves the descriptor with the caller; with
// false it has been closed, queued for a worker or passed to closeLater.
bool HttpFront::readFrom(Connection& c) {
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            // Gone before its request was whole: nothing to answer.
            ::close(c.fd);
            return false;
        }
        if (got < 0) return true;
        switch (c.reader.feed(buffer, static_cast<size_t>(got))) {
        case RequestReader::State::Refused:
            refuse(c.fd, c.reader.refusalStatus(), c.reader.refusalMessage());
            return false;
        case RequestReader::State::Complete: {
            std::lock_guard lock(mutex_);
            // From here the worker owns the descriptor. Bytes that followed the request in the
            // buffer are dropped.
            jobs_.push_back({c.fd, c.reader.request()});
            jobsReady_.notify_one();
            return false;
        }
        case RequestReader::State::Reading:
            if (c.reader.awaitsContinue() && !c.continued) {
                static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
                // Set so that the interim answer goes out once, though later reads may find the
                // reader still waiting.
                c.continued = true;
                [[maybe_unused]] ssize_t ignored =
                    ::send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
            }
            break;
        }
    }
}

// A refusal is short: what the socket takes at once is sent, and the
// connection is closed soon after either way.
void HttpFront::refuse(int fd, int status, const std::string& message) {
    const std::string answer = refusalResponse(status, message);
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE, which
    // would end the process.
    [[maybe_unused]] ssize_t ignored = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    closeLater(fd);
}

// Called by the loop and by the workers. The mutex is not recursive, so a caller must not hold it.
void HttpFront::closeLater(int fd) {
    std::lock_guard lock(mutex_);
    answered_.push_back(fd);
}

void HttpFront::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            jobsReady_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
            // Stopping wins over waiting jobs; run() closes their connections after the join.
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        std::string answer;
        try {
            answer = responder_(job.request);
        } catch (const std::exception& e) {
            answer = refusalResponse(500, e.what());
        }
        if (answer.empty()) answer = refusalResponse(400, "the request cannot be read");
        // The time to write starts once the answer is ready, so neither the queue nor the
        // responder uses it up.
        writeAll(job.fd, answer, Clock::now() + limits_.answerDeadline);
        ::shutdown(job.fd, SHUT_WR);
        // Listed before the wake, so that the loop finds the descriptor when it looks.
        closeLater(job.fd);
        wake();
    }
}

void HttpFront::writeAll(int fd, const std::string& bytes, Clock::time_point deadline) {
    size_t sent = 0;
    // Gives up silently at the deadline or on a stop, perhaps with part of the answer sent; the
    // caller ends the connection either way.
    while (sent < bytes.size() && !stopping_ && Clock::now() < deadline) {
        const ssize_t wrote = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (wrote > 0) {
            sent += static_cast<size_t>(wrote);
        } else if (wrote < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The socket does not block, so a full send buffer is waited out here, at most 100 ms
            // at a time so that a stop is noticed.
            pollfd writable{fd, POLLOUT, 0};
            ::poll(&writable, 1, millisecondsUntil(deadline));
        } else {
            return;
        }
    }
}

} // namespace pane_harness::serve
