// The PPD library as the tools see it: a PPD file opened (from the cache,
// or compiled now) and read as plain values, its problems, its cache entry
// and a job's printer code. Nothing here exposes the compiled image, so the
// image's layout stays the library's own business.
//
// Names (keywords, options, groups, the file's own values) are as the file
// spells them, byte for byte: they are what the PPD calls and print servers
// take. Translations are UTF-8 (an option or keyword without one gives its
// own name). PpdView::utf8 reads a name in the file's *LanguageEncoding.
#pragma once

#include <platform/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ppdlib {

enum class UIKind { PickOne, Boolean, PickMany };

struct PpdOption {
    std::string keyword;
    std::string translation;
};

struct PpdKeyword {
    std::string keyword;
    std::string translation;
    UIKind ui = UIKind::PickOne;
    std::string group;              // the top-level group, "General" outside any
    std::string defaultOption;      // "" when the file gives none the keyword offers
    bool installable = false;       // a keyword of the InstallableOptions group
    std::vector<PpdOption> options; // in file order
};

// A top-level group of UI keywords.
struct PpdGroup {
    std::string name;        // as the file spells it; "General" for keywords outside any
    std::string translation; // its text, the name when the file gives none
};

// A pairwise rule (*UIConstraints, *NonUIConstraints); "" for no option.
struct PpdRule {
    std::string key1, option1, key2, option2;
    std::string file;   // the file it is written in: the PPD as named, or an include
    int line = 0;       // its line there
    bool nonUI = false; // *NonUIConstraints rather than *UIConstraints
};

// A rule of any number of terms (*cupsUIConstraints, *cupsUIResolver).
struct PpdTermRule {
    std::string name;
    std::vector<std::pair<std::string, std::string>> terms; // keyword, option or ""
    std::string file;                                       // as for PpdRule
    int line = 0;
};

struct PLATFORM_API PpdView {
    std::string manufacturer;         // *Manufacturer, "" when absent
    std::string modelName;            // *ModelName, "" when absent
    std::string languageEncoding;     // *LanguageEncoding as declared
    std::vector<PpdKeyword> keywords; // every UI keyword, in file order
    std::vector<PpdGroup> groups;     // each once, in order of first appearance, empty ones too
    std::vector<PpdRule> constraints; // in file order
    std::vector<PpdTermRule> multiConstraints, resolvers; // in file order
    // The options of keywords outside InstallableOptions that the default
    // equipment rules out, keyword by keyword in file order.
    std::vector<std::pair<std::string, std::string>> installableConflicts;
    // The files the PPD includes (*Include), each once, in the order read;
    // the PPD itself is not among them.
    std::vector<std::string> includes;

    // `text` as UTF-8: as it is when it is valid UTF-8, else read in the
    // file's *LanguageEncoding.
    std::string utf8(std::string_view text) const;
};

struct PpdViewOutcome {
    std::optional<PpdView> ppd;
    std::string error; // "file:line: reason" when there is no ppd
};

// The PPD at `path`, through the cache as every open is; no ppd, with the
// reason, when it cannot be read or compiled. With a language ("fr",
// "zh_TW"), the group, keyword and option texts are those the PPD gives in that
// language, as print servers localize it (the PPD's own where it gives none).
PLATFORM_API PpdViewOutcome openPpdView(const std::string& path, const std::string& language = "");

struct PpdProblem {
    enum class Severity { Warning, Error };
    Severity severity = Severity::Error;
    std::string file;
    int line = 0; // 0: the whole file
    std::string message;
    // "file:line: message"; "file: message" for what concerns the whole file.
    std::string text() const {
        return file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + message;
    }
};

// A keyword that a print pane shows, and how.
struct ShownKeyword {
    std::string keyword;
    std::string pane; // the pane's title
    bool checkbox = false;
};

// Every problem of the PPD at `path`: what the parser finds, in file
// order, then what only shows once the whole file is read (defaults and
// rules that name nothing the file offers, rules the panes cannot apply,
// the `shown` keywords whose type their control does not expect), then
// why the file does not compile. Empty when the PPD is clean.
PLATFORM_API std::vector<PpdProblem> checkPpd(const std::string& path,
                                              const std::vector<ShownKeyword>& shown);

struct CacheOutcome {
    bool opened = false;       // false: `error` says why
    bool rebuilt = false;      // compiled now rather than taken from the cache
    bool cacheWritten = false; // the image compiled now went into the cache
    std::string cacheFile;     // "" when the cache folder is unknown
    std::string error;
};

// Opens the PPD at `path` as openPpdView does, saying what the cache did.
PLATFORM_API CacheOutcome compileIntoCache(const std::string& path);

// A part of a job's printer code, or the whole job.
enum class JobPart { Whole, ExitServer, Prolog, DocumentSetup, PageSetup, JCLSetup, AnySetup };

struct JobCodeOutcome {
    enum class Failure { None, Open, Choice };
    Failure failure = Failure::None;
    std::string code;
    std::string error; // the PPD's error, or the choice the PPD does not offer
};

// The printer code a print server writes for the job that makes
// `choices` (keyword, option) on the PPD's defaults, in their order.
PLATFORM_API JobCodeOutcome jobCode(const std::string& path,
                                    const std::vector<std::pair<std::string, std::string>>& choices,
                                    JobPart part);

} // namespace ppdlib
