// The PPD as the parser understands it, before it is compiled into an image.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ppdlib {

// True when a and b differ at most in the case of ASCII letters: how print
// servers compare the option a default, a rule or a job's choice names.
inline bool sameButCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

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

// Where *OrderDependency puts a keyword's code in the job.
enum class OrderSection : uint8_t {
    None = 0, // no *OrderDependency: the keyword's code goes with AnySetup at order 0
    ExitServer,
    Prolog,
    DocumentSetup,
    PageSetup,
    JCLSetup,
    AnySetup
};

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
    std::string defaultFile; // where the counting *Default is
    int defaultLine = 0;
    std::vector<OptionEntry> uiOptions;
    // Statements with an option keyword that are not UI options
    // (*ImageableArea A4, *Font Courier, ...), for invocation lookups.
    std::vector<OptionEntry> otherOptions;

    // From *OrderDependency (the later one counts).
    OrderSection orderSection = OrderSection::None;
    float order = 0;
};

struct Constraint {
    std::string key1, option1, key2, option2; // keywords without '*'; "" = no option
    int line = 0;
    size_t source = 0;  // index into PpdModel::sources
    bool nonUI = false; // written as *NonUIConstraints
};

// One keyword of a *cupsUIConstraints or *cupsUIResolver value.
struct ConstraintTerm {
    std::string keyword; // without '*'
    std::string option;  // "" = any option but None, Off and False (constraints only)
};

// *cupsUIConstraints NAME: "*K1 O1 *K2 O2 ...": the rule holds when every
// term holds; *cupsUIResolver NAME: "..." gives the choices that end it.
struct MultiConstraint {
    std::string name;
    std::vector<ConstraintTerm> terms;
    int line = 0;
    size_t source = 0;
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
    std::vector<MultiConstraint> multiConstraints; // *cupsUIConstraints, file order
    std::vector<MultiConstraint> resolvers;        // *cupsUIResolver, file order
    std::string languageEncoding;                  // as declared ("" when not declared)
    std::vector<SourceFile> sources;               // the PPD first, then every *Include
};

} // namespace ppdlib
