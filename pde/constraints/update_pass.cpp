// The update pass: brings the pane's controls in line with everything that
// restricts them. Each step runs once, in this order; nothing is repeated
// until stable, so a popup moved by the repair constrains others only from
// the next pass on.
#include "rule_actions.h"

#include <pde/constraints.h>
#include <pde/option_model.h>
#include <pde/reasons.h>
#include <pde/session_tickets.h>
#include <pde/ticket_sync.h>

// 10.4.0 in the BCD form of the system version.
static constexpr SInt32 kLastVersionWithoutPaperRefresh = 0x103F;

// After a change of paper the marks of the previous paper must go: the
// option states are read afresh from the PPD.
static OSStatus _MyRefreshPaperStates(MyContextBlock* context) {
    SInt32 version = 0;
    if (Gestalt(gestaltSystemVersion, &version) != noErr ||
        version <= kLastVersionWithoutPaperRefresh)
        return noErr;

    PDESessionPPD opened;
    const OSStatus status = Common_OpenSessionPPD(context->printSession, &opened);
    PPDContextViel* ppd = opened.ppd;
    if (status == noErr) {
        if (_MyUpdatePaperSettings(context, ppd, context->printSession)) {
            for (SInt32 i = 0; i < context->ctrlCount; i++) {
                PDECTRLTBL* row = &context->ctrlTable[i];
                if (row->mainIndex != 0) Common_ReadOptionStates(ppd, row);
            }
        }
    }
    Common_CloseSessionPPD(&opened);
    return status;
}

static void _MyEnableRows(DirectControls& controls, MyContextBlock* context) {
    for (SInt32 i = 0; i < context->ctrlCount; i++) {
        PDECTRLTBL* row = &context->ctrlTable[i];
        if (row->mainIndex == 0) continue;
        controls.enableRow(row);
        rule_actions::applyFixed(controls, context, row);
    }
}

// Until the record is trusted every row is visited, those without a keyword
// to be left as they are; then only the rows the pass works out.
static void _MyEnableRows(PassControls& controls, MyContextBlock* context) {
    if (!controls.trusted || !controls.keep) {
        SInt32 ordinal = 0;
        for (SInt32 i = 0; i < context->ctrlCount; i++) {
            PDECTRLTBL* row = &context->ctrlTable[i];
            if (row->mainIndex == 0) {
                controls.skipRow(row);
                continue;
            }
            controls.beginRow(context, kPDEStepFixed, ordinal++);
            controls.enableRow(row);
            rule_actions::applyFixed(controls, context, row);
        }
    } else {
        for (SInt32 v = 0; v < controls.visitCount; v++) {
            PDECTRLTBL* row = &context->ctrlTable[controls.visitedRow(v)];
            controls.beginRow(context, kPDEStepFixed, v);
            controls.enableRow(row);
            rule_actions::applyFixed(controls, context, row);
        }
    }
    controls.endStep(context, kPDEStepFixed);
}

static void _MyReadOtherPanes(MyContextBlock* context) {
    if (!kOtherPPDKeyTables[0] || !kOtherPPDKeyTables[1]) return;
    const SInt32 firstSize = Common_GetPPDKeyTableSize(kOtherPPDKeyTables[0]);
    const SInt32 secondSize = Common_GetPPDKeyTableSize(kOtherPPDKeyTables[1]);
    // The other panes' rows follow the common ones; a table too short for
    // them (a pane that failed to build it) is left alone.
    if (!context->otherCtrlTable ||
        context->otherCtrlCount < kPDEFirstOtherPaneRow + firstSize + secondSize)
        return;
    _MyGetOtherPDEDialogSetting(context->settingsTicket, context->otherCtrlTable,
                                kOtherPPDKeyTables[0], kPDEFirstOtherPaneRow);
    _MyGetOtherPDEDialogSetting(context->settingsTicket, context->otherCtrlTable,
                                kOtherPPDKeyTables[1], kPDEFirstOtherPaneRow + firstSize);
    Common_NoteAssumedRows(context, kOtherPPDKeyTables[0], kPDEFirstOtherPaneRow);
    Common_NoteAssumedRows(context, kOtherPPDKeyTables[1], kPDEFirstOtherPaneRow + firstSize);
}

// Steps that read the dialog's and the other panes' settings, in a full pass.
static void _MyReadInputs(MyContextBlock* context, bool fromTicket) {
    if (!fromTicket) return;
    if (context->otherCtrlTable && context->otherCtrlCount >= kPDECommonRowCount)
        Common_ReadCommonKeywords(context);
    _MyReadOtherPanes(context);
}

// A popup left on a disabled item takes its default, or when that is the
// item, its first enabled one.
template <typename Controls> static void _MyRepairRow(Controls& controls, PDECTRLTBL* row) {
    const SInt16 value = GetControlValue(row->control);
    if (controls.enabled(row, static_cast<MenuItemIndex>(value))) return;
    if (value != row->defValue) {
        // The default goes back in even when it is disabled too: the
        // next step greys the popup if nothing is left to choose.
        SetControlValue(row->control, row->defValue);
        row->curOption = row->defOption;
        controls.noteMove(row);
        return;
    }
    const SInt16 count = Common_UsablePositions(row);
    for (SInt16 k = 0; k < count; k++) {
        if (controls.enabled(row, static_cast<MenuItemIndex>(k + 1))) {
            SetControlValue(row->control, static_cast<SInt16>(k + 1));
            row->curOption = row->optionIndex[k];
            controls.noteMove(row);
            return;
        }
    }
}

template <typename Controls>
static void _MyRepairSelections(Controls& controls, MyContextBlock* context) {
    for (SInt32 i = 0; i < context->ctrlCount; i++) {
        PDECTRLTBL* row = &context->ctrlTable[i];
        if (row->mainIndex != 0 && row->menu) _MyRepairRow(controls, row);
    }
}

template <typename Controls>
static void _MyDisableIfWithoutChoice(Controls& controls, MyContextBlock* context,
                                      PDECTRLTBL* row) {
    bool disable;
    if (row->menu) {
        disable = controls.enabledCount(row, row->optionCount) < 2;
    } else {
        disable = !controls.rowEnabled(row);
    }
    if (disable) {
        controls.disableRow(row);
        // A checkbox is only kept disabled here; it has its reasons.
        if (row->menu)
            Common_NoteReasonInline(controls.notes(context), row, -1, kPDEReasonNoChoice, nullptr,
                                    -1);
    }
}

template <typename Controls>
static void _MyDisableControlsWithoutChoice(Controls& controls, MyContextBlock* context) {
    for (SInt32 i = 0; i < context->ctrlCount; i++) {
        PDECTRLTBL* row = &context->ctrlTable[i];
        if (row->mainIndex != 0) _MyDisableIfWithoutChoice(controls, context, row);
    }
}

// Once the rules are through, a row's repair, its greying and its hand-over
// concern that row alone: one visit per row, in row order, does all three,
// with the effects of the three walks one after the other.
// A row not visited is left out: its record is what the last pass handed
// over.
static void _MyFinishRows(PassControls& controls, MyContextBlock* context) {
    if (!controls.trusted || !controls.keep) {
        SInt32 ordinal = 0;
        for (SInt32 i = 0; i < context->ctrlCount; i++) {
            PDECTRLTBL* row = &context->ctrlTable[i];
            if (row->mainIndex != 0) {
                controls.beginRow(context, kPDEStepFinalVisit, ordinal++);
                if (row->menu) _MyRepairRow(controls, row);
                _MyDisableIfWithoutChoice(controls, context, row);
            }
            controls.commitRow(i);
        }
    } else {
        for (SInt32 v = 0; v < controls.visitCount; v++) {
            const SInt32 i = controls.visitedRow(v);
            PDECTRLTBL* row = &context->ctrlTable[i];
            controls.beginRow(context, kPDEStepFinalVisit, v);
            if (row->menu) _MyRepairRow(controls, row);
            _MyDisableIfWithoutChoice(controls, context, row);
            controls.commitRow(i);
        }
    }
    controls.endStep(context, kPDEStepFinalVisit);
}

static OSStatus _MyUpdateControls(MyContextBlock* context, QZUpdateFlag flag, bool indexed) {
    if (!context) return kPDEErrNoContext;
    // A pane whose initialisation ran out of memory for its tables keeps
    // their counts but has no rows to bring in line.
    if (!context->ctrlTable || !context->otherCtrlTable) return noErr;
    const bool fromTicket = flag == kQZUpdateFromTicket;
    Common_BeginReasons(context);
    OSStatus status = noErr;
    if (fromTicket) status = _MyRefreshPaperStates(context);
    // Rows changed since the last pass, or by the paper refresh just now:
    // nothing the last pass left can be replayed.
    if (context->rowsChanged) {
        Common_ForgetPassRecords(context);
        context->rowsChanged = false;
    }
    // With the rule index the pass keeps the pane's controls to itself while
    // it runs and hands them over once at its end: each item is asked for and
    // set at most once, and after a click only what changed since the last
    // pass. A full pass hands over everything.
    PassControls controls;
    if (!indexed || !Common_PassRecords(context, fromTicket, &controls)) {
        if (context->constraints) Common_ForgetPassRecords(context);
        DirectControls direct;
        _MyEnableRows(direct, context);
        _MyReadInputs(context, fromTicket);
        if (!context->constraints) return status;
        Common_ApplyConstraintsDirectly(context, indexed);
        _MyRepairSelections(direct, context);
        _MyDisableControlsWithoutChoice(direct, context);
        return status;
    }
    if (!fromTicket) Common_PlanReplay(context, &controls);
    _MyEnableRows(controls, context);
    _MyReadInputs(context, fromTicket);
    // Only the inputs of a full pass can have changed the rows' keywords.
    if (!Common_ApplyIndexedConstraints(context, controls, !fromTicket)) {
        // The index was there a moment ago; it cannot be gone, but the
        // controls must be right all the same.
        Common_PatchReasons(context, &controls, kPDEStepOtherPanes);
        controls.commit(context->ctrlCount);
        Common_ApplyConstraintsDirectly(context, false);
        DirectControls direct;
        _MyRepairSelections(direct, context);
        _MyDisableControlsWithoutChoice(direct, context);
        return status;
    }
    _MyFinishRows(controls, context);
    Common_PatchReasons(context, &controls, kPDEStepCount);
    Common_RememberPass(context, controls, !fromTicket);
    return status;
}

OSStatus Common_UpdateControls(MyContextBlock* context, QZUpdateFlag flag) {
    return _MyUpdateControls(context, flag, true);
}

OSStatus Common_UpdateControlsByPairs(MyContextBlock* context, QZUpdateFlag flag) {
    return _MyUpdateControls(context, flag, false);
}

// The pane's update hook; the control-hit handler runs the pass through it.
OSStatus MyUpdateControls(MyContextBlock* context, QZUpdateFlag flag) {
    return Common_UpdateControls(context, flag);
}
