// How the dialog words what it says: a name in quotes, a list of
// alternatives, and text compared as people type it, in any case.
#ifndef PANE_HARNESS_WORDING_H
#define PANE_HARNESS_WORDING_H

#include <pane_harness/ascii_words.h>
#include <pane_harness/host_words.h>

#include <string>
#include <vector>

namespace pane_harness {

inline std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// "A, B, C"; "none" (in the language in force) for an empty list, so that
// a message always names what there is.
inline std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text.empty() ? hostWords("list.none") : text;
}

// "A or B or C", each alternative on its own: what the dialog offers as
// ways out. "" for an empty list.
inline std::string alternatives(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts)
        text = text.empty() ? part : hostWords("list.or", {{"list", text}, {"last", part}});
    return text;
}

} // namespace pane_harness

#endif
