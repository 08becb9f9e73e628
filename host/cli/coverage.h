// What of a PPD the dialog shows: the UI keywords of each pane's table that
// the PPD has, those the dialog itself governs, and those no pane shows:
// the Printer Features, which the dialog offers in a view of its own, and
// the rest (the installable options, PageRegion that follows the paper).
#ifndef PDEHOST_COVERAGE_H
#define PDEHOST_COVERAGE_H

#include <pane_harness/print_dialog.h>

#include <string>
#include <vector>

namespace pane_harness::pdehost {

struct CoveredKeyword {
    std::string keyword;
    std::string translation; // UTF-8; the keyword when the PPD gives none
    std::string group;       // the top-level group, "General" outside any
};

struct PaneCoverage {
    std::string pane;                     // its title
    std::vector<CoveredKeyword> keywords; // in the pane's table order
};

struct Coverage {
    std::vector<PaneCoverage> panes;    // the dialog's panes, in folder order
    std::vector<CoveredKeyword> dialog; // the keywords the dialog sets itself
    std::vector<CoveredKeyword> none;   // every other UI keyword, in file order
    // Of those, the ones the Printer Features view offers, in file order.
    std::vector<CoveredKeyword> features;
};

// The coverage of the PPD at path by the panes given; throws
// HarnessError(BadInput) when the PPD cannot be read.
Coverage coverageOf(const std::string& path, const std::vector<PaneInfo>& panes);

// Each pane's block, the dialog's, the Printer Features and what is left
// of no pane's ("No pane"): each keyword in one block.
std::string coverageText(const Coverage& coverage);
// {"panes": [{"pane": title, "keywords": [{"keyword", "translation",
// "group"}]}], "dialog": [...], "none": [...], "features": [...]}, one line;
// "none" holds every keyword of "features" too.
std::string coverageJson(const Coverage& coverage);

} // namespace pane_harness::pdehost

#endif
