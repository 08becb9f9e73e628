// What is left alive once the dialog is gone, from the platform's counts.
#include <pane_harness/print_dialog.h>

#include <vector>

namespace pane_harness {

// The three counts are taken before the report's text is built. The text takes two calls: the
// first, with a one-byte buffer, is there for the length it returns, and the second fills a buffer
// of that length plus one for the ending zero.
LeakReport checkLeaks() {
    LeakReport report;
    report.objects = PXLiveObjectCountAll();
    report.windows = PXLiveWindowCount();
    report.controls = PXLiveControlCount();
    char probe[1];
    size_t needed = PXLiveObjectReport(probe, sizeof probe);
    std::vector<char> text(needed + 1, '\0');
    PXLiveObjectReport(text.data(), text.size());
    report.detail = text.data();
    return report;
}

std::string LeakReport::describe() const {
    if (clean()) return "no objects, windows or controls left alive";
    std::string line = "left alive: " + std::to_string(objects) + " objects";
    std::string types;
    // The report's lines are joined into one: "A 2\nB 1\n" becomes "A 2;B 1;", and the loop below
    // drops the last semicolon.
    for (char c : detail)
        types += c == '\n' ? ';' : c;
    while (!types.empty() && types.back() == ';')
        types.pop_back();
    if (!types.empty()) line += " (" + types + ")";
    line += ", " + std::to_string(windows) + " windows, " + std::to_string(controls) + " controls";
    return line;
}

} // namespace pane_harness
