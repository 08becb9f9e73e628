// The words of a PPD that pdehost's command line takes, for completing a
// command line as it is typed.
#ifndef PANE_HARNESS_PPD_WORDS_H
#define PANE_HARNESS_PPD_WORDS_H

#include <string>
#include <vector>

namespace pane_harness {

enum class PPDWords {
    Papers,    // --paper: every PageSize option
    Choices,   // -o and set: KEYWORD=OPTION for each keyword a pane may show
    Equipment, // --installed: KEYWORD=OPTION for each installable unit
};

// The words of the PPD at ppdPath, keywords in order of their names and each
// keyword's options in the PPD's order; throws HarnessError(BadInput) naming
// the file when it cannot be read.
std::vector<std::string> ppdWords(const std::string& ppdPath, PPDWords which);

} // namespace pane_harness

#endif
