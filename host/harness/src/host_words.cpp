// pdehost's sentences: the built-in tables read once, the one that fits the
// preferred languages chosen at every lookup (the server changes them from
// one dialog to the next), and placeholders filled in.
#include <pane_harness/host_words.h>

#include <pane_harness/ascii_words.h>
#include <platform/invariant.h>

#include "cf_text.h"
#include "word_sources.h"

#include <algorithm>

namespace pane_harness {
namespace {

// Turns a key and named values into a sentence. Each lookup asks Core Foundation which table's
// language suits the user best and reads that table, then the English one for a key it lacks. That
// fallback relies on readTables putting English at the front of the vector. The tables sit in a
// function static that is const once built, so references into them stay valid between calls.
// Faulty lines are gathered in a table's problems, not thrown.
constexpr const char* kEnglish = "en";

// "KEY = text" a line; blank lines and lines that begin with "#" say nothing.
WordTable readTable(const WordSource& source) {
    WordTable table{source.language, {}, {}};
    std::string_view text(source.text);
    int number = 0;
    while (!text.empty()) {
        // A last line without a newline ends at text.size(), and the min below keeps remove_prefix
        // within the view: with "a = b" left, end is 5 and 5 characters go, not 6.
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string line = trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        // Counted before blank and comment lines are skipped, so that a problem names the line as
        // an editor shows it.
        ++number;
        if (line.empty() || line.front() == '#') continue;
        const size_t equals = line.find('=');
        // Only the first "=" splits, so a sentence may hold others; a line without one and a line
        // with nothing before it both end as an empty key.
        const std::string key = equals == std::string::npos ? "" : trimmed(line.substr(0, equals));
        if (key.empty()) {
            table.problems.push_back(table.language + ".txt:" + std::to_string(number) +
                                     ": not KEY = text");
            continue;
        }
        // emplace leaves the first text in place when a key comes again.
        if (!table.sentence.emplace(key, trimmed(line.substr(equals + 1))).second)
            table.problems.push_back(table.language + ".txt:" + std::to_string(number) + ": " +
                                     key + " given twice");
    }
    return table;
}

std::vector<WordTable> readTables() {
    std::vector<WordTable> tables;
    for (size_t i = 0; i < kWordSourceCount; ++i)
        tables.push_back(readTable(kWordSources[i]));
    // Callers take front() for English; the other tables keep their order.
    std::stable_partition(tables.begin(), tables.end(),
                          [](const WordTable& t) { return t.language == kEnglish; });
    R4400_INVARIANT(!tables.empty() && tables.front().language == kEnglish,
                    "the English table is built in");
    return tables;
}

// The table that fits the preferred languages best, as the bundles choose
// their localization; English when none does.
const WordTable& tableInForce() {
    const std::vector<WordTable>& tables = hostWordTables();
    px::CFHolder<CFMutableArrayRef> names(
        CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
    if (!names) return tables.front();
    for (const WordTable& table : tables) {
        px::CFHolder<CFStringRef> name(makeString(table.language));
        // The array retains the name, so the holder can release its own reference after each pass.
        if (name) CFArrayAppendValue(names.get(), name.get());
    }
    px::CFHolder<CFArrayRef> best(CFBundleCopyPreferredLocalizationsFromArray(names.get()));
    if (!best || CFArrayGetCount(best.get()) == 0) return tables.front();
    const std::string chosen =
        toString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(best.get(), 0)));
    for (const WordTable& table : tables)
        if (table.language == chosen) return table;
    return tables.front();
}

} // namespace

const std::vector<WordTable>& hostWordTables() {
    static const std::vector<WordTable> tables = readTables();
    return tables;
}

std::string hostWordsLanguage() {
    return tableInForce().language;
}

std::string hostWords(std::string_view key, std::initializer_list<WordValue> values) {
    const WordTable& english = hostWordTables().front();
    const WordTable& table = tableInForce();
    const std::string wanted(key);
    auto found = table.sentence.find(wanted);
    if (found == table.sentence.end()) found = english.sentence.find(wanted);
    R4400_INVARIANT(found != english.sentence.end(), "every sentence pdehost says is in English");
    if (found == english.sentence.end()) return wanted;
    const std::string& text = found->second;
    std::string said;
    size_t at = 0;
    // With "Hi {who}!" and who = Ann, open is 3 and close is 7: "Hi " is copied, "Ann" added, and
    // at becomes 8, leaving "!" for the append after the loop. Values go straight into said, so
    // braces inside a value are not expanded. A "{" that is never closed ends the loop and is
    // copied as it stands, as is a placeholder without a value.
    while (at < text.size()) {
        const size_t open = text.find('{', at);
        const size_t close = open == std::string::npos ? open : text.find('}', open);
        if (close == std::string::npos) break;
        said.append(text, at, open - at);
        const std::string_view name(text.data() + open + 1, close - open - 1);
        auto value = std::find_if(values.begin(), values.end(),
                                  [&](const WordValue& v) { return v.name == name; });
        if (value != values.end())
            said += value->value;
        else
            said.append(text, open, close - open + 1);
        at = close + 1;
    }
    said.append(text, std::min(at, text.size()), std::string::npos);
    return said;
}

std::map<std::string, std::string> hostWordsStartingWith(std::string_view prefix) {
    std::map<std::string, std::string> found;
    const WordTable& table = tableInForce();
    // The table in force goes first because emplace keeps the first text for a key; English then
    // fills only the gaps.
    for (const WordTable* one : {&table, &hostWordTables().front()})
        for (const auto& [key, text] : one->sentence)
            if (std::string_view(key).substr(0, prefix.size()) == prefix) found.emplace(key, text);
    return found;
}

std::set<std::string> placeholdersOf(const std::string& text) {
    std::set<std::string> names;
    size_t at = 0;
    while ((at = text.find('{', at)) != std::string::npos) {
        // Pairs braces as hostWords does: "{a{b}" yields the one name "a{b".
        const size_t close = text.find('}', at);
        if (close == std::string::npos) break;
        names.insert(text.substr(at + 1, close - at - 1));
        at = close + 1;
    }
    return names;
}

} // namespace pane_harness
