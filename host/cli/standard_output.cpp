// Standard output with its failures kept.
#include "standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace pane_harness::pdehost {

// Takes the place of std::cout's buffer and passes each write straight to stdio's stdout, holding
// no characters itself. Single characters come through overflow and longer runs through xsputn,
// and both end in put; put and sync give errno to remember, which keeps the first failure for
// written to report.
StandardOutput::StandardOutput() : previous_(std::cout.rdbuf(this)) {}

StandardOutput::~StandardOutput() {
    sync();
    std::cout.rdbuf(previous_);
}

bool StandardOutput::written(std::string& reason) {
    std::cout.flush();
    // A std::cout already in a failed state may skip its flush, so stdout is flushed directly too.
    sync();
    // ferror also catches stdio writes that bypassed this object; they leave error_ at 0, so EIO
    // is reported.
    if (error_ == 0 && !std::ferror(stdout)) return true;
    reason = std::strerror(error_ != 0 ? error_ : EIO);
    return false;
}

StandardOutput::int_type StandardOutput::overflow(int_type c) {
    // No character to write counts as success, which must not be returned as eof.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return put(&byte, 1) ? c : traits_type::eof();
}

std::streamsize StandardOutput::xsputn(const char* text, std::streamsize count) {
    return put(text, static_cast<size_t>(count)) ? count : 0;
}

int StandardOutput::sync() {
    if (std::fflush(stdout) == 0) return 0;
    remember(errno);
    return -1;
}

bool StandardOutput::put(const char* text, size_t count) {
    if (std::fwrite(text, 1, count, stdout) == count) return true;
    remember(errno);
    return false;
}

void StandardOutput::remember(int error) {
    // A failure with errno 0 is kept as EIO, since 0 here means no failure.
    if (error_ == 0) error_ = error != 0 ? error : EIO;
}

} // namespace pane_harness::pdehost
