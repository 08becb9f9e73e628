// Reads a PPD file (and what it includes) into a PpdModel.
#pragma once

#include "ppd_model.h"

#include <platform/types.h>

#include <memory>
#include <string>
#include <vector>

namespace ppdlib {

inline constexpr int kMaxIncludeDepth = 8;
// Files that one PPD may pull in by *Include, nested or not.
inline constexpr size_t kMaxIncludedFiles = 256;
// One file, and also the PPD and every file it includes together.
inline constexpr uint64_t kMaxPpdFileBytes = 64ull << 20;
// Indexes are signed 16-bit and 0 means none.
inline constexpr size_t kMaxIndexCount = 32767;

struct ParseResult {
    std::unique_ptr<PpdModel> model;  // null when an error stopped the parse
    std::vector<Diagnostic> problems; // file order; errors and warnings
    bool tooLarge = false;            // the error was an index overflow
    bool unreadable = false;          // the error was that the top file cannot be read
    const Diagnostic* firstError() const;
};

PLATFORM_API ParseResult parsePpdFile(const std::string& path);
// The same when the caller has resolved the path already (`canonical`, as
// the model's first source records it).
PLATFORM_API ParseResult parsePpdFile(const std::string& path, const std::string& canonical);

// The same, for text already in memory (named `name` in diagnostics);
// *Include is resolved against `baseDir`.
PLATFORM_API ParseResult parsePpdText(const std::string& text, const std::string& name,
                                      const std::string& baseDir = ".");

} // namespace ppdlib
