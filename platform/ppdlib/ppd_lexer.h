// Splits the text of one PPD file into statements:
//   *MainKeyword[ OptionKeyword][/Translation]: Value
// Quoted values may span lines; comments (*%) and *End are dropped.
#pragma once

#include "ppd_model.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace ppdlib {

enum class ValueKind { None, Quoted, Symbol, String };

// Views into the file's bytes, or into the lexer's `rewritten` text where
// the statement differs from them (hex substrings, line ends of values).
struct Statement {
    std::string_view keyword;     // without '*'
    std::string_view option;      // "" when none
    std::string_view translation; // hex substrings decoded
    bool hasTranslation = false;
    std::string_view value;
    ValueKind kind = ValueKind::None;
    int line = 0;
};

// Keyword lengths beyond what a length-prefixed string holds are errors;
// beyond what the file format allows, warnings.
inline constexpr size_t kMaxKeywordBytes = 255;
inline constexpr size_t kPpdKeywordLimit = 40;
inline constexpr size_t kPpdLineLimit = 255;

// Appends the file's statements to `out` and its problems to `problems`;
// `text` and `rewritten` must outlive the statements. Returns false when an
// error makes the file unusable.
bool lexPpd(std::string_view text, const std::string& fileName, std::vector<Statement>& out,
            std::deque<std::string>& rewritten, std::vector<Diagnostic>& problems);

// Replaces every <hex> substring by the bytes it encodes; false when one is malformed.
bool decodeHexSubstrings(std::string& s);

} // namespace ppdlib
