// Every problem of a PPD that `ppdtool check` reports: what the parser
// finds, and what only shows once the whole file is read (defaults and
// constraints that name nothing the file offers).
#pragma once

#include "ppd_model.h"

#include <vector>

namespace ppdlib {

// Problems in file order, then whole-file problems. Empty when the PPD is clean.
std::vector<Diagnostic> checkPpd(const std::string& path);

} // namespace ppdlib
