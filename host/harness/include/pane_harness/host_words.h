// pdehost's own sentences in the user's language: one table per language
// (host/harness/words/LL.txt, built in), English the fallback, chosen by the
// preferred languages the pane bundles choose their localization by.
#ifndef PANE_HARNESS_HOST_WORDS_H
#define PANE_HARNESS_HOST_WORDS_H

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pane_harness {

// A placeholder's text: {name} in a sentence is replaced by value.
struct WordValue {
    std::string_view name;
    std::string value;
};

// The sentence of key in the table that fits the preferred languages best,
// else in English, its placeholders filled from values (one not given is
// left as written); the key itself when English has no such sentence.
std::string hostWords(std::string_view key, std::initializer_list<WordValue> values = {});

// The language of the table in force: "en" when none fits the preferred
// languages better.
std::string hostWordsLanguage();

// Every sentence whose key begins with prefix, in the table in force (the
// English one where it lacks the key), placeholders as written.
std::map<std::string, std::string> hostWordsStartingWith(std::string_view prefix);

// One table as its file holds it.
struct WordTable {
    std::string language;                        // "en", "fr", "de_CH"
    std::map<std::string, std::string> sentence; // by key
    std::vector<std::string> problems;           // lines that are no entry, keys given twice
};

// Every built-in table, English first. Never empty.
const std::vector<WordTable>& hostWordTables();

// The names of the {name} placeholders of text.
std::set<std::string> placeholdersOf(const std::string& text);

} // namespace pane_harness

#endif
