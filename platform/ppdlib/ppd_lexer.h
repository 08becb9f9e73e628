// Splits the text of one PPD file into statements:
//   *MainKeyword[ OptionKeyword][/Translation]: Value
// Quoted values may span lines; comments (*%) and *End are dropped.
#pragma once

#include "ppd_model.h"

#include <string>
#include <string_view>
#include <vector>

namespace ppdlib {

enum class ValueKind { None, Quoted, Symbol, String };

struct Statement {
    std::string keyword;     // without '*'
    std::string option;      // "" when none
    std::string translation; // hex substrings decoded
    bool hasTranslation = false;
    std::string value;
    ValueKind kind = ValueKind::None;
    int line = 0;
};

// Keyword lengths beyond what a length-prefixed string holds are errors;
// beyond what the file format allows, warnings.
inline constexpr size_t kMaxKeywordBytes = 255;
inline constexpr size_t kPpdKeywordLimit = 40;
inline constexpr size_t kPpdLineLimit = 255;

// Appends the file's statements to `out` and its problems to `problems`.
// Returns false when an error makes the file unusable.
bool lexPpd(std::string_view text, const std::string& fileName, std::vector<Statement>& out,
            std::vector<Diagnostic>& problems);

// Replaces every <hex> substring by the bytes it encodes; false when one is malformed.
bool decodeHexSubstrings(std::string& s);

} // namespace ppdlib
