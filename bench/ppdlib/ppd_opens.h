// One open and close of a PPD, ours and the reference parser's, as the PPD
// benchmarks time them.
#pragma once

#include <platform/ppd_library.h>

#include <cups/ppd.h>

#include <string>

namespace bench {

// Opens the PPD through the library (compiling or mapping its image) and
// closes it; false when it does not open.
inline bool openOurs(const std::string& path) {
    PPDContextViel* ppd = nullptr;
    if (PXPPDOpenCompiledPPDFile(path.c_str(), &ppd) != noErr) return false;
    ppdCloseCompiledPPDFromTicket(ppd, nullptr);
    return true;
}

// Opens the PPD with libcups and closes it; false when it does not open.
inline bool openLibcups(const std::string& path) {
    ppd_file_t* ppd = ppdOpenFile(path.c_str());
    if (!ppd) return false;
    ppdClose(ppd);
    return true;
}

} // namespace bench
