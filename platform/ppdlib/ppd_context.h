// What an opened PPD context holds. Shared by the C entry points.
#pragma once

#include "ppd_cache.h"

#include <platform/ppd_library.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

struct PPDContextViel {
    std::unique_ptr<ppdlib::CompiledPpd> ppd;
    std::vector<UInt8> states; // per UI option, this context's own
    // Per UI option, the rules by which the equipment rules it out.
    std::vector<std::vector<int32_t>> stateRules;
    char* constraintList = nullptr;        // what the constraint handle designates
    std::map<uint32_t, std::string> paths; // source paths handed out, terminated
};

namespace ppdlib {

void setLastError(std::string message);
// Opens `path` into a new context; on failure sets the last error.
OSStatus openContext(const std::string& path, PPDContextViel** context);

} // namespace ppdlib
