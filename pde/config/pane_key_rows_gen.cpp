// Writes <pane_facts/pane_key_rows.h>, the panes' keywords for the programs
// that must not link pane code, from the key definition itself: the
// preprocessor reads the rows, so a row wrapped over lines is read as any
// other. Usage: pane_key_rows_gen OUT. The file is rewritten only when its
// text changes, so that what includes it is not rebuilt.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

void row(std::ostringstream& out, const char* pane, const char* keyword, bool checkbox) {
    out << "    {\"" << pane << "\", \"" << keyword << "\", " << (checkbox ? "true" : "false")
        << "},\n";
}

constexpr bool kCheckbox = true;
constexpr bool kPopup = false;

std::string headerText() {
    std::ostringstream out;
    out << "// Generated from pde/config/pane_keys.def at build time: do not edit.\n"
           "// The keywords of each pane's key table, in table order, and whether the\n"
           "// pane shows the keyword as a checkbox (else as a popup menu); then the\n"
           "// keywords that the dialog itself governs, as pane \"dialog\" with no control.\n"
           "#pragma once\n\n"
           "namespace pane_facts {\n\n"
           "struct PaneKeyRow {\n"
           "    const char* pane; // finishing, setup, image-layout; dialog\n"
           "    const char* keyword;\n"
           "    bool checkbox;\n"
           "};\n\n"
           "inline constexpr PaneKeyRow kPaneKeyRows[] = {\n";
#define FINISHING_KEY(keyword, control, ctrlID, labelID, rowAdvance, label)                        \
    row(out, "finishing", #keyword, k##control);
#include <pane_keys.def>
#define SETUP_KEY(keyword, control, ctrlID, labelID, rowAdvance, label)                            \
    row(out, "setup", #keyword, k##control);
#include <pane_keys.def>
#define IMAGE_LAYOUT_KEY(keyword, control, ctrlID, labelID, rowAdvance, label)                     \
    row(out, "image-layout", #keyword, k##control);
#include <pane_keys.def>
#define DIALOG_KEY(keyword) row(out, "dialog", #keyword, false);
#include <pane_keys.def>
    out << "};\n\n} // namespace pane_facts\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: pane_key_rows_gen OUT\n";
        return 2;
    }
    const std::string text = headerText();
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream old;
    old << in.rdbuf();
    if (in.is_open() && old.str() == text) return 0;
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "pane_key_rows_gen: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
