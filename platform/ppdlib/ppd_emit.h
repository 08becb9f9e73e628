// The printer code of a job: the invocation code of the choice marked on
// every UI keyword, section by section in *OrderDependency order, as print
// servers write it into the job, so that a job's code is the same whoever
// writes it.
//
// A keyword's marked choice is its *Default (in any letter case), then
// whatever the job chooses, in the job's order; choosing PageSize drops
// PageRegion and the other way round, choosing InputSlot drops ManualFeed,
// and choosing ManualFeed True drops InputSlot (the defaults are marked in
// the order of the keywords' names, so PageSize's default wins over
// PageRegion's, and both InputSlot's and ManualFeed's stay).
//
// Within a section, the choices are taken in the order of their keywords'
// names and then ordered by *OrderDependency (a keyword without one counts
// as order 0 of AnySetup) with a selection sort that swaps on a strictly
// lower order, which is the order print servers give choices of equal
// order. A choice is written as
//   [{
//   %%BeginFeature: *Keyword Option
//   code, and a line end when the code has none
//   %%EndFeature
//   } stopped cleartomark
// except in ExitServer and JCLSetup, whose code is written bare. The JCL
// header is *JCLBegin, the JCLSetup choices and *JCLToPSInterpreter, with
// their <hex> substrings decoded; nothing when the PPD lacks either of the
// two. Print servers also give a PJL *JCLBegin the job's name and user;
// the library writes it as the PPD does.
#pragma once

#include "ppd_image.h"
#include "ppd_model.h"

#include <platform/types.h>

#include <string>
#include <utility>
#include <vector>

namespace ppdlib {

using JobChoices = std::vector<std::pair<std::string, std::string>>; // keyword, option

// The option index marked on every main index (0 = none), index 0 unused.
// False, with the choice named in `error`, when a choice's keyword is no UI
// keyword of the PPD or does not offer the option (both matched in any
// letter case, one spelled alike first).
PLATFORM_API bool markJob(const ImageView& view, const JobChoices& choices,
                          std::vector<int16_t>& marked, std::string& error);

// The code of one section of the job; JCLSetup gives the JCL header.
PLATFORM_API std::string emitSection(const ImageView& view, const std::vector<int16_t>& marked,
                                     OrderSection section);

// The whole job's code: the JCL header, then ExitServer, Prolog,
// DocumentSetup, AnySetup and PageSetup.
PLATFORM_API std::string emitJob(const ImageView& view, const std::vector<int16_t>& marked);

} // namespace ppdlib
