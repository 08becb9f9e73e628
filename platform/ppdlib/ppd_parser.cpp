// Statements to the model: *Include, UI keywords and their options, groups,
// defaults, constraints and order dependencies, with what `check` reports.
#include "ppd_parser.h"

#include "ppd_header.h"
#include "ppd_lexer.h"
#include "ppd_name_tables.h"
#include "ppd_source_identity.h"
#include "ppd_words.h"

#include "corefoundation/file_path.h"
#include "corefoundation/hashing.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace ppdlib {

// The pointer leads into `problems`, so it holds only until that vector changes or the result goes
// away. Null means that there are at most warnings.
const Diagnostic* ParseResult::firstError() const {
    for (const auto& d : problems)
        if (d.severity == Diagnostic::Severity::Error) return &d;
    return nullptr;
}

namespace {

// Message text from pieces, views and strings alike.
template <typename... Parts> std::string cat(const Parts&... parts) {
    std::string out;
    // Summing the sizes first lets the appends run without regrowing the string. Each part must
    // convert to a string_view, which is why callers pass numbers through std::to_string.
    out.reserve((std::string_view(parts).size() + ...));
    (out.append(std::string_view(parts)), ...);
    return out;
}

// Takes off one star at most; a name without a star, or an empty one, comes back as it is.
std::string_view stripStar(std::string_view s) {
    if (!s.empty() && s[0] == '*') s.remove_prefix(1);
    return s;
}

// "Name/Translation" of *OpenGroup and *OpenSubGroup: the name.
std::string_view groupName(std::string_view value) {
    // Without a slash, find gives npos and substr keeps the whole value. "Install /Options" gives
    // "Install": the blanks before the slash go too, so that the names of an opening and a closing
    // statement compare equal.
    size_t slash = value.find('/');
    std::string_view name = value.substr(0, slash);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    return name;
}

// "Name/Translation" of *OpenGroup: the translation, "" when there is none.
std::string_view groupText(std::string_view value) {
    size_t slash = value.find('/');
    return slash == std::string_view::npos ? std::string_view() : value.substr(slash + 1);
}

// What a main keyword means to the parser, decided once per keyword.
enum class Role : uint8_t {
    Plain,
    OpenUI,
    JCLOpenUI,
    CloseUI,
    OpenGroup,
    CloseGroup,
    OpenSubGroup,
    CloseSubGroup,
    Constraints,
    MultiConstraints,
    OrderDependency,
    LanguageEncoding,
    Default, // *DefaultK for a keyword K
};

// Searches the table in turn, which is cheap enough because mainIndex asks only once for each
// distinct keyword. Spelling counts, letter case included. Keywords that share a role and still
// differ in meaning, such as cupsUIConstraints and cupsUIResolver, are told apart again by the
// method that handles them.
Role roleOf(std::string_view k) {
    static const std::pair<std::string_view, Role> kRoles[] = {
        {"OpenUI", Role::OpenUI},
        {"JCLOpenUI", Role::JCLOpenUI},
        {"CloseUI", Role::CloseUI},
        {"JCLCloseUI", Role::CloseUI},
        {"OpenGroup", Role::OpenGroup},
        {"CloseGroup", Role::CloseGroup},
        {"OpenSubGroup", Role::OpenSubGroup},
        {"CloseSubGroup", Role::CloseSubGroup},
        {"UIConstraints", Role::Constraints},
        {"NonUIConstraints", Role::Constraints},
        {"cupsUIConstraints", Role::MultiConstraints},
        {"cupsUIResolver", Role::MultiConstraints},
        {"OrderDependency", Role::OrderDependency},
        {"NonUIOrderDependency", Role::OrderDependency},
        {"LanguageEncoding", Role::LanguageEncoding},
    };
    for (const auto& [name, role] : kRoles)
        if (k == name) return role;
    // The table has been searched by now, so only names without a role of their own get here.
    // "DefaultPageSize" qualifies, with K being "PageSize"; a bare "Default" has no K and stays
    // plain.
    if (k.size() > 7 && k.compare(0, 7, "Default") == 0) return Role::Default;
    return Role::Plain;
}

class Parser {
  public:
    ParseResult run(const std::string& path, const std::string& canonical) {
        SourceFile src;
        src.path = canonical;
        std::string_view text;
        // `path` is what is opened and what messages show, while `canonical` identifies the file
        // among the sources and in the check for include loops.
        if (!readFile(path, text, src)) {
            result_.unreadable = true;
            return finish();
        }
        // `sources` and `fileNames` grow together, since one index serves both. They must hold the
        // file before its parsing starts, because each warning looks its name up there.
        model_->sources.push_back(src);
        model_->fileNames.push_back(path);
        stack_.push_back(src.path);
        // Relative includes start from the folder of the path as given, not of the resolved one.
        parseText(text, px::folderOf(path), 0, 0);
        return finish();
    }

    ParseResult runText(const std::string& text, const std::string& name, const std::string& dir) {
        SourceFile src;
        src.path = name;
        src.size = text.size();
        src.contentHash = px::hashBytes(text);
        model_->sources.push_back(src);
        model_->fileNames.push_back(name);
        auto& bytes =
            model_->texts.emplace_back(std::make_unique_for_overwrite<char[]>(text.size()));
        std::copy(text.begin(), text.end(), bytes.get());
        parseText(std::string_view(bytes.get(), text.size()), dir, 0, 0);
        return finish();
    }

  private:
    // A file (its index in the model's sources) and a line.
    struct Place {
        uint32_t file = 0;
        int line = 0;
    };

    // The reference goes stale when include() adds a file name, so it must not be kept across
    // statements.
    const std::string& fileName(uint32_t file) const { return model_->fileNames[file]; }

    void warn(const Place& at, std::string msg) {
        result_.problems.push_back(
            {Diagnostic::Severity::Warning, fileName(at.file), at.line, std::move(msg)});
    }
    void error(const Place& at, std::string msg) {
        result_.problems.push_back(
            {Diagnostic::Severity::Error, fileName(at.file), at.line, std::move(msg)});
        // Parsing stops before the next statement, not at once: a method that reports an error
        // must still return by itself.
        failed_ = true;
    }
    // For a file that has no index yet: the top file is entered in `fileNames` only after it has
    // been read.
    void errorIn(const std::string& file, int line, std::string msg) {
        result_.problems.push_back({Diagnostic::Severity::Error, file, line, std::move(msg)});
        failed_ = true;
    }

    // Reads the file into the model, which keeps its bytes for the views.
    bool readFile(const std::string& path, std::string_view& text, SourceFile& src,
                  const Place* from = nullptr) {
        auto fail = [&](std::string msg) {
            if (from)
                error(*from, std::move(msg));
            else
                errorIn(path, 0, std::move(msg));
            return false;
        };
        auto cannotRead = [&] {
            return fail(
                (from ? "cannot read included file " + path : std::string("cannot read file")) +
                ": " + std::strerror(errno));
        };
        // Opened without blocking (a FIFO would wait for a writer), and then
        // looked at: what is read is the file whose size and time are kept.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return cannotRead();
        struct FdCloser {
            int fd;
            ~FdCloser() { ::close(fd); }
        } closer{fd};
        struct stat st {};
        if (fstat(fd, &st) != 0) return cannotRead();
        if (!S_ISREG(st.st_mode))
            return fail((from ? "included " + path + " is" : std::string("is")) +
                        " not a regular file");
        const auto size = static_cast<uint64_t>(st.st_size);
        if (size > kMaxPpdFileBytes)
            return fail((from ? "included " + path : std::string("file")) + " larger than " +
                        std::to_string(kMaxPpdFileBytes >> 20) + " MiB");
        if (from && bytesRead_ + size > kMaxPpdFileBytes)
            return fail("*Include of " + path + ": the PPD and the files it includes exceed " +
                        std::to_string(kMaxPpdFileBytes >> 20) + " MiB");
        // Read into bytes left uninitialised: the read fills them.
        char* bytes =
            model_->texts.emplace_back(std::make_unique_for_overwrite<char[]>(size)).get();
        size_t got = 0;
        while (got < size) {
            ssize_t n = ::read(fd, bytes + got, size - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break; // what could be read is what the file holds
            got += static_cast<size_t>(n);
        }
        bytesRead_ += got;
        text = std::string_view(bytes, got);
        // The top file comes resolved; an include is resolved here.
        if (from) src.path = px::resolvedPath(path).value_or(path);
        recordIdentity(st, src);
        src.contentHash = px::hashBytes(bytes, got);
        return true;
    }

    // `source` is the file's index in the model's sources, which every
    // statement's place and every constraint record.
    void parseText(std::string_view text, const std::string& dir, int depth, uint32_t source) {
        // An *Include is parsed in the middle of its parent's statements. Restoring the index
        // here, past every early return of parseStatements, puts the parent's remaining statements
        // and rules back under the parent's file.
        const uint32_t outerSource = source_;
        source_ = source;
        parseStatements(text, dir, depth);
        source_ = outerSource;
    }

    void parseStatements(std::string_view text, const std::string& dir, int depth) {
        const std::string file = fileName(source_);
        // Files pulled in by *Include are fragments and carry no header.
        if (depth == 0 && !checkPpdHeader(text, file, result_.problems)) {
            failed_ = true;
            return;
        }
        // The vector lives only for this call, but its views point into the model's texts, so what
        // handle() copies out of the statements stays valid.
        std::vector<Statement> statements;
        if (!lexPpd(text, file, statements, model_->rewritten, result_.problems)) {
            failed_ = true;
            return;
        }
        if (depth == 0) reserveFor(statements);
        for (const auto& st : statements) {
            // Tested before every statement because a failure may come from deep inside an
            // *Include and must end the including files too.
            if (failed_) return;
            handle(st, Place{source_, st.line}, dir, depth);
        }
    }

    // Sizes that the main file's statement count suggests.
    void reserveFor(const std::vector<Statement>& all) {
        const size_t statements = all.size();
        size_t rules = 0;
        for (const auto& st : all)
            rules += st.keyword.size() >= 13 && st.keyword.size() <= 16 &&
                     (st.keyword == "UIConstraints" || st.keyword == "NonUIConstraints");
        model_->constraints.reserve(rules);
        mainByName_.reserve(statements / 8 + 64);
        optionByName_.reserve(statements / 4 + 64);
        uiOptionPositions_.reserve(statements / 4 + 64);
        model_->keywords.reserve(statements / 4 + 64);
        roles_.reserve(statements / 4 + 64);
        defaultTargets_.reserve(statements / 4 + 64);
        model_->optionKeywords.reserve(statements / 2 + 64);
    }

    // The included file carries on where the statement stands: an open group or *OpenUI applies
    // inside it, and whatever it opens or closes stays so afterwards. All limits are checked
    // before the file is read.
    void include(const Statement& st, const Place& at, const std::string& dir, int depth) {
        if (st.value.empty()) {
            error(at, "*Include without a file name");
            return;
        }
        // A relative name starts from the folder of the file that holds the statement, so nested
        // includes each resolve against their own parent.
        std::string path = st.value[0] == '/' ? std::string(st.value) : cat(dir, "/", st.value);
        if (depth + 1 > kMaxIncludeDepth) {
            error(at, "*Include nested deeper than " + std::to_string(kMaxIncludeDepth));
            return;
        }
        // `sources` counts the main PPD too, so this holds once kMaxIncludedFiles includes have
        // been read. A file included twice counts twice.
        if (model_->sources.size() > kMaxIncludedFiles) {
            error(at, cat("*Include of ", st.value, ": more than ",
                          std::to_string(kMaxIncludedFiles), " files included"));
            return;
        }
        // A file that cannot be resolved is kept as written: reading it fails
        // next, naming the reason.
        std::string canon = px::resolvedPath(path).value_or(path);
        // The stack holds just the files still being read: including one file twice in a row is
        // allowed, including it from within itself is not. Resolved paths are compared, so a link
        // or another spelling does not hide a loop.
        if (std::find(stack_.begin(), stack_.end(), canon) != stack_.end()) {
            error(at, cat("*Include loop: ", st.value, " includes itself"));
            return;
        }
        std::string_view text;
        SourceFile src;
        if (!readFile(path, text, src, &at)) return;
        // The new file's index is the last one in `sources`, which the call below computes; the
        // push must come first.
        model_->sources.push_back(src);
        model_->fileNames.push_back(path);
        stack_.push_back(canon);
        parseText(text, px::folderOf(path), depth + 1,
                  static_cast<uint32_t>(model_->sources.size() - 1));
        // Reached after a failed parse as well, so each push has its pop.
        stack_.pop_back();
    }

    // The main index (from 1) of a keyword, interning it when new.
    int mainIndex(std::string_view name, const Place& at) {
        // Rules name the same few keywords over and over.
        if (lastMain_.second && sameName(name, lastMain_.first)) return lastMain_.second;
        // The limit is asked only for a new name, so known keywords are still found when the index
        // is full. It exists because the model stores indexes as int16_t.
        auto [index, added] =
            mainByName_.find(name, [&] { return model_->keywords.size() < kMaxIndexCount; });
        if (index < 0) {
            tooLarge(at, "more than 32767 main keywords");
            // 0 is no valid main index. Callers take it to mean that the error has been reported
            // and return.
            return 0;
        }
        // The three vectors grow in step, so `index - 1` finds a keyword's entry, its role and its
        // default target alike. Growing may move them, which ends references into them.
        if (added) {
            model_->keywords.emplace_back().name = name;
            roles_.push_back(roleOf(name));
            defaultTargets_.push_back(0);
        }
        lastMain_ = {name, index + 1};
        return index + 1;
    }

    int optionIndex(std::string_view name, const Place& at) {
        // Options are numbered once for the whole PPD: "True" has the same index under every
        // keyword. 0 stands for no option as well as for a failure, so callers test for an empty
        // name before they read 0 as an error.
        if (name.empty()) return 0;
        if (lastOption_.second && sameName(name, lastOption_.first)) return lastOption_.second;
        auto [index, added] = optionByName_.find(
            name, [&] { return model_->optionKeywords.size() < kMaxIndexCount; });
        if (index < 0) {
            tooLarge(at, "more than 32767 option keywords");
            return 0;
        }
        if (added) model_->optionKeywords.push_back(name);
        lastOption_ = {name, index + 1};
        return index + 1;
    }

    void tooLarge(const Place& at, const std::string& what) {
        // Set only when no error came earlier, so the flag says that the size is what made the
        // file unusable. It has to be looked at before error() sets `failed_`.
        if (!failed_) result_.tooLarge = true;
        error(at, what + ": too many for 16-bit indexes");
    }

    // A keyword a rule names is held to the limits of keywords written as
    // statements: too long for the image is an error, past the file
    // format's limit a warning.
    bool ruleWordFits(std::string_view word, const char* what, const Place& at) {
        return word.size() <= kPpdKeywordLimit || longRuleWordFits(word, what, at);
    }
    bool longRuleWordFits(std::string_view word, const char* what, const Place& at) {
        if (word.size() > kMaxKeywordBytes) {
            error(at, cat(what, " \"", word.substr(0, 48), "...\" longer than ",
                          std::to_string(kMaxKeywordBytes), " characters"));
            return false;
        }
        if (word.size() > kPpdKeywordLimit)
            warn(at, cat(what, " \"", word.substr(0, 48), "...\" longer than ",
                         std::to_string(kPpdKeywordLimit), " characters"));
        return true;
    }

    // Takes an index from 1. The reference lasts until mainIndex adds a keyword, so callers number
    // every name first and fetch the entry afterwards.
    MainKeyword& keyword(int index) { return model_->keywords[static_cast<size_t>(index - 1)]; }

    void handle(const Statement& st, const Place& at, const std::string& dir, int depth) {
        const std::string_view k = st.keyword;
        if (k == "Include") {
            include(st, at, dir, depth);
            return;
        }
        // Statements of one keyword come in runs (*UIConstraints,
        // *fr.Translation, *ImageableArea): the run's keyword is kept apart
        // from the names its rules look up.
        int self = lastStatement_.second && sameName(k, lastStatement_.first)
                       ? lastStatement_.second
                       : mainIndex(k, at);
        if (!self) return;
        lastStatement_ = {k, self};

        switch (roles_[static_cast<size_t>(self - 1)]) {
        case Role::OpenUI:
            return openUI(st, at, false);
        case Role::JCLOpenUI:
            return openUI(st, at, true);
        case Role::CloseUI:
            return closeUI(st, at);
        case Role::OpenGroup:
            if (!group_.empty()) warn(at, cat("*OpenGroup inside the group ", group_));
            // The image keeps a group's name as it keeps keywords.
            if (!ruleWordFits(groupName(st.value), "group name", at)) return;
            group_ = groupName(st.value);
            if (group_.empty())
                warn(at, "*OpenGroup without a name");
            else
                noteGroup(group_, groupText(st.value));
            return;
        case Role::CloseGroup:
            if (group_.empty())
                warn(at, "*CloseGroup without *OpenGroup");
            else if (groupName(st.value) != group_)
                warn(at, cat("*CloseGroup ", groupName(st.value), " closes the group ", group_));
            group_ = {};
            subgroups_ = 0;
            return;
        case Role::OpenSubGroup:
            if (group_.empty()) warn(at, "*OpenSubGroup outside a group");
            ++subgroups_;
            return;
        case Role::CloseSubGroup:
            if (subgroups_ == 0)
                warn(at, "*CloseSubGroup without *OpenSubGroup");
            else
                --subgroups_;
            return;
        case Role::Constraints:
            return constraint(st, at);
        case Role::MultiConstraints:
            multiConstraint(st, at);
            break;
        case Role::OrderDependency:
            return orderDependency(st, at);
        case Role::LanguageEncoding:
            if (st.option.empty()) model_->languageEncoding = st.value;
            break;
        case Role::Default:
            if (st.option.empty() && !applyDefault(st, at, self)) return;
            break;
        case Role::Plain:
            break;
        }

        MainKeyword& mk = keyword(self);
        if (st.option.empty()) {
            mk.ownValue = st.value;
            mk.hasOwnValue = true;
            return;
        }
        const int option = optionIndex(st.option, at);
        if (!option) return;
        OptionEntry entry{st.option, st.hasTranslation ? st.translation : std::string_view(),
                          st.value, st.line, static_cast<int16_t>(option)};
        if (mk.isUI) {
            if (openUI_ != self)
                warn(at, cat("option ", st.option, " of *", k, " outside its *OpenUI"));
            auto [pos, added] = uiOptionPositions_.insert(
                uiOptionKey(self, option), static_cast<uint32_t>(mk.uiOptions.size()));
            if (!added) {
                // Keeps its place; the later translation and value win.
                warn(at, cat("option ", st.option, " of *", k, " given twice"));
                mk.uiOptions[pos] = entry;
                return;
            }
            if (mk.uiOptions.size() >= kMaxIndexCount) {
                tooLarge(at, cat("more than 32767 options of *", k));
                return;
            }
            if (mk.uiOptions.empty()) mk.uiOptions.reserve(kFirstOptions);
            mk.uiOptions.push_back(entry);
        } else {
            if (mk.otherOptions.empty()) mk.otherOptions.reserve(kFirstOptions);
            mk.otherOptions.push_back(entry);
        }
    }

    // Room for a keyword's first options at once: most keywords with
    // options have a few, which growing one at a time reallocated thrice.
    static constexpr size_t kFirstOptions = 4;

    static uint32_t uiOptionKey(int main, int option) {
        // Both indexes fit in 15 bits, so the halves cannot overlap and each pair has its own key:
        // main 2 with option 5 gives 131077. The key is never 0, which PositionMap needs.
        return static_cast<uint32_t>(main) << 16 | static_cast<uint32_t>(option);
    }

    // *DefaultK: Option. False when the keyword K cannot be numbered.
    bool applyDefault(const Statement& st, const Place& at, int self) {
        // Numbering K may add a keyword, and with it a slot: the slot is
        // found again after that, not held across it.
        const auto slot = static_cast<size_t>(self - 1);
        if (!defaultTargets_[slot]) {
            const int found = mainIndex(st.keyword.substr(7), at);
            defaultTargets_[slot] = found;
        }
        const int target = defaultTargets_[slot];
        if (!target) return false;
        MainKeyword& t = keyword(target);
        // A later statement overrides an earlier one, as readers of PPDs
        // have always taken it.
        // "*DefaultK: Option/Text" names Option: a keyword never holds a '/'.
        std::string_view option = st.value.substr(0, st.value.find('/'));
        while (!option.empty() && (option.back() == ' ' || option.back() == '\t'))
            option.remove_suffix(1);
        if (t.hasDefault && t.defaultOption != option)
            warn(at, cat("*", st.keyword, " given again; ", option, " replaces ", t.defaultOption));
        t.defaultOption = option;
        t.hasDefault = true;
        t.defaultFile = at.file;
        t.defaultLine = at.line;
        return true;
    }

    void openUI(const Statement& st, const Place& at, bool jcl) {
        if (st.option.empty() || st.option == "*") {
            warn(at, std::string(jcl ? "*JCLOpenUI" : "*OpenUI") + " without a *keyword ignored");
            return;
        }
        // Print servers take a keyword written without its asterisk as the
        // keyword, and so do we, but it is worth a word.
        if (st.option[0] != '*')
            warn(at, cat(jcl ? "*JCLOpenUI " : "*OpenUI ", st.option,
                         " is written without its asterisk; read as *", st.option));
        std::string_view name = stripStar(st.option);
        if (openUI_) {
            warn(at, cat("*", name, " opened before *", keyword(openUI_).name, " was closed"));
        }
        int index = mainIndex(name, at);
        if (!index) return;
        MainKeyword& mk = keyword(index);
        if (mk.isUI) warn(at, cat("*", name, " opened a second time"));
        splitBlanks(st.value, words_);
        std::string_view type = words_.empty() ? std::string_view() : words_[0];
        if (type == "PickOne")
            mk.uiType = UIType::PickOne;
        else if (type == "PickMany")
            mk.uiType = UIType::PickMany;
        else if (type == "Boolean")
            mk.uiType = UIType::Boolean;
        else if (!mk.isUI) {
            warn(at, cat("unknown UI type \"", st.value, "\" of *", name, "; PickOne assumed"));
            mk.uiType = UIType::PickOne;
        }
        if (!mk.isUI) {
            mk.isUI = true;
            mk.isJCL = jcl;
            mk.rawTranslation = st.hasTranslation ? st.translation : std::string_view();
            mk.group = group_.empty() ? std::string_view("General") : group_;
            if (group_.empty()) noteGroup(mk.group, {});
            mk.uiFile = at.file;
            mk.uiLine = at.line;
            if (!mk.uiOptions.empty() || !mk.otherOptions.empty()) {
                // Options given before the *OpenUI become the keyword's options.
                warn(at, cat("options of *", name, " appear before its *OpenUI"));
                for (auto& e : mk.otherOptions)
                    if (uiOptionPositions_
                            .insert(uiOptionKey(index, e.option),
                                    static_cast<uint32_t>(mk.uiOptions.size()))
                            .second)
                        mk.uiOptions.push_back(e);
                mk.otherOptions.clear();
            }
        } else if (st.hasTranslation && mk.group == (group_.empty() ? "General" : group_)) {
            // Opened again in its own group, the keyword is one to print
            // servers, and the later text counts, as it does for an option
            // given twice. One without a text keeps the earlier.
            mk.rawTranslation = st.translation;
        }
        openUI_ = index;
    }

    void closeUI(const Statement& st, const Place& at) {
        std::string_view name = stripStar(st.value);
        if (!openUI_) {
            warn(at, cat("*CloseUI: *", name, " without *OpenUI"));
            return;
        }
        // A wrong name is only warned about. The open keyword is closed in either case, so a
        // misspelt *CloseUI does not leave it open for the rest of the file.
        if (name != keyword(openUI_).name)
            warn(at, cat("*CloseUI: *", name, " closes *", keyword(openUI_).name));
        openUI_ = 0;
    }

    void constraint(const Statement& st, const Place& at) {
        // Five words tell every shape a rule can have.
        std::string_view words[kRuleWords];
        const size_t counted = firstWords(st.value, words);
        Constraint c;
        c.line = at.line;
        c.source = source_;
        c.nonUI = st.keyword == "NonUIConstraints";
        // Print servers read the first four words as K1 [O1] K2 [O2]: an
        // option is a word without an asterisk, a keyword's asterisk may be
        // left out where the word can only be a keyword, and words after
        // the second option are dropped. We read it the same way, with a
        // word for check. What they make of one keyword alone (or of an
        // option that starts with an asterisk) names nothing, and is
        // dropped here.
        const size_t n = counted;
        const auto star = [&](size_t w) { return words[w][0] == '*'; };
        bool shaped = n >= 2 && (n > 2 || star(1));
        size_t k2 = 0;
        if (shaped) {
            k2 = n == 2 || (n == 3 && star(1)) ? 1 : 2;
            c.key1 = stripStar(words[0]);
            c.key2 = stripStar(words[k2]);
            if (k2 == 2) c.option1 = words[1];
            if (k2 + 1 < n) c.option2 = words[k2 + 1];
            shaped = !c.key1.empty() && !c.key2.empty() && (c.option1.empty() || !star(1)) &&
                     (c.option2.empty() || !star(k2 + 1));
        }
        if (!shaped) {
            warn(at, cat("malformed *", st.keyword, " \"", st.value, "\" ignored"));
            return;
        }
        for (size_t w : {size_t(0), k2})
            if (!star(w))
                warn(at, cat("*", st.keyword, " keyword ", words[w],
                             " is written without its asterisk; read as *", words[w]));
        if (n > k2 + 2)
            warn(at, cat("*", st.keyword, " \"", st.value,
                         "\" has more than two keywords and options; the words after ",
                         words[k2 + 1], " are ignored"));
        for (std::string_view key : {c.key1, c.key2})
            if (!ruleWordFits(key, "constraint keyword", at)) return;
        for (std::string_view option : {c.option1, c.option2})
            if (!ruleWordFits(option, "constraint option keyword", at)) return;
        c.main1 = static_cast<int16_t>(mainIndex(c.key1, at));
        if (!c.main1) return;
        c.main2 = static_cast<int16_t>(mainIndex(c.key2, at));
        if (!c.main2) return;
        if (!c.option1.empty() && !(c.exact1 = static_cast<int16_t>(optionIndex(c.option1, at))))
            return;
        if (!c.option2.empty() && !(c.exact2 = static_cast<int16_t>(optionIndex(c.option2, at))))
            return;
        model_->constraints.push_back(c);
    }

    static constexpr size_t kRuleWords = 5;

    // The first words of `value` (kRuleWords at most) into `words`; how
    // many there are, kRuleWords standing for as many or more.
    static size_t firstWords(std::string_view value, std::string_view (&words)[kRuleWords]) {
        return ppdlib::firstWords(value, words, kRuleWords);
    }

    // "*cupsUIConstraints NAME: "*K1 O1 *K2 ..."" and its resolver: keywords,
    // each with an optional option (a resolver names them all). A rule of one
    // keyword is kept: print servers hold it whenever its one term holds.
    void multiConstraint(const Statement& st, const Place& at) {
        const bool resolver = st.keyword == "cupsUIResolver";
        splitBlanks(st.value, words_);
        const auto& words = words_;
        MultiConstraint rule;
        rule.name = st.option;
        rule.line = at.line;
        rule.source = source_;
        // Print servers keep a rule without a name too.
        bool ok = true;
        // Each round uses up a keyword and perhaps an option, so `i` advances in the body. "*A *B
        // X" gives two terms, A without an option and B with X.
        for (size_t i = 0; ok && i < words.size();) {
            if (words[i][0] != '*' || words[i].size() < 2) {
                ok = false;
                break;
            }
            ConstraintTerm term{words[i++].substr(1), {}};
            if (i < words.size() && words[i][0] != '*') term.option = words[i++];
            // A resolver states choices to make, so a keyword without an option makes it
            // malformed; in a constraint the same means any option that counts as set.
            if (resolver && term.option.empty()) ok = false;
            rule.terms.push_back(term);
        }
        // An empty value leaves no terms and is rejected here too.
        if (!ok || rule.terms.empty()) {
            warn(at, cat("malformed *", st.keyword, " ", st.option, " \"", st.value, "\" ignored"));
            return;
        }
        for (const auto& term : rule.terms)
            if (!ruleWordFits(term.keyword, "constraint keyword", at) ||
                !ruleWordFits(term.option, "constraint option keyword", at))
                return;
        // A second pass, so that no keyword is numbered before all the words are known to fit. The
        // rule joins the model only when each term has its indexes.
        for (auto& term : rule.terms) {
            if (!(term.main = static_cast<int16_t>(mainIndex(term.keyword, at)))) return;
            if (!term.option.empty() &&
                !(term.exact = static_cast<int16_t>(optionIndex(term.option, at))))
                return;
        }
        (resolver ? model_->resolvers : model_->multiConstraints).push_back(std::move(rule));
    }

    void orderDependency(const Statement& st, const Place& at) {
        splitBlanks(st.value, words_);
        const auto& words = words_;
        static const std::pair<std::string_view, OrderSection> kSections[] = {
            {"ExitServer", OrderSection::ExitServer},       {"Prolog", OrderSection::Prolog},
            {"DocumentSetup", OrderSection::DocumentSetup}, {"PageSetup", OrderSection::PageSetup},
            {"JCLSetup", OrderSection::JCLSetup},           {"AnySetup", OrderSection::AnySetup}};
        OrderSection section = OrderSection::None;
        float order = 0;
        // Takes the order, the section and a starred keyword; a fourth word is accepted and
        // ignored, as in "10 AnySetup *PageSize A4".
        bool ok =
            words.size() >= 3 && words.size() <= 4 && words[2][0] == '*' && words[2].size() > 1;
        if (ok) {
            // strtof needs a terminating NUL, which a view into the file's text does not have.
            const std::string number(words[0]);
            char* end = nullptr;
            order = std::strtof(number.c_str(), &end);
            // The number must fill the whole word: "20.5" passes, while "10x" stops at the x and
            // is malformed.
            ok = end && *end == 0;
            for (const auto& [name, value] : kSections)
                if (words[1] == name) section = value;
            // A section name outside the table leaves None, which in the model stands for no order
            // dependency and so must not be stored from a statement.
            ok = ok && section != OrderSection::None;
        }
        if (!ok) {
            warn(at, cat("malformed *", st.keyword, " \"", st.value, "\""));
            return;
        }
        const std::string_view named = words[2].substr(1);
        // Print servers give the order to the keyword whose *OpenUI is open,
        // whatever keyword the statement names, and drop it outside one;
        // so does the library, for the job's code to come out alike.
        // *NonUIOrderDependency orders a keyword that has no *OpenUI.
        int target = openUI_;
        // This form uses the keyword it names, which may be new, so the name has to pass the
        // length check before it is numbered.
        if (st.keyword != "OrderDependency") {
            if (!ruleWordFits(named, "ordered keyword", at)) return;
            target = mainIndex(named, at);
        }
        if (!target) {
            warn(at, cat("*", st.keyword, " outside an *OpenUI ignored"));
            return;
        }
        if (named != keyword(target).name)
            warn(at, cat("*", st.keyword, " names ", words[2], " inside *", keyword(target).name,
                         "; taken for *", keyword(target).name));
        // A later statement for the same keyword replaces both the section and the order.
        keyword(target).orderSection = section;
        keyword(target).order = order;
    }

    // A *Default statement applies to the UI keyword of its name, and to one
    // whose name differs only in letter case when none is spelled alike, as
    // readers of PPDs have always matched it (*DefaultColorMODEL: CMYK).
    void applyDefaultsWhateverTheCase() {
        // Runs after the last statement, when all *OpenUI are known. The pointers stay valid
        // because nothing is added to `keywords` here.
        std::vector<MainKeyword*> ui;
        for (auto& k : model_->keywords)
            if (k.isUI) ui.push_back(&k);
        for (const auto& k : model_->keywords) {
            if (!k.hasDefault || k.isUI || !k.uiOptions.empty()) continue;
            // The first UI keyword of the name in any case; names are few.
            auto it = std::find_if(ui.begin(), ui.end(), [&](const MainKeyword* u) {
                return sameButCase(u->name, k.name);
            });
            // A default under the exact spelling wins. Once a variant has supplied one,
            // `hasDefault` is set and further variants are passed over.
            if (it == ui.end() || (*it)->hasDefault) continue;
            MainKeyword& target = **it;
            warn({k.defaultFile, k.defaultLine},
                 cat("*Default", k.name, " is taken as the default of *", target.name));
            target.defaultOption = k.defaultOption;
            target.hasDefault = true;
            target.defaultFile = k.defaultFile;
            target.defaultLine = k.defaultLine;
        }
    }

    ParseResult finish() {
        // After an error the result carries the problems and no model, so callers must test the
        // model before using it.
        if (!failed_) {
            applyDefaultsWhateverTheCase();
            if (openUI_)
                result_.problems.push_back(
                    {Diagnostic::Severity::Warning,
                     model_->sources.empty() ? std::string() : model_->sources[0].path, 0,
                     cat("*", keyword(openUI_).name, " never closed")});
            result_.model = std::move(model_);
        }
        // The explicit move is needed because `result_` is a member, which a return statement
        // would otherwise copy.
        return std::move(result_);
    }

    // A group the first time it is opened (or, for General, filled): a
    // group opened again keeps its first text, as print servers keep it.
    void noteGroup(std::string_view name, std::string_view text) {
        if (!groupNames_.insert(name).second) return;
        if (text.find('<') != std::string_view::npos) {
            // Decoded as a statement's translation is, a malformed
            // substring as far as it goes.
            std::string decoded(text);
            decodeHexSubstrings(decoded);
            text = model_->rewritten.emplace_back(std::move(decoded));
        }
        model_->groups.push_back({name, text});
    }

    ParseResult result_;
    std::unique_ptr<PpdModel> model_ = std::make_unique<PpdModel>();
    NameIndex mainByName_;
    NameIndex optionByName_;
    // The name looked up last, and its index.
    std::pair<std::string_view, int> lastMain_{std::string_view(), 0};
    std::pair<std::string_view, int> lastOption_{std::string_view(), 0};
    // The keyword of the statement handled last, and its index.
    std::pair<std::string_view, int> lastStatement_{std::string_view(), 0};
    std::vector<Role> roles_;         // by main index - 1
    std::vector<int> defaultTargets_; // of *DefaultK keywords, by main index - 1; 0 until known
    // Position of each UI option among its keyword's, by main and option index.
    PositionMap uiOptionPositions_;
    std::vector<std::string_view> words_; // of the value being split
    std::vector<std::string> stack_;
    std::string_view group_;
    std::unordered_set<std::string_view> groupNames_;
    uint64_t bytesRead_ = 0;
    int subgroups_ = 0;
    int openUI_ = 0;
    uint32_t source_ = 0;
    bool failed_ = false;
};

} // namespace

ParseResult parsePpdFile(const std::string& path) {
    // A path that cannot be resolved is passed on unchanged, so that reading it reports the
    // reason.
    return Parser().run(path, px::resolvedPath(path).value_or(path));
}

ParseResult parsePpdFile(const std::string& path, const std::string& canonical) {
    // For callers that have the resolved path already; it is taken as given and not checked
    // against `path`.
    return Parser().run(path, canonical);
}

ParseResult parsePpdText(const std::string& text, const std::string& name,
                         const std::string& baseDir) {
    // `name` serves for messages and as the source's path, while `baseDir` is where relative
    // includes are looked for.
    return Parser().runText(text, name, baseDir);
}

} // namespace ppdlib
