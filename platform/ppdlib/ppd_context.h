// What an opened PPD context holds. Shared by the C entry points.
#pragma once

#include "ppd_cache.h"
#include "ppd_localize.h"

#include <platform/ppd_library.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct PPDContextViel {
    std::unique_ptr<ppdlib::CompiledPpd> ppd;
    // Per UI option, whether the equipment rules it out and by which rules;
    // shared with the image's other contexts that read the same equipment.
    std::shared_ptr<const ppdlib::OptionStates> states;
    char* constraintList = nullptr;        // what the constraint handle designates
    std::map<uint32_t, std::string> paths; // source paths handed out, terminated
    // The PPD's texts in the user's language, chosen when the context opens
    // (after ppd, so it goes first).
    std::unique_ptr<ppdlib::Localizer> localizer;
};

namespace ppdlib {

// Sets what PXPPDGetLastError reports on this thread: where, then what.
// Never throws, so that the handler that reports a lack of memory cannot
// fail in its turn; a message that does not fit leaves it empty.
void setLastError(std::string_view where, std::string_view what = {}) noexcept;
// Opens `path` into a new context; on failure sets the last error. Throws
// std::bad_alloc when memory runs out.
OSStatus openContext(const std::string& path, PPDContextViel** context);
// A new context over an image already open. Throws std::bad_alloc.
PPDContextViel* contextOver(std::unique_ptr<CompiledPpd> ppd);

} // namespace ppdlib
