// The reference parser's view of a PPD, in the JSON of `ppdtool dump`.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace corpus {

// False when the reference parser does not open the file (`why` says why).
bool cupsView(const std::string& path, nlohmann::ordered_json& view, std::string& why);

} // namespace corpus
