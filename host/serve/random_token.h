// Random names that no one can guess: the token of the dialog's address
// and the names of its browser sessions.
#ifndef PDEHOST_SERVE_RANDOM_TOKEN_H
#define PDEHOST_SERVE_RANDOM_TOKEN_H

#include <cstddef>
#include <string>

namespace pane_harness::serve {

// `bytes` random bytes from the kernel as lower-case hex. Throws
// std::runtime_error when the kernel gives none.
std::string randomToken(size_t bytes = 16);

} // namespace pane_harness::serve

#endif
