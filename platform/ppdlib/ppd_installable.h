// Which options the printer's installed equipment rules out.
//
// The equipment is the option of every installable keyword (a UI keyword of
// the InstallableOptions group): the one the caller names when the keyword
// offers it, else the PPD's *Default. A constraint whose first keyword is
// installable and holds its option rules out the constrained option; a
// constraint without first option holds when the keyword's option is any
// but None, False and Off, and one without second option rules out every
// option of the constrained keyword but None, False and Off.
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
// With `rules`, also the rules (from 0, in list order) behind each ruled-out
// option: rules->at(i) lists those of UI option i.
PLATFORM_API std::vector<uint8_t>
ruledOutOptions(const ImageView& view, const Equipment& installed,
                std::vector<std::vector<int32_t>>* rules = nullptr);

} // namespace ppdlib
