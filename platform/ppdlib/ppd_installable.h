// Which options the printer's installed equipment rules out.
//
// The equipment is the option of every installable keyword (a UI keyword of
// the InstallableOptions group): the one the caller names when the keyword
// offers it, else the PPD's *Default. Every other keyword stands at its
// *Default. A rule is a set of terms, each a keyword with an option or
// without one (any option but None, False and Off, in any letter case):
// every *UIConstraints and *NonUIConstraints is a rule of two terms, every
// *cupsUIConstraints one of its own terms. A rule with a term on an
// installable keyword rules out an option when the option meets the
// rule's terms on its keyword and every other term holds; the rules read
// both ways, as print servers read them, so "*Duplex *Unit False" rules out
// the duplex options while the unit is missing.
#pragma once

#include "ppd_image.h"

#include <platform/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ppdlib {

using Equipment = std::vector<std::pair<std::string, std::string>>; // keyword, option

// One byte per UI option of the image (in MainRecord::firstUIOption order):
// 1 = ruled out, 0 = available.
// With `rules`, also the rules behind each ruled-out option: rules->at(i)
// lists those of UI option i, a pairwise rule by its place in the
// constraint list (from 0), the n-th *cupsUIConstraints (from 0) as
// constraintCount() + n. A pairwise rule that rules out an option of its
// first keyword is listed only when no other kind of rule is.
PLATFORM_API std::vector<uint8_t>
ruledOutOptions(const ImageView& view, const Equipment& installed,
                std::vector<std::vector<int32_t>>* rules = nullptr);

// True for None, False and Off in any letter case: the options that a term
// without option does not match.
PLATFORM_API bool isNothingOption(std::string_view option);

} // namespace ppdlib
