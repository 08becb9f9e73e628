// The PPD as the parser understands it, before it is compiled into an image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ppdlib {

// One problem found while reading a PPD. Errors make the file unusable;
// warnings are reported by `ppdtool check` but the file still compiles.
struct Diagnostic {
    enum class Severity { Warning, Error };
    Severity severity = Severity::Error;
    std::string file;
    int line = 0;
    std::string message;
    // "file:line: message"; "file: message" for what concerns the whole file.
    std::string text() const {
        return file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + message;
    }
};

enum class UIType : uint8_t { PickOne = 0, Boolean = 1, PickMany = 2 };

struct OptionEntry {
    std::string keyword;
    std::string rawTranslation; // as written, hex substrings decoded, not yet UTF-8
    std::string value;          // the statement's value, quotes removed
    int line = 0;
};

struct MainKeyword {
    std::string name;
    std::string ownValue; // value of the statement without option keyword
    bool hasOwnValue = false;

    // Set for keywords opened by *OpenUI or *JCLOpenUI.
    bool isUI = false;
    bool isJCL = false;
    UIType uiType = UIType::PickOne;
    std::string rawTranslation;
    std::string group;  // the top-level group; "General" outside any
    std::string uiFile; // where the *OpenUI is
    int uiLine = 0;
    std::string defaultOption;
    bool hasDefault = false;
    std::vector<OptionEntry> uiOptions;
    // Statements with an option keyword that are not UI options
    // (*ImageableArea A4, *Font Courier, ...), for invocation lookups.
    std::vector<OptionEntry> otherOptions;
};

struct Constraint {
    std::string key1, option1, key2, option2; // keywords without '*'; "" = no option
    int line = 0;
};

struct SourceFile {
    std::string path;
    uint64_t size = 0;
    int64_t mtimeNs = 0;
};

struct PpdModel {
    std::vector<MainKeyword> keywords;       // first appearance order; index + 1 is the main index
    std::vector<std::string> optionKeywords; // interned; index + 1 is the option index
    std::vector<Constraint> constraints;     // *UIConstraints and *NonUIConstraints, file order
    std::string languageEncoding;            // as declared ("" when not declared)
    std::vector<SourceFile> sources;         // the PPD first, then every *Include
};

} // namespace ppdlib
