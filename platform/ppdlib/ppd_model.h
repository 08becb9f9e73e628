// The PPD as the parser understands it, before it is compiled into an image.
#pragma once

#include <platform/ascii_text.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ppdlib {

// True when a and b differ at most in the case of ASCII letters: how print
// servers compare the option a default, a rule or a job's choice names.
inline bool sameButCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (PXASCIILower(a[i]) != PXASCIILower(b[i])) return false;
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

// The model's text is views: into the bytes of the files it was read from,
// or into text the reader had to rewrite (decoded hex substrings, line ends
// of quoted values); PpdModel keeps both alive. A place is the file's index
// in PpdModel::fileNames and a line.

struct OptionEntry {
    std::string_view keyword;
    std::string_view rawTranslation; // as written, hex substrings decoded, not yet UTF-8
    std::string_view value;          // the statement's value, quotes removed
    int line = 0;
    int16_t option = 0; // the option index of `keyword`
};

struct MainKeyword {
    std::string_view name;
    std::string_view ownValue; // value of the statement without option keyword
    bool hasOwnValue = false;

    // Set for keywords opened by *OpenUI or *JCLOpenUI.
    bool isUI = false;
    bool isJCL = false;
    UIType uiType = UIType::PickOne;
    std::string_view rawTranslation;
    std::string_view group; // the top-level group; "General" outside any
    uint32_t uiFile = 0;    // where the *OpenUI is
    int uiLine = 0;
    std::string_view defaultOption;
    bool hasDefault = false;
    uint32_t defaultFile = 0; // where the counting *Default is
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
    std::string_view key1, option1, key2, option2; // keywords without '*'; "" = no option
    int16_t main1 = 0, main2 = 0;                  // main indexes of key1 and key2
    int16_t exact1 = 0, exact2 = 0; // option indexes of option1 and option2 (0 for none)
    int line = 0;
    size_t source = 0;  // index into PpdModel::sources
    bool nonUI = false; // written as *NonUIConstraints
};

// One keyword of a *cupsUIConstraints or *cupsUIResolver value.
struct ConstraintTerm {
    std::string_view keyword; // without '*'
    std::string_view option;  // "" = any option but None, Off and False (constraints only)
    int16_t main = 0;         // main index of keyword
    int16_t exact = 0;        // option index of option (0 for none)
};

// *cupsUIConstraints NAME: "*K1 O1 *K2 O2 ...": the rule holds when every
// term holds; *cupsUIResolver NAME: "..." gives the choices that end it.
struct MultiConstraint {
    std::string_view name;
    std::vector<ConstraintTerm> terms;
    int line = 0;
    size_t source = 0;
};

struct SourceFile {
    std::string path;
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t contentHash = 0;
    bool settled = false; // kSourceSettled
};

// A top-level group: *OpenGroup: Name/Text, or General, which holds the UI
// keywords opened outside any group.
struct GroupEntry {
    std::string_view name;
    std::string_view rawTranslation; // as written, hex substrings decoded; "" when none
};

struct PpdModel {
    std::vector<MainKeyword> keywords; // first appearance order; index + 1 is the main index
    std::vector<std::string_view> optionKeywords; // interned; index + 1 is the option index
    std::vector<Constraint> constraints; // *UIConstraints and *NonUIConstraints, file order
    std::vector<MultiConstraint> multiConstraints; // *cupsUIConstraints, file order
    std::vector<MultiConstraint> resolvers;        // *cupsUIResolver, file order
    std::vector<GroupEntry> groups;                // each once, in order of first appearance
    std::string_view languageEncoding;             // as declared ("" when not declared)
    std::vector<SourceFile> sources;               // the PPD first, then every *Include
    // The name of each source as diagnostics give it (the path as written).
    std::vector<std::string> fileNames;

    // What the views point into. Deques: their elements never move.
    std::deque<std::unique_ptr<char[]>> texts; // the bytes of each file read
    std::deque<std::string> rewritten;         // text the reader had to change
};

} // namespace ppdlib
