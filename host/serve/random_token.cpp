// Tokens from the kernel's random source: getrandom, else /dev/urandom.
#include "random_token.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/random.h>
#include <unistd.h>
#include <vector>

namespace pane_harness::serve {
namespace {

// Fills a buffer with the kernel's random bytes, from getrandom or, if that fails, from the start
// again with /dev/urandom, and writes it as hex; a source counts only when it fills the whole
// buffer.
bool fromGetrandom(unsigned char* out, size_t length) {
    size_t filled = 0;
    while (filled < length) {
        ssize_t got = getrandom(out + filled, length - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        filled += static_cast<size_t>(got);
    }
    return true;
}

// For a kernel older than getrandom.
bool fromUrandom(unsigned char* out, size_t length) {
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t filled = 0;
    while (filled < length) {
        ssize_t got = ::read(fd, out + filled, length - filled);
        if (got < 0 && errno == EINTR) continue;
        // End of file or an error leaves the loop with filled short of length, so the descriptor
        // is still closed before the failure is reported.
        if (got <= 0) break;
        filled += static_cast<size_t>(got);
    }
    ::close(fd);
    return filled == length;
}

} // namespace

std::string randomToken(size_t bytes) {
    std::vector<unsigned char> random(bytes);
    if (!fromGetrandom(random.data(), bytes) && !fromUrandom(random.data(), bytes))
        throw std::runtime_error("the system gives no random bytes for the dialog's address");
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : random) {
        // The high four bits go first, so 0x3a becomes "3a" and 16 bytes give 32 digits.
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}

} // namespace pane_harness::serve
