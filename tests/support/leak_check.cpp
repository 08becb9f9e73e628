/*
 * Asks the runtime and the toolbox for their live counts and joins the nonzero ones into one line,
 * so an empty string means nothing is left.
 */
#include "leak_check.h"

#include <platform/core_objects.h>
#include <platform/toolbox.h>

#include <vector>

namespace test_support {

namespace {

// "CFString: 2, CFArray: 1" from the runtime's report, uncut.
std::string objectTypes() {
    // The first call, with a one-byte buffer, serves only to learn the report's length; the second
    // fills a buffer of that size plus the terminator.
    char probe[1];
    const size_t needed = PXLiveObjectReport(probe, sizeof probe);
    std::vector<char> text(needed + 1, '\0');
    PXLiveObjectReport(text.data(), text.size());
    std::string types;
    for (const char* c = text.data(); *c != '\0'; ++c)
        types += *c == '\n' ? std::string(", ") : std::string(1, *c);
    // A newline at the report's end has become ", " as well, so it is trimmed here.
    while (!types.empty() && (types.back() == ' ' || types.back() == ','))
        types.pop_back();
    return types;
}

void add(std::string& line, const char* what, CFIndex count, const std::string& detail = "") {
    if (count == 0) return;
    if (!line.empty()) line += "; ";
    line += std::string(what) + ": " + std::to_string(count) + detail;
}

} // namespace

// Windows and controls are subtracted from the toolbox total, so each is reported once: a total of
// 5 with 1 window and 3 controls leaves 1.
std::string leftAlive() {
    std::string line;
    const CFIndex objects = PXLiveObjectCountAll();
    add(line, "objects", objects, objects != 0 ? " (" + objectTypes() + ")" : "");
    const CFIndex windows = PXLiveWindowCount();
    const CFIndex controls = PXLiveControlCount();
    add(line, "windows", windows);
    add(line, "controls", controls);
    // The toolbox counts every control, a window's root among them, with
    // its events, nibs and alerts.
    add(line, "events, nibs and alerts", PXLiveToolboxObjectCount() - windows - controls);
    return line;
}

} // namespace test_support
