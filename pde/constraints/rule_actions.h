// What the rules and the fixed restrictions do to one row, written once for
// the two ways the engine reaches a popup's menu: straight through the Menu
// Manager, or through the pass's own record of the menus (PassMenus), which
// the update pass reads and writes while it runs and hands to the Menu
// Manager once at its end. Checkboxes, labels and control values always go
// straight to the Control Manager, in the order the pass reaches them.
#ifndef PDE_CONSTRAINTS_RULE_ACTIONS_H
#define PDE_CONSTRAINTS_RULE_ACTIONS_H

#include <pde/constraints.h>
#include <pde/reasons.h>

#include <cstdint>

// The Menu Manager itself.
struct DirectMenus {
    void enableAll(PDECTRLTBL* row) { EnableAllMenuItems(row->menu); }
    void disable(PDECTRLTBL* row, MenuItemIndex item) { DisableMenuItem(row->menu, item); }
    bool enabled(PDECTRLTBL* row, MenuItemIndex item) { return IsMenuItemEnabled(row->menu, item); }
};

// One popup's menu as the pass left it so far: its item count when the pass
// began and the items the pass disabled (only the first kPDEMaxPositions
// can be: the rules and the restrictions name positions of the row).
struct PDEMenuRecord {
    UInt16 count;
    bool touched; // enableAll was asked for
    uint64_t off[kPDEMaxPositions / 64];
};

// The pass's record of the menus of the pane's rows, row i of ctrlTable at
// records[i]. Exact as long as nothing else touches those menus while the
// pass runs, which nothing does: the pass calls no one.
struct PassMenus {
    PDECTRLTBL* table;
    PDEMenuRecord* records;

    PDEMenuRecord& of(const PDECTRLTBL* row) { return records[row - table]; }
    void enableAll(PDECTRLTBL* row) {
        PDEMenuRecord& r = of(row);
        r.count = CountMenuItems(row->menu);
        r.touched = true;
        for (uint64_t& word : r.off)
            word = 0;
    }
    void disable(PDECTRLTBL* row, MenuItemIndex item) {
        PDEMenuRecord& r = of(row);
        if (item >= 1 && item <= r.count && item <= kPDEMaxPositions)
            r.off[(item - 1) / 64] |= uint64_t{1} << ((item - 1) % 64);
    }
    bool enabled(PDECTRLTBL* row, MenuItemIndex item) {
        const PDEMenuRecord& r = of(row);
        if (item < 1 || item > r.count) return false;
        return item > kPDEMaxPositions || !(r.off[(item - 1) / 64] >> ((item - 1) % 64) & 1);
    }
    // The menus as recorded, to the Menu Manager.
    void commit(SInt32 count) {
        for (SInt32 i = 0; i < count; i++) {
            const PDEMenuRecord& r = records[i];
            if (!r.touched) continue;
            MenuRef menu = table[i].menu;
            EnableAllMenuItems(menu);
            for (unsigned w = 0; w < kPDEMaxPositions / 64; w++) {
                for (uint64_t bits = r.off[w]; bits != 0; bits &= bits - 1)
                    DisableMenuItem(menu,
                                    static_cast<MenuItemIndex>(w * 64 + 1 + __builtin_ctzll(bits)));
            }
        }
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

inline void disableCheckbox(PDECTRLTBL* row) {
    DisableControl(row->control);
    DisableControl(row->label);
}

// A disabled checkbox cannot be unticked by the user, so a checkbox left on
// a forbidden option would print it: it is moved to its other option, which
// rows evaluated later then see.
inline void moveCheckboxTo(PDECTRLTBL* row, SInt16 position) {
    SetControlValue(row->control, position);
    row->curOption = row->optionIndex[position];
}

// The checkbox's current option is the forbidden one: it takes the other.
inline void forceCheckboxOff(PDECTRLTBL* row, SInt16 forbiddenOption) {
    if (row->curOption != forbiddenOption) return;
    const SInt16 value = GetControlValue(row->control);
    moveCheckboxTo(row, value == 1 ? 0 : 1);
}

template <typename Menus> void applyFixed(Menus& menus, MyContextBlock* context, PDECTRLTBL* row) {
    if (row->mainIndex == 0) return;
    const SInt16 count = Common_UsablePositions(row);
    bool checkboxDisabled = false;
    for (SInt16 k = 0; k < count; k++) {
        if (row->optionState[k] != 1) continue;
        if (row->menu) {
            menus.disable(row, static_cast<MenuItemIndex>(k + 1));
        } else {
            disableCheckbox(row);
            checkboxDisabled = true;
        }
        Common_NoteReason(context, row, k, kPDEReasonUnavailable, nullptr, -1);
    }
    if (!checkboxDisabled || count < 2) return;
    const SInt16 shown = GetControlValue(row->control);
    if ((shown == 0 || shown == 1) && row->optionState[shown] == 1 &&
        row->optionState[1 - shown] != 1)
        moveCheckboxTo(row, static_cast<SInt16>(1 - shown));
}

template <typename Menus>
void applyRule(Menus& menus, MyContextBlock* context, PDECTRLTBL* constrained,
               PDECTRLTBL* constraining, const SInt16* ruleData, SInt32 rule) {
    const SInt16* numbers = ruleData + 4 * rule;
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
                Common_NoteReason(context, constrained, 0, kPDEReasonRule, constraining, rule);
            } else {
                disableCheckbox(constrained);
                Common_NoteReason(context, constrained, -1, kPDEReasonRule, constraining, rule);
            }
            return;
        }
        const SInt16 k = findPosition(constrained, option2);
        if (k < 0) return;
        Common_NoteReason(context, constrained, k, kPDEReasonRule, constraining, rule);
        if (constrained->menu) {
            menus.disable(constrained, static_cast<MenuItemIndex>(k + 1));
            return;
        }
        forceCheckboxOff(constrained, option2);
        disableCheckbox(constrained);
        return;
    }

    if (constraining->curOption != option1 || mainKey2 != constrained->mainIndex) return;
    if (option2 == 0) {
        if (constrained->menu) {
            const SInt16 count = Common_UsablePositions(constrained);
            for (SInt16 k = 0; k < count; k++)
                menus.disable(constrained, static_cast<MenuItemIndex>(k + 1));
        } else {
            disableCheckbox(constrained);
        }
        Common_NoteReason(context, constrained, -1, kPDEReasonRule, constraining, rule);
        return;
    }
    const SInt16 k = findPosition(constrained, option2);
    if (k < 0) return;
    Common_NoteReason(context, constrained, k, kPDEReasonRule, constraining, rule);
    if (constrained->menu) {
        menus.disable(constrained, static_cast<MenuItemIndex>(k + 1));
        return;
    }
    forceCheckboxOff(constrained, option2);
    disableCheckbox(constrained);
}

} // namespace rule_actions

// The index's part of the pass (constraint_index.cpp): the rules of the
// pairs that can match, onto the pass's menus; false when the index cannot
// be had (out of memory), and nothing was done.
bool Common_ApplyIndexedConstraints(MyContextBlock* context, PassMenus& menus);
// Room for the pass's record of ctrlCount menus, kept with the context's
// index; null when there is no index or no memory.
PDEMenuRecord* Common_PassMenuRecords(MyContextBlock* context);

#endif
