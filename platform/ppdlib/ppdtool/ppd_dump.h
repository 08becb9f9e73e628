// The JSON view of a compiled PPD that `ppdtool dump` prints: the view a
// reference parser gives too, so the two can be compared file by file.
#pragma once

#include <ppdlib/ppd_view.h>

#include <nlohmann/json.hpp>

namespace ppdlib {

nlohmann::ordered_json dumpJson(const PpdView& view);

} // namespace ppdlib
