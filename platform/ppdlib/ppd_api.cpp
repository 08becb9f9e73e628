// The PPD library's C entry points (those that need no ticket). Only the
// opens and the job's code allocate; the questions read the mapped image and
// cannot fail but by their arguments.
#include "ppd_context.h"
#include "ppd_emit.h"
#include "ppd_installable.h"

#include "corefoundation/localization.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace ppdlib {
namespace {

// The message is touched only once there is one: the first use of a
// thread's string registers its destructor with the loader, which a first
// open that succeeds has no need to pay. The flag needs no destructor.
thread_local std::string lastError;
thread_local bool hasLastError = false;

// The view covers the caller's own bytes, starting after the length byte s[0]; it must not outlive
// the argument.
std::string_view pascal(ConstStr255Param s) {
    return std::string_view(reinterpret_cast<const char*>(s) + 1, s[0]);
}

// Capacity counts the length byte and must be at least 1, since capacity - 1 would wrap at 0.
// Longer text is cut: 300 bytes give 255 at the default capacity, and 9 at capacity 10. A caller
// that passes no capacity relies on a buffer of 256 bytes.
void toPascal(std::string_view s, StringPtr out, size_t capacity = 256) {
    size_t n = std::min({s.size(), static_cast<size_t>(255), capacity - 1});
    out[0] = static_cast<unsigned char>(n);
    std::memcpy(out + 1, s.data(), n);
}

// Main indexes start at 1. A non-null result also proves that the context and its PPD are there,
// so callers use both without testing them again.
const MainRecord* mainRecord(PPDContextViel* c, SInt16 mainIndex) {
    if (!c || !c->ppd || mainIndex < 1 || mainIndex > c->ppd->view().mainCount()) return nullptr;
    return &c->ppd->view().main(mainIndex);
}

// Matches the option's index in the image, not its position under the main keyword. The record
// returned lies in the image and is not the caller's to free.
const OptionRecord* findOption(const ImageView& view, const MainRecord& m, SInt16 optionIndex) {
    for (const auto& o : view.uiOptions(m))
        if (o.option == optionIndex) return &o;
    for (const auto& o : view.otherOptions(m))
        if (o.option == optionIndex) return &o;
    return nullptr;
}

} // namespace

// Two empty arguments clear the error. Must not throw, as the entry points call it from their
// catch handlers.
void setLastError(std::string_view where, std::string_view what) noexcept {
    if (where.empty() && what.empty()) {
        if (hasLastError) lastError.clear();
        hasLastError = false;
        return;
    }
    // Raised before the string is touched, so that an assignment that runs out of memory still
    // counts as an error, with an empty message.
    hasLastError = true;
    try {
        lastError.assign(where);
        lastError.append(what);
    } catch (...) {
        lastError.clear();
    }
}

// Writes *context only on success. Exceptions pass through to the entry points, which turn them
// into a status.
[[gnu::hot]] OSStatus openContext(const std::string& path, PPDContextViel** context) {
    OpenOutcome out = openCompiledPpd(path);
    if (!out.ppd) {
        setLastError(out.error);
        // A failed open without a status of its own must not come back as 0, which the caller
        // would read as noErr.
        return out.status ? out.status : kPPDLibSyntaxErr;
    }
    *context = contextOver(std::move(out.ppd));
    setLastError({});
    return noErr;
}

// The caller owns the context returned and ends it with ppdCloseCompiledPPDFromTicket. Until
// release() the unique_ptr holds it, so a throw on the way frees the context and the PPD with it.
[[gnu::hot]] PPDContextViel* contextOver(std::unique_ptr<CompiledPpd> ppd) {
    auto opened = std::make_unique<PPDContextViel>();
    opened->ppd = std::move(ppd);
    // A dialog opens the PPD anew for each step; each open speaks the
    // language preferred then.
    opened->localizer = std::make_unique<Localizer>(
        opened->ppd->view(), localeFor(opened->ppd->view(), px::preferredLanguages()));
    // One shared empty set of states, so that the questions can follow context->states without a
    // null test. setInstallableOptions puts the printer's real states in its place.
    opened->states = LoadedImage::noStates();
    // Without pairwise constraints the pointer stays null, and getUIConstraintListH then returns
    // null. Otherwise it points into the image, which other contexts may share: a write through it
    // would change the rules for them too.
    if (opened->ppd->view().constraintCount() > 0)
        opened->constraintList =
            const_cast<char*>(reinterpret_cast<const char*>(opened->ppd->view().constraintList()));
    return opened.release();
}

} // namespace ppdlib

using namespace ppdlib;

extern "C" {

// The text belongs to the calling thread and holds until that thread next sets or clears its
// error.
const char* PXPPDGetLastError(void) {
    return hasLastError ? lastError.c_str() : "";
}

// The handlers belong to the whole function, so no exception crosses into a C caller.
[[gnu::hot]] OSStatus PXPPDOpenCompiledPPDFile(const char* path, PPDContextViel** context) try {
    if (!context) return paramErr;
    *context = nullptr;
    if (!path || !*path) {
        setLastError("no PPD file named");
        return kPPDLibNoPPDErr;
    }
    return openContext(path, context);
} catch (const std::bad_alloc&) {
    setLastError(path ? path : "", ": out of memory");
    return memFullErr;
} catch (...) {
    setLastError(path ? path : "", ": unexpected failure");
    return kPPDLibSyntaxErr;
}

// Ends everything lent out by the context: the constraint handle and the source paths. The image
// itself lives on while another context holds it.
[[gnu::hot]] OSStatus ppdCloseCompiledPPDFromTicket(PPDContextViel* context, PPDFileRecord* file) {
    (void)file;
    if (!context) return paramErr;
    delete context;
    return noErr;
}

// Null arguments give 0, which no main keyword has as its index.
SInt16 ppdGetMainIndex(PPDContextViel* context, ConstStr255Param mainKeyword) {
    if (!context || !context->ppd || !mainKeyword) return 0;
    return static_cast<SInt16>(context->ppd->view().findMain(pascal(mainKeyword)));
}

SInt16 ppdCountUIOptions(PPDContextViel* context, SInt16 mainIndex) {
    const MainRecord* m = mainRecord(context, mainIndex);
    return m ? static_cast<SInt16>(m->uiOptionCount) : 0;
}

// Position counts from 0 within this main keyword, unlike mainIndex, which counts from 1.
Boolean ppdGetIndUIOption(PPDContextViel* context, SInt16 mainIndex, SInt16 position,
                          PPDOptionRecord* option) {
    const MainRecord* m = mainRecord(context, mainIndex);
    if (!m || !option || position < 0 || position >= m->uiOptionCount) return false;
    const OptionRecord& o = context->ppd->view().uiOptions(*m)[static_cast<size_t>(position)];
    option->optionIndex = o.option;
    // States are kept per UI option of the whole image: with firstUIOption 40, position 2 reads
    // entry 42. The empty set of a context without equipment yields state 0.
    const size_t at = m->firstUIOption + static_cast<size_t>(position);
    const auto& ruledOut = context->states->ruledOut;
    option->state = at < ruledOut.size() ? ruledOut[at] : 0;
    option->reserved = 0;
    return true;
}

Boolean ppdGetOptionAlias(PPDContextViel* context, SInt16 mainIndex, SInt16 optionIndex,
                          StringPtr alias) {
    const MainRecord* m = mainRecord(context, mainIndex);
    if (!m || !alias || optionIndex < 1) return false;
    const ImageView& view = context->ppd->view();
    const OptionRecord* o = findOption(view, *m, optionIndex);
    if (!o) return false;
    std::optional<std::string_view> localized =
        context->localizer
            ? context->localizer->text(view.str(m->name), view.optionKeyword(optionIndex))
            : std::nullopt;
    // The PPD's own translation stands in when the localizer has no text.
    toPascal(localized ? *localized : view.str(o->translation), alias);
    return true;
}

Boolean ppdGetMainString(PPDContextViel* context, SInt16 mainIndex, StringPtr keyword) {
    const MainRecord* m = mainRecord(context, mainIndex);
    if (!m || !keyword) return false;
    toPascal(context->ppd->view().str(m->name), keyword);
    return true;
}

Boolean ppdGetOptionString(PPDContextViel* context, SInt16 optionIndex, StringPtr keyword) {
    if (!context || !context->ppd || !keyword || optionIndex < 1 ||
        optionIndex > context->ppd->view().optionCount())
        return false;
    toPascal(context->ppd->view().optionKeyword(optionIndex), keyword);
    return true;
}

OSStatus ppdGetUIHeader(PPDContextViel* context, SInt16 mainIndex, PPDUIHeader* header) {
    if (!header) return paramErr;
    // Cleared before the index is checked, so a refused call leaves zeros rather than old values.
    std::memset(header, 0, sizeof *header);
    const MainRecord* m = mainRecord(context, mainIndex);
    if (!m) return paramErr;
    header->defaultOption = m->defaultOption;
    header->optionCount = static_cast<SInt16>(m->uiOptionCount);
    header->uiType = m->uiType;
    header->isJCL = (m->flags & kMainIsJCL) ? 1 : 0;
    return noErr;
}

// Option index 0 asks for the main keyword's own value, any higher one for that option's.
OSErr ppdGetInvocationString(PPDContextViel* context, SInt16 mainIndex, SInt16 optionIndex,
                             StringPtr buffer, SInt32 bufferSize) {
    if (!buffer || bufferSize < 1) return paramErr;
    // Set before the remaining checks, so that each later failure leaves an empty string.
    buffer[0] = 0;
    const MainRecord* m = mainRecord(context, mainIndex);
    if (!m || optionIndex < 0) return paramErr;
    const ImageView& view = context->ppd->view();
    std::string_view value;
    if (optionIndex == 0) {
        if (!(m->flags & kMainHasValue)) return resNotFound;
        value = view.str(m->value);
    } else {
        const OptionRecord* o = findOption(view, *m, optionIndex);
        if (!o) return resNotFound;
        value = view.str(o->value);
    }
    // A bufferSize of 64 leaves room for 63 bytes of text; 1000 is held to 256, as the length byte
    // cannot count past 255.
    toPascal(value, buffer, static_cast<size_t>(std::min<SInt32>(bufferSize, 256)));
    return noErr;
}

// The handle is the address of a field in the context, so it dies with the context and must not be
// freed.
Handle getUIConstraintListH(PPDContextViel* context) {
    if (!context || !context->constraintList) return nullptr;
    return &context->constraintList;
}

Boolean PXPPDGetConstraintSource(PPDContextViel* context, SInt32 rule, const char** file,
                                 SInt32* line, Boolean* nonUI) {
    if (!context || !context->ppd || rule < 0) return false;
    const ImageView& view = context->ppd->view();
    const int pairwise = view.constraintCount();
    // Rule numbers run through the pairwise constraints first, then the multiple ones: with 10
    // pairwise, rule 12 is multiple constraint 2. For a pairwise rule the subtraction wraps, but
    // the result is then not used.
    const size_t multi = static_cast<size_t>(rule - pairwise);
    if (rule >= pairwise && multi >= view.multiConstraints().size()) return false;
    uint32_t source = 0, at = 0;
    bool isNonUI = false;
    if (rule < pairwise) {
        const ConstraintSource& where = view.constraintSource(rule);
        source = where.source;
        at = where.line;
        isNonUI = where.nonUI != 0;
    } else {
        source = view.multiConstraints()[multi].source;
        at = view.multiConstraints()[multi].line;
    }
    // Pool strings are not terminated; the context keeps a terminated copy
    // of each path it hands out, for as long as the caller may hold it.
    std::string& path = context->paths[source];
    // Filled on first use only, so later calls for the same source leave the text already handed
    // out unchanged.
    if (path.empty()) path = std::string(view.str(view.sources()[source].path));
    if (file) *file = path.c_str();
    if (line) *line = static_cast<SInt32>(at);
    if (nonUI) *nonUI = isNonUI;
    return true;
}

// Returns the number of rules found, not the number written: with 5 found and capacity 3, it
// writes 3 and returns 5. Null rules just asks for the count.
SInt32 PXPPDGetInstallableRules(PPDContextViel* context, SInt16 mainIndex, SInt16 position,
                                SInt32* rules, SInt32 capacity) {
    const MainRecord* m = mainRecord(context, mainIndex);
    if (!m || position < 0 || position >= m->uiOptionCount) return 0;
    const size_t option = m->firstUIOption + static_cast<size_t>(position);
    if (option >= context->states->rules.size()) return 0;
    const auto& found = context->states->rules[option];
    for (size_t i = 0; rules && i < found.size() && i < static_cast<size_t>(std::max(capacity, 0));
         ++i)
        rules[i] = found[i];
    return static_cast<SInt32>(found.size());
}

OSStatus PXPPDCopyJobCode(PPDContextViel* context, SInt32 section, SInt32 count,
                          const char* const* keywords, const char* const* options, char** code,
                          size_t* length) try {
    // Both outputs are reset before any check, so a failed call leaves null and 0.
    if (code) *code = nullptr;
    if (length) *length = 0;
    // A count of 0 may come with null arrays. The range check on section also guards the cast to
    // OrderSection below.
    if (!context || !context->ppd || !code || count < 0 || (count > 0 && (!keywords || !options)) ||
        section < kPPDCodeJob || section > kPPDCodeAnySetup)
        return paramErr;
    JobChoices choices;
    for (SInt32 i = 0; i < count; ++i) {
        if (!keywords[i] || !options[i]) return paramErr;
        choices.emplace_back(keywords[i], options[i]);
    }
    const ImageView& view = context->ppd->view();
    std::vector<int16_t> marked;
    std::string why;
    if (!markJob(view, choices, marked, why)) {
        setLastError(why);
        return kPPDLibNoChoiceErr;
    }
    std::string text = section == kPPDCodeJob
                           ? emitJob(view, marked)
                           : emitSection(view, marked, static_cast<OrderSection>(section));
    // The caller frees the copy with free(), hence malloc. The extra byte holds the terminator,
    // which length leaves out.
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy) return memFullErr;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    *code = copy;
    if (length) *length = text.size();
    return noErr;
} catch (...) {
    return memFullErr;
}

// A bad context or index answers false, the same as an ordinary keyword.
Boolean PXPPDIsInstallableKeyword(PPDContextViel* context, SInt16 mainIndex) {
    const MainRecord* m = mainRecord(context, mainIndex);
    return m && (m->flags & kMainInstallable) != 0;
}

} // extern "C"
