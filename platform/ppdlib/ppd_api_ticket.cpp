// The entry points that read the printer-info ticket.
#include "ppd_context.h"
#include "ppd_installable.h"
#include "printcore/ticket_table.h"

#include <cstring>
#include <new>
#include <vector>

using namespace ppdlib;

namespace {

bool utf8Of(CFTypeRef value, std::string& out) {
    if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return false;
    auto s = static_cast<CFStringRef>(value);
    // At most three bytes of UTF-8 for each UTF-16 unit.
    out.assign(static_cast<size_t>(CFStringGetLength(s)) * 3 + 1, '\0');
    if (!CFStringGetCString(s, out.data(), static_cast<CFIndex>(out.size()), kCFStringEncodingUTF8))
        return false;
    out.resize(std::strlen(out.c_str()));
    return true;
}

// The image every open from one printer-info ticket sees, held by the
// ticket for as long as it lives: the dialog that owns the ticket takes
// its keyword and option indexes from one open and uses them in the next,
// so all of them must read the one image, even when the PPD is replaced
// or deleted while the dialog runs: the rules it enforces and the reasons it
// gives for them come from that image. Another path in the ticket is
// another printer.
struct TicketImage {
    std::string path;
    std::shared_ptr<const LoadedImage> image;
};

OSStatus openForTicket(PMTicketRef printerInfo, const std::string& path, PPDContextViel** context) {
    px::print::Ticket* ticket = px::print::findTicket(printerInfo);
    if (ticket && ticket->compiledPpd) {
        auto held = std::static_pointer_cast<const TicketImage>(ticket->compiledPpd);
        if (held->path == path) {
            *context = contextOver(std::make_unique<CompiledPpd>(held->image));
            setLastError({});
            return noErr;
        }
    }
    OSStatus status = openContext(path, context);
    if (status == noErr && ticket)
        ticket->compiledPpd =
            std::make_shared<const TicketImage>(TicketImage{path, (*context)->ppd->image()});
    return status;
}

} // namespace

extern "C" {

OSStatus ppdOpenCompiledPPDFromTicket(PMTicketRef printerInfo, PPDContextViel** context,
                                      PPDFileRecord* file) try {
    if (!context) return paramErr;
    *context = nullptr;
    CFStringRef pathString = nullptr;
    std::string path;
    if (PMTicketGetCFString(printerInfo, 0, 0, kPXPrinterInfoPPDPathKey, &pathString) != noErr ||
        !utf8Of(pathString, path) || path.empty()) {
        setLastError("printer-info ticket: names no PPD file");
        return kPPDLibNoPPDErr;
    }
    // The context is handed out only once it is whole: on any failure the
    // caller's *context stays null, and nothing opened here is left open.
    PPDContextViel* opened = nullptr;
    auto closeOpened = [&] {
        if (opened) ppdCloseCompiledPPDFromTicket(opened, nullptr);
    };
    try {
        OSStatus status = openForTicket(printerInfo, path, &opened);
        // Every context opened from the ticket reports the states of the
        // printer's equipment, as the compiled PPD of that printer does: a
        // caller that reopens the PPD to read option states (after a change
        // of paper, say) must not see ruled-out options as available.
        if (status == noErr) status = setInstallableOptions(opened, printerInfo);
        if (status != noErr) {
            closeOpened();
            return status;
        }
        if (file) {
            *file = PPDFileRecord{};
            file->reserved[0] = 0x50504466; // 'PPDf': this record was handed out by an open
        }
        *context = opened;
        return noErr;
    } catch (const std::bad_alloc&) {
        closeOpened();
        setLastError(path, ": out of memory");
        return memFullErr;
    } catch (...) {
        closeOpened();
        setLastError(path, ": unexpected failure");
        return kPPDLibSyntaxErr;
    }
} catch (...) {
    // Reading the path from the ticket ran out of memory.
    setLastError("printer-info ticket: out of memory");
    return memFullErr;
}

OSStatus setInstallableOptions(PPDContextViel* context, PMTicketRef printerInfo) try {
    if (!context || !context->ppd) return paramErr;
    Equipment installed;
    CFTypeRef value = nullptr;
    if (PMTicketGetItem(printerInfo, 0, 0, kPXPrinterInfoInstalledOptionsKey, &value) == noErr &&
        value && CFGetTypeID(value) == CFDictionaryGetTypeID()) {
        auto dict = static_cast<CFDictionaryRef>(value);
        CFIndex n = CFDictionaryGetCount(dict);
        std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
        CFDictionaryGetKeysAndValues(dict, keys.data(), values.data());
        for (CFIndex i = 0; i < n; ++i) {
            std::string k, v;
            if (utf8Of(keys[static_cast<size_t>(i)], k) &&
                utf8Of(values[static_cast<size_t>(i)], v))
                installed.emplace_back(k, v);
        }
    }
    context->states = context->ppd->image()->statesFor(installed);
    return noErr;
} catch (...) {
    return memFullErr;
}

} // extern "C"
