// The records the update pass keeps of what it disabled and why, and which
// of the other panes' options it assumed.
#include "reason_log.h"

#include <pde/constraints.h>
#include <pde/reasons.h>

#include <cstdlib>

// Creates the log on first use. Zeroed memory is a valid empty log with recording on, since off is
// 0. Null when there is no memory, which callers must check.
static PDEReasonLog* _MyLog(MyContextBlock* context) {
    if (context->reasons == nullptr)
        context->reasons = static_cast<PDEReasonLog*>(std::calloc(1, sizeof(PDEReasonLog)));
    return context->reasons;
}

void Common_BeginReasons(MyContextBlock* context) {
    if (context == nullptr) return;
    PDEReasonLog* log = _MyLog(context);
    if (log == nullptr) return;
    // Only the count goes back to 0; the buffer and its capacity stay, so later passes seldom
    // allocate.
    log->count = 0;
    log->lost = false;
    log->passes++;
}

// Out of line and rarely taken, so that noting a reason stays a few
// instructions at every disabled item.
bool Common_GrowReasons(PDEReasonLog* log) {
    // Room goes 64, 128, 256 and so on. On failure the old records and capacity stay valid, and
    // the inline caller marks the log as lossy.
    const SInt32 capacity = log->capacity > 0 ? 2 * log->capacity : 64;
    void* grown =
        std::realloc(log->records, sizeof(PDEReasonRecord) * static_cast<size_t>(capacity));
    if (grown == nullptr) return false;
    log->records = static_cast<PDEReasonRecord*>(grown);
    log->capacity = capacity;
    return true;
}

void Common_NoteReason(MyContextBlock* context, const PDECTRLTBL* constrained, SInt16 position,
                       UInt8 kind, const PDECTRLTBL* constraining, SInt32 rule) {
    Common_NoteReasonInline(context, constrained, position, kind, constraining, rule);
}

void Common_NoteAssumedRows(MyContextBlock* context, const KEYTABLE_PPD* keyTable,
                            SInt32 firstRow) {
    if (context == nullptr || keyTable == nullptr || context->otherCtrlTable == nullptr) return;
    PDEReasonLog* log = _MyLog(context);
    if (log == nullptr || log->off) return;
    // The flags are rebuilt when the number of rows changes. The count is 0 until the new block
    // exists, so a failed allocation leaves Common_IsAssumedRow answering false and not reading a
    // null pointer.
    if (log->assumedCount != context->otherCtrlCount) {
        std::free(log->assumed);
        log->assumedCount = 0;
        log->assumed = static_cast<UInt8*>(std::calloc(
            static_cast<size_t>(context->otherCtrlCount > 0 ? context->otherCtrlCount : 1), 1));
        if (log->assumed == nullptr) return;
        log->assumedCount = context->otherCtrlCount;
    }
    CFMutableDictionaryRef ppdDict = nullptr;
    // Without a dictionary nothing counts as stored, so every row with a keyword is marked
    // assumed.
    if (PMTicketGetPPDDict(context->settingsTicket, 0, 0, &ppdDict) != noErr) ppdDict = nullptr;
    for (SInt32 n = 0; keyTable[n].index != -1; n++) {
        const SInt32 row = firstRow + n;
        if (row < 0 || row >= log->assumedCount) break;
        // The same test that made the other panes' settings fall back to an
        // assumed option: their pane stored nothing under the keyword.
        bool stored = false;
        CFStringRef key = CFStringCreateWithPascalString(kCFAllocatorDefault, keyTable[n].keyword,
                                                         kCFStringEncodingASCII);
        if (key != nullptr) {
            stored = ppdDict != nullptr && CFDictionaryContainsKey(ppdDict, key);
            CFRelease(key);
        }
        // A row without a keyword gets 0: it holds no option that could have been assumed.
        log->assumed[row] = context->otherCtrlTable[row].mainIndex != 0 && !stored ? 1 : 0;
    }
}

Boolean Common_IsAssumedRow(const MyContextBlock* context, SInt32 otherRow) {
    const PDEReasonLog* log = context != nullptr ? context->reasons : nullptr;
    return log != nullptr && otherRow >= 0 && otherRow < log->assumedCount &&
           log->assumed[otherRow] != 0;
}

// The pointer leads into the log's own buffer: it must not be freed, and noting another reason may
// move it.
const PDEReasonRecord* Common_GetReasonRecords(const MyContextBlock* context, SInt32* count) {
    const PDEReasonLog* log = context != nullptr ? context->reasons : nullptr;
    *count = log != nullptr ? log->count : 0;
    return *count > 0 ? log->records : nullptr;
}

Boolean Common_ReasonsAreComplete(const MyContextBlock* context) {
    const PDEReasonLog* log = context != nullptr ? context->reasons : nullptr;
    return log == nullptr || !log->lost;
}

void Common_SetReasonRecording(MyContextBlock* context, Boolean on) {
    if (context == nullptr) return;
    PDEReasonLog* log = _MyLog(context);
    if (log == nullptr) return;
    // The flag lives in the log, so turning recording off creates one if need be. Later passes
    // still begin as usual but note nothing.
    log->off = !on;
    // Dropping the records keeps the dialog from showing reasons of an earlier pass while
    // recording is off.
    if (!on) log->count = 0;
    // The log is no longer what the last pass left.
    log->passes++;
}

void Common_FreeReasons(MyContextBlock* context) {
    if (context == nullptr || context->reasons == nullptr) return;
    std::free(context->reasons->records);
    std::free(context->reasons->assumed);
    std::free(context->reasons);
    // Cleared so that a second call does nothing and a later pass can start a new log.
    context->reasons = nullptr;
}
