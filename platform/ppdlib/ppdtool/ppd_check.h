// Every problem of a PPD that `ppdtool check` reports, the panes' own
// keywords among them.
#pragma once

#include <ppdlib/ppd_view.h>

#include <vector>

namespace ppdlib {

// Problems in file order, then whole-file problems. Empty when the PPD is clean.
std::vector<PpdProblem> checkPpd(const std::string& path);

} // namespace ppdlib
