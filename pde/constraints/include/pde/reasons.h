// Why the update pass disabled what it disabled. The pass writes one small
// record for each menu item and checkbox it disables and for each control it
// greys for want of choices; the records become dictionaries only when the
// dialog asks, so that a click pays little more than the disabling itself.
#ifndef PDE_REASONS_H
#define PDE_REASONS_H

#include <pde/context.h>

PLATFORM_EXTERN_C_BEGIN

enum {
    kPDEReasonRule = 1,        // a UI constraint of the PPD between two rows
    kPDEReasonUnavailable = 2, // the option's state: the installed equipment or the paper
    kPDEReasonNoChoice = 3     // a popup left with fewer than two items
};

typedef struct {
    const PDECTRLTBL* constrained;  // a row of ctrlTable
    const PDECTRLTBL* constraining; // rules: the row whose option the rule matched
    SInt32 rule;                    // rules: its index in the list the pass walked
    SInt16 position;                // the position ruled out; -1: every position
    SInt16 constrainingOption;      // rules: the option the constraining row held
    UInt8 kind;
} PDEReasonRecord;

// Starts the records of a new pass: those of the last pass are dropped.
// Cannot fail; when no memory is left the pass records nothing.
void Common_BeginReasons(MyContextBlock* context);
// Records one reason of the current pass; a null context, or one whose
// recording is off, records nothing. Cannot fail (a record that finds no
// memory is lost, and the context says so in Common_ReasonsAreComplete).
void Common_NoteReason(MyContextBlock* context, const PDECTRLTBL* constrained, SInt16 position,
                       UInt8 kind, const PDECTRLTBL* constraining, SInt32 rule);
// Remembers, for each row of keyTable from row firstRow of otherCtrlTable,
// whether its pane stored an option in the settings ticket or the pass
// assumed one; cannot fail.
void Common_NoteAssumedRows(MyContextBlock* context, const KEYTABLE_PPD* keyTable, SInt32 firstRow);
// Whether the option of that row of otherCtrlTable was assumed at the last
// full pass; false when nothing was recorded.
Boolean Common_IsAssumedRow(const MyContextBlock* context, SInt32 otherRow);
// The records of the last pass and their number; null (count 0) when there
// are none.
const PDEReasonRecord* Common_GetReasonRecords(const MyContextBlock* context, SInt32* count);
// false when a record of the last pass was lost for want of memory.
Boolean Common_ReasonsAreComplete(const MyContextBlock* context);
// Turns recording on (the default) or off; cannot fail.
void Common_SetReasonRecording(MyContextBlock* context, Boolean on);
// Frees the records (called when the context ends); a null context is fine.
void Common_FreeReasons(MyContextBlock* context);

// The reasons of the last pass as dictionaries with the keys of
// pde_interface.h, for row (a row of ctrlTable) or for every row when row is
// null, in the order the pass found them, each only once. noErr and a new
// array the caller releases; the failure to get the printer-info ticket or
// to open the PPD, or kPDEErrNoMemory.
OSStatus Common_CopyReasons(MyContextBlock* context, const PDECTRLTBL* row, CFArrayRef* reasons);
// The row's main keyword and the option keyword of each of its positions;
// noErr and two new objects the caller releases, kPDEErrNoMemory otherwise.
OSStatus Common_CopyRowKeywords(const PDECTRLTBL* row, CFStringRef* keyword, CFArrayRef* options);

PLATFORM_EXTERN_C_END

#endif
