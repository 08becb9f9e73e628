// What the rules and the fixed restrictions do to one row, written once for
// the two ways the engine reaches a popup's menu: straight through the Menu
// Manager, or through the pass's own record of the rows (PassControls), which
// the update pass reads and writes while it runs and hands to the Menu
// Manager once at its end. Checkboxes, labels and control values always go
// straight to the Control Manager, in the order the pass reaches them.
#ifndef PDE_CONSTRAINTS_RULE_ACTIONS_H
#define PDE_CONSTRAINTS_RULE_ACTIONS_H

#include "reason_log.h"

#include <platform/invariant.h>

#include <pde/constraints.h>
#include <pde/reasons.h>

#include <cstdint>
#include <cstring>

// Every change that the engine's public operations make to controls and
// menus outside the update pass counts here: a pass's record of what it
// left on screen holds only while the count stands still.
extern unsigned gPDEOutsideChanges;

// The Control and Menu Managers themselves.
struct DirectControls {
    void enableRow(PDECTRLTBL* row) {
        EnableControl(row->control);
        if (row->menu) {
            EnableControl(row->label);
            EnableAllMenuItems(row->menu);
        } else if (row->label != row->control) {
            EnableControl(row->label);
        }
    }
    void disableRow(PDECTRLTBL* row) {
        DisableControl(row->control);
        DisableControl(row->label);
    }
    void skipRow(PDECTRLTBL*) {}
    void noteMove(PDECTRLTBL*) {}
    MyContextBlock* notes(MyContextBlock* context) { return context; }
    bool rowEnabled(PDECTRLTBL* row) { return IsControlEnabled(row->control); }
    void disable(PDECTRLTBL* row, MenuItemIndex item) { DisableMenuItem(row->menu, item); }
    bool enabled(PDECTRLTBL* row, MenuItemIndex item) { return IsMenuItemEnabled(row->menu, item); }
    // How many of items 1 to last are enabled.
    SInt32 enabledCount(PDECTRLTBL* row, SInt32 last) {
        SInt32 enabled = 0;
        for (SInt32 item = 1; item <= last; item++) {
            if (IsMenuItemEnabled(row->menu, static_cast<MenuItemIndex>(item))) enabled++;
        }
        return enabled;
    }
};

// One row as a pass leaves it: its control and label enabled or not (the
// engine enables and disables the two together), and for a popup the menu's
// item count and the items disabled (only the first kPDEMaxPositions can
// be: the rules and the restrictions name positions of the row).
struct PDERowRecord {
    ControlRef control;
    ControlRef label;
    MenuRef menu;
    bool entered; // the pass brought this row in line
    bool disabled;
    UInt16 count;
    uint64_t off[kPDEMaxPositions / 64];
};

// The steps of the update pass that note reasons, in the order they run.
// The log's marks are laid out step by step in this order.
enum PDEPassStep : SInt32 {
    kPDEStepFixed = 0,      // the fixed restrictions: installed equipment and paper
    kPDEStepOtherPanes = 1, // the rules against the other panes' rows
    kPDEStepWithinPane = 2, // the rules within the pane
    kPDEStepFinalVisit = 3, // repair and greying: the items left to choose
    kPDEStepCount = 4
};

// The update pass's own record of the pane's rows, row i of ctrlTable at
// now[i]: the pass reads and writes it while it runs and hands it to the
// Control and Menu Managers once, at its end. It is exact as long as nothing
// else touches those controls while the pass runs, which nothing does: the
// pass calls no one. `shown` is what the previous pass handed over; when
// `trusted`, the screen still shows it (nothing but the pass enables or
// disables the pane's controls), and only what differs is handed over again.
//
// A click after a click replays what the last pass did to every row that
// nothing changed since (see Common_PlanReplay): such a row is not visited,
// its record stays as the last pass left it, and so do its reasons. The log
// is written in four steps (the fixed restrictions, the rules against the
// other panes' rows, the rules within the pane, the final visit), each row
// by row: marks[step * activeCount + a] is where the reasons of the row
// with ordinal a begin in that step, marks[kPDEStepCount * activeCount] where the log
// ends. A row without a keyword has none, and once the record is trusted,
// nothing to hand over: it is not visited at all.
//
// A row's reasons come from its options and their states, which a click
// does not change, and from the options of the rows that constrain it; not
// from its own value. So a visited row keeps the reasons of a step from the
// last log unless its option count moved, or in the rules' steps a row that
// constrains it there may hold another option (or default) than it held all
// through the last pass: one that held another when the pass began, or that
// the last pass moved, or (within the pane) any once this pass has moved a
// row. It keeps those of the final visit (the items left to choose) when
// those of the three steps before say what they said in the last log. The
// others are noted again, in a buffer of their own, the log left where it
// is: a run (the reasons of one row in one step) as long as the one it
// replaces takes its place as soon as it ends; the others wait, in log
// order, for the pass's end (Common_PatchReasons), where what follows each
// of them in the last log moves by as much as it grew.
struct PDEReasonRun {
    SInt32 slot;   // into the marks
    SInt32 from;   // into the buffer of the new runs
    SInt32 length; // there
    SInt32 growth; // its length less the one it replaces
};

// Common_PlanReplay's marks of a row: it is worked out again (dirty), its
// option count moved, it holds another option or default than all through
// the last pass, a row of the other panes or of the pane that does
// constrains it; and the pass's own: it noted reasons of the row again.
enum : UInt8 {
    kPDERowDirty = 1,
    kPDERowRecounted = 2,
    kPDERowChanged = 4,
    kPDERowOutside = 8,
    kPDERowInside = 16,
    kPDERowNoted = 32
};

struct PassControls {
    PDECTRLTBL* table;
    PDERowRecord* now;
    PDERowRecord* shown;
    bool trusted;
    // The index the record was taken with, fit for the rows as they were
    // then.
    PDEConstraintIndex* index;
    // Per row: this pass moved its checkbox or repaired its popup. Kept for
    // the next pass, which cannot replay a row whose value moved.
    UInt8* moved;
    // A click keeps the marks of its log for the next click; a full pass
    // keeps nothing.
    bool keep;
    bool replay; // rows not visited are replayed
    // The rows with a keyword, by ordinal (a click only: the plan holds them).
    const SInt32* active;
    SInt32 activeCount;
    // The ordinals of the rows this pass works out, in row order; null:
    // every row with a keyword.
    const SInt32* visit;
    SInt32 visitCount;
    UInt8* dirty;  // per row, when replaying
    SInt32* marks; // this pass's, by ordinal, when not replaying
    // Replaying: the reasons of the current row and step are those of the
    // last log; a row has moved in this pass.
    bool quiet;
    bool movedNow;
    // Replaying with reasons on: the last log and its marks, the run being
    // noted (slot -1: none), and the runs that changed length, in log order.
    bool patch;
    PDEReasonRecord* kept;
    const SInt32* keptMarks;
    SInt32 openSlot, openFrom;
    UInt8* openFlags;
    PDEReasonRun* runs;
    SInt32 runCount;
    // The step the pass is in; the steps only move forward.
    PDEPassStep step;

    SInt32 visitedRow(SInt32 v) const { return active[visit ? visit[v] : v]; }
    static SInt32 countOf(const PDEReasonLog* log) { return log != nullptr ? log->count : 0; }
    // Where the pass notes a reason: nowhere while the row keeps its
    // reasons of the step.
    MyContextBlock* notes(MyContextBlock* context) const { return quiet ? nullptr : context; }
    // The row visited v-th begins its reasons of `step`.
    void beginRow(MyContextBlock* context, PDEPassStep step, SInt32 v) {
        enterStep(step);
        R4400_INVARIANT(v >= 0 && v < visitCount, "a visit within the rows the pass works out");
        if (!keep) return;
        const SInt32 ordinal = visit ? visit[v] : v;
        const SInt32 slot = step * activeCount + ordinal;
        if (!replay) {
            marks[slot] = countOf(context->reasons);
            return;
        }
        if (patch) closeRun(context->reasons);
        UInt8& flags = dirty[active[ordinal]];
        bool again;
        switch (step) {
        case kPDEStepFixed:
            again = flags & kPDERowRecounted;
            break;
        case kPDEStepOtherPanes:
            again = flags & (kPDERowRecounted | kPDERowOutside);
            break;
        case kPDEStepWithinPane:
            again = movedNow || (flags & (kPDERowRecounted | kPDERowInside));
            break;
        default:
            again = flags & kPDERowNoted;
            break;
        }
        quiet = !again;
        if (patch && again) {
            openSlot = slot;
            openFrom = context->reasons->count;
            openFlags = &flags;
        }
    }
    void endStep(MyContextBlock* context, PDEPassStep step) {
        enterStep(step);
        if (!keep) return;
        if (patch) closeRun(context->reasons);
        quiet = false;
        if (!replay && step == kPDEStepFinalVisit) {
            marks[kPDEStepCount * activeCount] = countOf(context->reasons);
            checkMarks(context->reasons);
        }
    }
    void enterStep(PDEPassStep next) {
        R4400_INVARIANT(next >= kPDEStepFixed && next < kPDEStepCount, "a step of the pass");
        R4400_INVARIANT(next >= step, "the pass's steps run in order");
        step = next;
    }
    // A pass that noted every row's reasons afresh marked each run where the
    // log stood when it began: the marks never go back and end at the log's end.
    void checkMarks(const PDEReasonLog* log) const {
#ifdef R4400_INVARIANTS
        for (SInt32 slot = 0; slot < kPDEStepCount * activeCount; slot++)
            R4400_INVARIANT(marks[slot] <= marks[slot + 1], "the reasons' marks follow the log");
        R4400_INVARIANT(marks[kPDEStepCount * activeCount] == countOf(log),
                        "the reasons' marks end at the log's end");
#else
        (void)log;
#endif
    }
    // A run as long as the last log's goes in its place at once, and its
    // room in the buffer is taken again. Unless it says what the last log
    // said, the row's final visit notes its reasons again.
    void closeRun(PDEReasonLog* log) {
        if (openSlot < 0) return;
        const SInt32 length = log->count - openFrom;
        const SInt32 was = keptMarks[openSlot + 1] - keptMarks[openSlot];
        if (length == was) {
            PDEReasonRecord* to = kept + keptMarks[openSlot];
            const PDEReasonRecord* from = log->records + openFrom;
            SInt32 k = 0;
            while (k < length && sameReason(to[k], from[k]))
                k++;
            if (k < length) {
                *openFlags |= kPDERowNoted;
                for (; k < length; k++)
                    to[k] = from[k];
            }
            log->count = openFrom;
        } else {
            *openFlags |= kPDERowNoted;
            runs[runCount++] = PDEReasonRun{openSlot, openFrom, length, length - was};
        }
        openSlot = -1;
    }
    static bool sameReason(const PDEReasonRecord& a, const PDEReasonRecord& b) {
        return a.constrained == b.constrained && a.constraining == b.constraining &&
               a.rule == b.rule && a.position == b.position &&
               a.constrainingOption == b.constrainingOption && a.kind == b.kind;
    }
    void noteMove(PDECTRLTBL* row) {
        moved[row - table] = 1;
        movedNow = true;
    }

    PDERowRecord& of(const PDECTRLTBL* row) {
        return now[row - table];
    }
    void enableRow(PDECTRLTBL* row) {
        PDERowRecord& r = of(row);
        const PDERowRecord& before = shown[row - table];
        r.control = row->control;
        r.label = row->label;
        r.menu = row->menu;
        r.entered = true;
        r.disabled = false;
        r.count = 0;
        moved[row - table] = 0;
        if (row->menu)
            r.count = trusted && before.entered && before.menu == row->menu
                          ? before.count
                          : CountMenuItems(row->menu);
        for (uint64_t& word : r.off)
            word = 0;
    }
    // A row without a keyword: the pass leaves it as it is.
    void skipRow(PDECTRLTBL* row) {
        of(row).entered = false;
        moved[row - table] = 0;
    }
    void disableRow(PDECTRLTBL* row) {
        of(row).disabled = true;
    }
    bool rowEnabled(PDECTRLTBL* row) {
        return row->control != nullptr && !of(row).disabled;
    }
    void disable(PDECTRLTBL* row, MenuItemIndex item) {
        PDERowRecord& r = of(row);
        if (item >= 1 && item <= r.count && item <= kPDEMaxPositions)
            r.off[(item - 1) / 64] |= uint64_t{1} << ((item - 1) % 64);
    }
    bool enabled(PDECTRLTBL* row, MenuItemIndex item) {
        const PDERowRecord& r = of(row);
        if (item < 1 || item > r.count) return false;
        return item > kPDEMaxPositions || !(r.off[(item - 1) / 64] >> ((item - 1) % 64) & 1);
    }
    SInt32 enabledCount(PDECTRLTBL* row, SInt32 last) {
        const PDERowRecord& r = of(row);
        // Items past the menu's end are not there to be enabled; items past
        // the recorded ones are enabled; the recorded ones are counted.
        const SInt32 present = last < r.count ? last : r.count;
        if (present <= 0) return 0;
        SInt32 disabled = 0;
        for (SInt32 w = 0; w < kPDEMaxPositions / 64 && w * 64 < present; w++) {
            uint64_t bits = r.off[w];
            const SInt32 inWord = present - w * 64;
            if (inWord < 64) bits &= (uint64_t{1} << inWord) - 1;
            for (; bits != 0; bits &= bits - 1)
                disabled++;
        }
        return present - disabled;
    }

    // Row i as recorded, to the Control and Menu Managers; then it is what
    // is shown.
    void commitRow(SInt32 i) {
        const PDERowRecord& r = now[i];
        PDERowRecord& s = shown[i];
        if (!r.entered) {
            s.entered = false;
            return;
        }
        const bool same = trusted && s.entered && s.control == r.control && s.label == r.label &&
                          s.menu == r.menu;
        const bool enabling = !same || s.disabled != r.disabled;
        const bool items = r.menu && (!same || s.count != r.count || !sameItems(s, r));
        if (enabling) {
            if (r.disabled) {
                DisableControl(r.control);
                DisableControl(r.label);
            } else {
                EnableControl(r.control);
                if (r.label != r.control) EnableControl(r.label);
            }
        }
        if (items) {
            EnableAllMenuItems(r.menu);
            for (unsigned w = 0; w < kPDEMaxPositions / 64; w++) {
                for (uint64_t bits = r.off[w]; bits != 0; bits &= bits - 1)
                    DisableMenuItem(r.menu,
                                    static_cast<MenuItemIndex>(w * 64 + 1 + __builtin_ctzll(bits)));
            }
        }
        // Field by field, and only what can differ: the record was just
        // written a field at a time, and a copy as a whole would read it back
        // wider than it was stored.
        if (!same) {
            s.control = r.control;
            s.label = r.label;
            s.menu = r.menu;
            s.entered = true;
        }
        s.disabled = r.disabled;
        s.count = r.count;
        if (items || !r.menu) {
            for (unsigned w = 0; w < kPDEMaxPositions / 64; w++)
                s.off[w] = r.off[w];
        }
    }
    void commit(SInt32 count) {
        for (SInt32 i = 0; i < count; i++)
            commitRow(i);
    }
    static bool sameItems(const PDERowRecord& a, const PDERowRecord& b) {
        for (unsigned w = 0; w < kPDEMaxPositions / 64; w++)
            if (a.off[w] != b.off[w]) return false;
        return true;
    }
};

namespace rule_actions {

inline SInt16 findPosition(const PDECTRLTBL* row, SInt16 optionIndex) {
    const SInt16 count = Common_UsablePositions(row);
    for (SInt16 k = 0; k < count; k++) {
        if (row->optionIndex[k] == optionIndex) return k;
    }
    return -1;
}

// A disabled checkbox cannot be unticked by the user, so a checkbox left on
// a forbidden option would print it: it is moved to its other option, which
// rows evaluated later then see.
template <typename Menus> void moveCheckboxTo(Menus& menus, PDECTRLTBL* row, SInt16 position) {
    SetControlValue(row->control, position);
    row->curOption = row->optionIndex[position];
    menus.noteMove(row);
}

// The checkbox's current option is the forbidden one: it takes the other.
template <typename Menus>
void forceCheckboxOff(Menus& menus, PDECTRLTBL* row, SInt16 forbiddenOption) {
    if (row->curOption != forbiddenOption) return;
    const SInt16 value = GetControlValue(row->control);
    moveCheckboxTo(menus, row, value == 1 ? 0 : 1);
}

// Whether one of the eight states in word is 1 (unavailable).
inline bool anyUnavailable(uint64_t word) {
    const uint64_t x = word ^ 0x0101010101010101u;
    return ((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) != 0;
}

template <typename Menus> void applyFixed(Menus& menus, MyContextBlock* context, PDECTRLTBL* row) {
    if (row->mainIndex == 0) return;
    const SInt16 count = Common_UsablePositions(row);
    bool checkboxDisabled = false;
    for (SInt16 k = 0; k < count; k++) {
        // Most rows have every option available: eight states at a glance.
        // k is a multiple of 8 below count, so the word lies in the array.
        if ((k & 7) == 0) {
            uint64_t word;
            std::memcpy(&word, row->optionState + k, sizeof word);
            if (!anyUnavailable(word)) {
                k = static_cast<SInt16>(k + 7);
                continue;
            }
        }
        if (row->optionState[k] != 1) continue;
        if (row->menu) {
            menus.disable(row, static_cast<MenuItemIndex>(k + 1));
        } else {
            menus.disableRow(row);
            checkboxDisabled = true;
        }
        Common_NoteReasonInline(menus.notes(context), row, k, kPDEReasonUnavailable, nullptr, -1);
    }
    if (!checkboxDisabled || count < 2) return;
    const SInt16 shown = GetControlValue(row->control);
    if ((shown == 0 || shown == 1) && row->optionState[shown] == 1 &&
        row->optionState[1 - shown] != 1)
        moveCheckboxTo(menus, row, static_cast<SInt16>(1 - shown));
}

// The rule forbids one option of the constrained row: its item is disabled,
// or a checkbox on it takes its other option and the row is disabled.
template <typename Menus>
void disableOption(Menus& menus, MyContextBlock* context, PDECTRLTBL* constrained, SInt16 option,
                   PDECTRLTBL* constraining, SInt32 rule) {
    const SInt16 k = findPosition(constrained, option);
    if (k < 0) return;
    Common_NoteReasonInline(menus.notes(context), constrained, k, kPDEReasonRule, constraining,
                            rule);
    if (constrained->menu) {
        menus.disable(constrained, static_cast<MenuItemIndex>(k + 1));
        return;
    }
    forceCheckboxOff(menus, constrained, option);
    menus.disableRow(constrained);
}

// Rule number `rule`, whose four numbers are at `numbers`.
template <typename Menus>
void applyRuleNumbers(Menus& menus, MyContextBlock* context, PDECTRLTBL* constrained,
                      PDECTRLTBL* constraining, const SInt16* numbers, SInt32 rule) {
    const SInt16 mainKey1 = numbers[0], option1 = numbers[1], mainKey2 = numbers[2],
                 option2 = numbers[3];
    if (mainKey1 != constraining->mainIndex) return;

    if (option1 == 0 && mainKey2 == constrained->mainIndex) {
        // Any option but the default (and not none) triggers the rule.
        if (constraining->curOption == 0 || constraining->curOption == constraining->defOption)
            return;
        if (option2 == 0) {
            if (constrained->optionCount < 1) return;
            if (constrained->menu) {
                menus.disable(constrained, 1);
                Common_NoteReasonInline(menus.notes(context), constrained, 0, kPDEReasonRule,
                                        constraining, rule);
            } else {
                menus.disableRow(constrained);
                Common_NoteReasonInline(menus.notes(context), constrained, -1, kPDEReasonRule,
                                        constraining, rule);
            }
            return;
        }
        disableOption(menus, context, constrained, option2, constraining, rule);
        return;
    }

    if (constraining->curOption != option1 || mainKey2 != constrained->mainIndex) return;
    if (option2 == 0) {
        if (constrained->menu) {
            const SInt16 count = Common_UsablePositions(constrained);
            for (SInt16 k = 0; k < count; k++)
                menus.disable(constrained, static_cast<MenuItemIndex>(k + 1));
        } else {
            menus.disableRow(constrained);
        }
        Common_NoteReasonInline(menus.notes(context), constrained, -1, kPDEReasonRule, constraining,
                                rule);
        return;
    }
    disableOption(menus, context, constrained, option2, constraining, rule);
}

template <typename Menus>
void applyRule(Menus& menus, MyContextBlock* context, PDECTRLTBL* constrained,
               PDECTRLTBL* constraining, const SInt16* ruleData, SInt32 rule) {
    applyRuleNumbers(menus, context, constrained, constraining, ruleData + 4 * rule, rule);
}

} // namespace rule_actions

// The index's part of the pass (constraint_index.cpp): the rules of the
// pairs that can match, onto the pass's record; false when the index cannot
// be had (out of memory), and nothing was done. With rowsUnchanged the rows'
// main indexes are known to be what they were when the record was taken,
// and the index taken then is used as it is.
bool Common_ApplyIndexedConstraints(MyContextBlock* context, PassControls& controls,
                                    bool rowsUnchanged);
// The pass's record of the pane's rows, kept with the context's index: the
// room for this pass's and what the previous pass left, trusted when
// `fresh` is false and nothing changed the rows since. False when there is
// no index or no memory.
bool Common_PassRecords(MyContextBlock* context, bool fresh, PassControls* controls);
// What the pass left is no longer on screen (a pass that fell back to the
// Managers themselves).
void Common_ForgetPassRecords(MyContextBlock* context);
// Marks the rows a click pass cannot replay from the last one (dirty); the
// others are replayed. Does nothing (every row is worked out) unless the
// record is trusted and the last pass was a click that left its memo.
void Common_PlanReplay(MyContextBlock* context, PassControls* controls);
// The log of a replaying pass after its first `steps` steps: the last log
// with this pass's runs in place and cut after those steps, its marks moved
// along. Does nothing unless the pass patches; records that find no memory
// are lost.
void Common_PatchReasons(MyContextBlock* context, PassControls* controls, PDEPassStep notRun);
// Keeps what this pass saw and did for the next click to replay; a full
// pass (click false) leaves nothing to replay.
void Common_RememberPass(MyContextBlock* context, const PassControls& controls, bool click);
// The pass's walks with the Managers themselves, which leave the record of
// other contexts standing: through the index when it can be had, else
// over every pair.
void Common_ApplyConstraintsDirectly(MyContextBlock* context, bool indexed);

#endif
