// The reference parser's view of a PPD, in the JSON of `ppdtool dump`.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace corpus {

// False when the reference parser does not open the file (`why` says why).
// With `localize`, its texts are those its localization call gives in the
// calling thread's default language (read from the environment once per
// thread).
bool cupsView(const std::string& path, nlohmann::ordered_json& view, std::string& why,
              bool localize = false);

// The reference's default language of the calling thread ("fr", "zh_TW").
std::string cupsLanguage();

} // namespace corpus
