// `ppdtool check`: the library's checks of a PPD, told which keywords the
// print panes show and with which control.
#include "ppd_check.h"

#include <pane_facts/pane_key_rows.h>

namespace ppdlib {
namespace {

const char* paneTitle(const std::string& pane) {
    if (pane == "finishing") return "Finishing";
    if (pane == "setup") return "Setup";
    return "Image Layout";
}

} // namespace

std::vector<PpdProblem> checkPpd(const std::string& path) {
    std::vector<ShownKeyword> shown;
    for (const auto& row : pane_facts::kPaneKeyRows)
        if (std::string(row.pane) != "dialog") // no control of its own
            shown.push_back({row.keyword, paneTitle(row.pane), row.checkbox});
    return checkPpd(path, shown);
}

} // namespace ppdlib
