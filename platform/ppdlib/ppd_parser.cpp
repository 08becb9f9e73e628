// Statements to the model: *Include, UI keywords and their options, groups,
// defaults, constraints and order dependencies, with what `check` reports.
#include "ppd_parser.h"

#include "ppd_header.h"
#include "ppd_lexer.h"

#include "corefoundation/file_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace ppdlib {

const Diagnostic* ParseResult::firstError() const {
    for (const auto& d : problems)
        if (d.severity == Diagnostic::Severity::Error) return &d;
    return nullptr;
}

namespace {

std::string stripStar(std::string_view s) {
    if (!s.empty() && s[0] == '*') s.remove_prefix(1);
    return std::string(s);
}

std::vector<std::string> splitBlanks(std::string_view s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
            ++i;
        size_t start = i;
        while (i < s.size() && !(s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
            ++i;
        if (i > start) out.emplace_back(s.substr(start, i - start));
    }
    return out;
}

// "Name/Translation" of *OpenGroup and *OpenSubGroup: the name.
std::string groupName(std::string_view value) {
    size_t slash = value.find('/');
    std::string_view name = value.substr(0, slash);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    return std::string(name);
}

class Parser {
  public:
    ParseResult run(const std::string& path) {
        std::string text;
        SourceFile src;
        if (!readFile(path, text, src)) {
            result_.unreadable = true;
            return finish();
        }
        model_->sources.push_back(src);
        stack_.push_back(px::resolvedPath(path).value_or(path));
        parseText(text, path, px::folderOf(path), 0, 0);
        return finish();
    }

    ParseResult runText(const std::string& text, const std::string& name, const std::string& dir) {
        model_->sources.push_back({name, text.size(), 0});
        parseText(text, name, dir, 0, 0);
        return finish();
    }

  private:
    struct Place {
        std::string file;
        int line = 0;
    };

    void warn(const Place& at, std::string msg) {
        result_.problems.push_back(
            {Diagnostic::Severity::Warning, at.file, at.line, std::move(msg)});
    }
    void error(const Place& at, std::string msg) {
        result_.problems.push_back({Diagnostic::Severity::Error, at.file, at.line, std::move(msg)});
        failed_ = true;
    }

    bool readFile(const std::string& path, std::string& text, SourceFile& src,
                  const Place* from = nullptr) {
        Place at = from ? *from : Place{path, 0};
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            error(at,
                  (from ? "cannot read included file " + path : std::string("cannot read file")) +
                      ": " + std::strerror(errno));
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            error(at,
                  (from ? "included " + path + " is" : std::string("is")) + " not a regular file");
            return false;
        }
        if (static_cast<uint64_t>(st.st_size) > kMaxPpdFileBytes) {
            error(at, (from ? "included " + path : std::string("file")) + " larger than " +
                          std::to_string(kMaxPpdFileBytes >> 20) + " MiB");
            return false;
        }
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            error(at,
                  (from ? "cannot read included file " + path : std::string("cannot read file")) +
                      ": " + std::strerror(errno));
            return false;
        }
        text.resize(static_cast<size_t>(st.st_size));
        size_t got = std::fread(text.data(), 1, text.size(), f);
        std::fclose(f);
        text.resize(got);
        src.path = px::resolvedPath(path).value_or(path);
        src.size = static_cast<uint64_t>(st.st_size);
        src.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        return true;
    }

    // `source` is the file's index in the model's sources, which every
    // constraint records so that a rule can be traced to its line.
    void parseText(const std::string& text, const std::string& file, const std::string& dir,
                   int depth, size_t source) {
        const size_t outerSource = source_;
        source_ = source;
        parseStatements(text, file, dir, depth);
        source_ = outerSource;
    }

    void parseStatements(const std::string& text, const std::string& file, const std::string& dir,
                         int depth) {
        // Files pulled in by *Include are fragments and carry no header.
        if (depth == 0 && !checkPpdHeader(text, file, result_.problems)) {
            failed_ = true;
            return;
        }
        std::vector<Statement> statements;
        if (!lexPpd(text, file, statements, result_.problems)) {
            failed_ = true;
            return;
        }
        for (auto& st : statements) {
            if (failed_) return;
            handle(st, Place{file, st.line}, dir, depth);
        }
    }

    void include(const Statement& st, const Place& at, const std::string& dir, int depth) {
        if (st.value.empty()) {
            error(at, "*Include without a file name");
            return;
        }
        std::string path = st.value[0] == '/' ? st.value : dir + "/" + st.value;
        if (depth + 1 > kMaxIncludeDepth) {
            error(at, "*Include nested deeper than " + std::to_string(kMaxIncludeDepth));
            return;
        }
        // A file that cannot be resolved is kept as written: reading it fails
        // next, naming the reason.
        std::string canon = px::resolvedPath(path).value_or(path);
        if (std::find(stack_.begin(), stack_.end(), canon) != stack_.end()) {
            error(at, "*Include loop: " + st.value + " includes itself");
            return;
        }
        std::string text;
        SourceFile src;
        if (!readFile(path, text, src, &at)) return;
        model_->sources.push_back(src);
        stack_.push_back(canon);
        parseText(text, path, px::folderOf(path), depth + 1, model_->sources.size() - 1);
        stack_.pop_back();
    }

    // The main index (from 1) of a keyword, interning it when new.
    int mainIndex(const std::string& name, const Place& at) {
        auto [it, added] = mainByName_.try_emplace(name, static_cast<int>(model_->keywords.size()));
        if (added) {
            if (model_->keywords.size() >= kMaxIndexCount) {
                tooLarge(at, "more than 32767 main keywords");
                mainByName_.erase(it);
                return 0;
            }
            model_->keywords.push_back({});
            model_->keywords.back().name = name;
        }
        return it->second + 1;
    }

    int optionIndex(const std::string& name, const Place& at) {
        if (name.empty()) return 0;
        auto [it, added] =
            optionByName_.try_emplace(name, static_cast<int>(model_->optionKeywords.size()));
        if (added) {
            if (model_->optionKeywords.size() >= kMaxIndexCount) {
                tooLarge(at, "more than 32767 option keywords");
                optionByName_.erase(it);
                return 0;
            }
            model_->optionKeywords.push_back(name);
        }
        return it->second + 1;
    }

    void tooLarge(const Place& at, const std::string& what) {
        if (!failed_) result_.tooLarge = true;
        error(at, what + ": too many for 16-bit indexes");
    }

    MainKeyword& keyword(int index) { return model_->keywords[static_cast<size_t>(index - 1)]; }

    void handle(const Statement& st, const Place& at, const std::string& dir, int depth) {
        const std::string& k = st.keyword;
        if (k == "Include") {
            include(st, at, dir, depth);
            return;
        }
        int self = mainIndex(k, at);
        if (!self) return;

        if (k == "OpenUI" || k == "JCLOpenUI") return openUI(st, at, k == "JCLOpenUI");
        if (k == "CloseUI" || k == "JCLCloseUI") return closeUI(st, at);
        if (k == "OpenGroup") {
            if (!group_.empty()) warn(at, "*OpenGroup inside the group " + group_);
            group_ = groupName(st.value);
            if (group_.empty()) warn(at, "*OpenGroup without a name");
            return;
        }
        if (k == "CloseGroup") {
            if (group_.empty())
                warn(at, "*CloseGroup without *OpenGroup");
            else if (groupName(st.value) != group_)
                warn(at, "*CloseGroup " + groupName(st.value) + " closes the group " + group_);
            group_.clear();
            subgroups_ = 0;
            return;
        }
        if (k == "OpenSubGroup") {
            if (group_.empty()) warn(at, "*OpenSubGroup outside a group");
            ++subgroups_;
            return;
        }
        if (k == "CloseSubGroup") {
            if (subgroups_ == 0)
                warn(at, "*CloseSubGroup without *OpenSubGroup");
            else
                --subgroups_;
            return;
        }
        if (k == "UIConstraints" || k == "NonUIConstraints") return constraint(st, at);
        if (k == "cupsUIConstraints" || k == "cupsUIResolver") multiConstraint(st, at);
        if (k == "OrderDependency" || k == "NonUIOrderDependency") return orderDependency(st, at);
        if (k == "LanguageEncoding" && st.option.empty()) model_->languageEncoding = st.value;

        if (k.size() > 7 && k.compare(0, 7, "Default") == 0 && st.option.empty()) {
            int target = mainIndex(k.substr(7), at);
            if (!target) return;
            MainKeyword& t = keyword(target);
            // A later statement overrides an earlier one, as readers of PPDs
            // have always taken it.
            // "*DefaultK: Option/Text" names Option: a keyword never holds a '/'.
            std::string option = st.value.substr(0, st.value.find('/'));
            while (!option.empty() && (option.back() == ' ' || option.back() == '\t'))
                option.pop_back();
            if (t.hasDefault && t.defaultOption != option)
                warn(at, "*" + k + " given again; " + option + " replaces " + t.defaultOption);
            t.defaultOption = option;
            t.hasDefault = true;
            t.defaultFile = at.file;
            t.defaultLine = at.line;
        }

        MainKeyword& mk = keyword(self);
        if (st.option.empty()) {
            mk.ownValue = st.value;
            mk.hasOwnValue = true;
            return;
        }
        if (!optionIndex(st.option, at)) return;
        OptionEntry entry{st.option, st.hasTranslation ? st.translation : std::string(), st.value,
                          st.line};
        if (mk.isUI) {
            if (openUI_ != self)
                warn(at, "option " + st.option + " of *" + k + " outside its *OpenUI");
            auto [pos, added] = uiOptionNames_[self].try_emplace(st.option, mk.uiOptions.size());
            if (!added) {
                // Keeps its place; the later translation and value win.
                warn(at, "option " + st.option + " of *" + k + " given twice");
                mk.uiOptions[pos->second] = std::move(entry);
                return;
            }
            if (mk.uiOptions.size() >= kMaxIndexCount) {
                tooLarge(at, "more than 32767 options of *" + k);
                return;
            }
            mk.uiOptions.push_back(std::move(entry));
        } else {
            mk.otherOptions.push_back(std::move(entry));
        }
    }

    void openUI(const Statement& st, const Place& at, bool jcl) {
        if (st.option.empty() || st.option[0] != '*') {
            warn(at, std::string(jcl ? "*JCLOpenUI" : "*OpenUI") + " without a *keyword ignored");
            return;
        }
        std::string name = stripStar(st.option);
        if (openUI_) {
            warn(at, "*" + name + " opened before *" + keyword(openUI_).name + " was closed");
        }
        int index = mainIndex(name, at);
        if (!index) return;
        MainKeyword& mk = keyword(index);
        if (mk.isUI) warn(at, "*" + name + " opened a second time");
        std::string type = splitBlanks(st.value).empty() ? "" : splitBlanks(st.value)[0];
        if (type == "PickOne")
            mk.uiType = UIType::PickOne;
        else if (type == "PickMany")
            mk.uiType = UIType::PickMany;
        else if (type == "Boolean")
            mk.uiType = UIType::Boolean;
        else if (!mk.isUI) {
            warn(at, "unknown UI type \"" + st.value + "\" of *" + name + "; PickOne assumed");
            mk.uiType = UIType::PickOne;
        }
        if (!mk.isUI) {
            mk.isUI = true;
            mk.isJCL = jcl;
            mk.rawTranslation = st.hasTranslation ? st.translation : std::string();
            mk.group = group_.empty() ? "General" : group_;
            mk.uiFile = at.file;
            mk.uiLine = at.line;
            if (!mk.uiOptions.empty() || !mk.otherOptions.empty()) {
                // Options given before the *OpenUI become the keyword's options.
                warn(at, "options of *" + name + " appear before its *OpenUI");
                for (auto& e : mk.otherOptions)
                    if (uiOptionNames_[index].try_emplace(e.keyword, mk.uiOptions.size()).second)
                        mk.uiOptions.push_back(e);
                mk.otherOptions.clear();
            }
        }
        openUI_ = index;
    }

    void closeUI(const Statement& st, const Place& at) {
        std::string name = stripStar(st.value);
        if (!openUI_) {
            warn(at, "*CloseUI: *" + name + " without *OpenUI");
            return;
        }
        if (name != keyword(openUI_).name)
            warn(at, "*CloseUI: *" + name + " closes *" + keyword(openUI_).name);
        openUI_ = 0;
    }

    void constraint(const Statement& st, const Place& at) {
        auto words = splitBlanks(st.value);
        Constraint c;
        c.line = at.line;
        c.source = source_;
        c.nonUI = st.keyword == "NonUIConstraints";
        size_t i = 0;
        auto keywordAt = [&](std::string& key, std::string& option) {
            if (i >= words.size() || words[i][0] != '*' || words[i].size() < 2) return false;
            key = words[i++].substr(1);
            if (i < words.size() && words[i][0] != '*') option = words[i++];
            return true;
        };
        if (!keywordAt(c.key1, c.option1) || !keywordAt(c.key2, c.option2) || i != words.size()) {
            warn(at, "malformed *" + st.keyword + " \"" + st.value + "\" ignored");
            return;
        }
        if (!mainIndex(c.key1, at) || !mainIndex(c.key2, at)) return;
        if (!c.option1.empty() && !optionIndex(c.option1, at)) return;
        if (!c.option2.empty() && !optionIndex(c.option2, at)) return;
        model_->constraints.push_back(std::move(c));
    }

    // "*cupsUIConstraints NAME: "*K1 O1 *K2 ..."" and its resolver: keywords,
    // each with an optional option (a resolver names them all). A rule of one
    // keyword is kept: print servers hold it whenever its one term holds.
    void multiConstraint(const Statement& st, const Place& at) {
        const bool resolver = st.keyword == "cupsUIResolver";
        auto words = splitBlanks(st.value);
        MultiConstraint rule;
        rule.name = st.option;
        rule.line = at.line;
        rule.source = source_;
        // Print servers keep a rule without a name too.
        bool ok = true;
        for (size_t i = 0; ok && i < words.size();) {
            if (words[i][0] != '*' || words[i].size() < 2) {
                ok = false;
                break;
            }
            ConstraintTerm term{words[i++].substr(1), {}};
            if (i < words.size() && words[i][0] != '*') term.option = words[i++];
            if (resolver && term.option.empty()) ok = false;
            rule.terms.push_back(std::move(term));
        }
        if (!ok || rule.terms.empty()) {
            warn(at,
                 "malformed *" + st.keyword + " " + st.option + " \"" + st.value + "\" ignored");
            return;
        }
        for (const auto& term : rule.terms) {
            if (!mainIndex(term.keyword, at)) return;
            if (!term.option.empty() && !optionIndex(term.option, at)) return;
        }
        (resolver ? model_->resolvers : model_->multiConstraints).push_back(std::move(rule));
    }

    void orderDependency(const Statement& st, const Place& at) {
        auto words = splitBlanks(st.value);
        static const std::pair<const char*, OrderSection> kSections[] = {
            {"ExitServer", OrderSection::ExitServer},       {"Prolog", OrderSection::Prolog},
            {"DocumentSetup", OrderSection::DocumentSetup}, {"PageSetup", OrderSection::PageSetup},
            {"JCLSetup", OrderSection::JCLSetup},           {"AnySetup", OrderSection::AnySetup}};
        OrderSection section = OrderSection::None;
        float order = 0;
        bool ok =
            words.size() >= 3 && words.size() <= 4 && words[2][0] == '*' && words[2].size() > 1;
        if (ok) {
            char* end = nullptr;
            order = std::strtof(words[0].c_str(), &end);
            ok = end && *end == 0;
            for (const auto& [name, value] : kSections)
                if (words[1] == name) section = value;
            ok = ok && section != OrderSection::None;
        }
        if (!ok) {
            warn(at, "malformed *" + st.keyword + " \"" + st.value + "\"");
            return;
        }
        // Print servers give the order to the keyword whose *OpenUI is open,
        // whatever keyword the statement names, and drop it outside one;
        // so does the library, for the job's code to come out alike.
        // *NonUIOrderDependency orders a keyword that has no *OpenUI.
        int target = st.keyword == "OrderDependency" ? openUI_ : mainIndex(words[2].substr(1), at);
        if (!target) {
            warn(at, "*" + st.keyword + " outside an *OpenUI ignored");
            return;
        }
        if (words[2].substr(1) != keyword(target).name)
            warn(at, "*" + st.keyword + " names " + words[2] + " inside *" + keyword(target).name +
                         "; taken for *" + keyword(target).name);
        keyword(target).orderSection = section;
        keyword(target).order = order;
    }

    // A *Default statement applies to the UI keyword of its name, and to one
    // whose name differs only in letter case when none is spelled alike, as
    // readers of PPDs have always matched it (*DefaultColorMODEL: CMYK).
    void applyDefaultsWhateverTheCase() {
        std::unordered_map<std::string, MainKeyword*> uiByFoldedName;
        for (auto& k : model_->keywords)
            if (k.isUI) uiByFoldedName.emplace(foldCase(k.name), &k);
        for (const auto& k : model_->keywords) {
            if (!k.hasDefault || k.isUI || !k.uiOptions.empty()) continue;
            auto it = uiByFoldedName.find(foldCase(k.name));
            if (it == uiByFoldedName.end() || it->second->hasDefault) continue;
            MainKeyword& ui = *it->second;
            warn({k.defaultFile, k.defaultLine},
                 "*Default" + k.name + " is taken as the default of *" + ui.name);
            ui.defaultOption = k.defaultOption;
            ui.hasDefault = true;
            ui.defaultFile = k.defaultFile;
            ui.defaultLine = k.defaultLine;
        }
    }

    static std::string foldCase(std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    }

    ParseResult finish() {
        if (!failed_) {
            applyDefaultsWhateverTheCase();
            if (openUI_)
                warn({model_->sources.empty() ? "" : model_->sources[0].path, 0},
                     "*" + keyword(openUI_).name + " never closed");
            result_.model = std::move(model_);
        }
        return std::move(result_);
    }

    ParseResult result_;
    std::unique_ptr<PpdModel> model_ = std::make_unique<PpdModel>();
    std::unordered_map<std::string, int> mainByName_;
    std::unordered_map<std::string, int> optionByName_;
    // Position of each UI option, by main index.
    std::unordered_map<int, std::unordered_map<std::string, size_t>> uiOptionNames_;
    std::vector<std::string> stack_;
    std::string group_;
    int subgroups_ = 0;
    int openUI_ = 0;
    size_t source_ = 0;
    bool failed_ = false;
};

} // namespace

ParseResult parsePpdFile(const std::string& path) {
    return Parser().run(path);
}

ParseResult parsePpdText(const std::string& text, const std::string& name,
                         const std::string& baseDir) {
    return Parser().runText(text, name, baseDir);
}

} // namespace ppdlib
