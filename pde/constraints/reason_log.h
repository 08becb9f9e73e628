// The record of reasons that the update pass keeps, and the way it notes
// one: inline, since the pass notes a reason at every item it disables.
#ifndef PDE_CONSTRAINTS_REASON_LOG_H
#define PDE_CONSTRAINTS_REASON_LOG_H

#include <pde/reasons.h>
#include <platform/invariant.h>

struct PDEReasonLog {
    PDEReasonRecord* records;
    SInt32 count;
    SInt32 capacity;
    UInt8* assumed; // one byte per row of otherCtrlTable: 1 = assumed
    SInt32 assumedCount;
    Boolean off;
    Boolean lost;  // a record of this pass found no memory
    UInt32 passes; // the passes begun, so that a pass knows the log it left
};

// Room for more records; false when there is no memory.
bool Common_GrowReasons(PDEReasonLog* log);

inline void Common_NoteReasonInline(MyContextBlock* context, const PDECTRLTBL* constrained,
                                    SInt16 position, UInt8 kind, const PDECTRLTBL* constraining,
                                    SInt32 rule) {
    R4400_INVARIANT(position >= -1 && position < Common_UsablePositions(constrained),
                    "a reason's position within its row's option count");
    R4400_INVARIANT(kind >= kPDEReasonRule && kind <= kPDEReasonNoChoice, "a kind of reason");
    if (context == nullptr) return;
    PDEReasonLog* log = context->reasons;
    if (log == nullptr || log->off) return;
    if (log->count == log->capacity && !Common_GrowReasons(log)) {
        log->lost = true;
        return;
    }
    PDEReasonRecord& record = log->records[log->count++];
    record.constrained = constrained;
    record.constraining = constraining;
    record.rule = rule;
    record.position = position;
    record.constrainingOption = constraining != nullptr ? constraining->curOption : SInt16{0};
    record.kind = kind;
}

#endif
