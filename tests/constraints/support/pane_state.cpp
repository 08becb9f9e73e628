/*
 * Turns the visible state of a pane into sets and strings, so that two panes can be compared with
 * one equality and a mismatch prints readably. DisabledItems goes through the TestPane and names
 * rows and options by keyword; the two snapshots need only the context and name rows by table
 * index, which lets panes with separate tables compare alike. None of them runs a pass, so the
 * caller does that first.
 */
#include "pane_state.h"

#include <pde/reasons.h>

std::set<std::string> DisabledItems(TestPane& pane) {
    std::set<std::string> disabled;
    for (const std::string& keyword : pane.ownKeywords()) {
        PDECTRLTBL& row = pane.own(keyword);
        if (!row.control) continue;
        if (!IsControlEnabled(row.control)) disabled.insert(keyword);
        if (!row.menu) continue;
        for (SInt16 k = 0; k < row.optionCount; k++) {
            // Positions count from 0 and menu items from 1, so position 0 is item 1.
            if (!IsMenuItemEnabled(row.menu, MenuItemIndex(k + 1)))
                disabled.insert(keyword + ":" + pane.optionName(row, row.optionIndex[k]));
        }
    }
    return disabled;
}

std::string PaneSnapshot(MyContextBlock* context) {
    std::string out;
    for (SInt32 i = 0; i < context->ctrlCount; i++) {
        const PDECTRLTBL& row = context->ctrlTable[i];
        out += "own " + std::to_string(i) + " cur " + std::to_string(row.curOption);
        if (row.control) {
            out += " value " + std::to_string(GetControlValue(row.control));
            out += IsControlEnabled(row.control) ? " on" : " off";
            // A checkbox serves as its own label, so its two words agree.
            out += IsControlEnabled(row.label) ? " label-on" : " label-off";
        }
        if (row.menu) {
            out += " items ";
            for (SInt16 k = 1; k <= row.optionCount; k++)
                out += IsMenuItemEnabled(row.menu, MenuItemIndex(k)) ? '1' : '0';
        }
        out += " states ";
        for (SInt16 k = 0; k < row.optionCount; k++)
            out += char('0' + row.optionState[k]);
        out += '\n';
    }
    for (SInt32 i = 0; i < context->otherCtrlCount; i++)
        out += "other " + std::to_string(i) + " cur " +
               std::to_string(context->otherCtrlTable[i].curOption) + '\n';
    return out;
}

std::string ReasonSnapshot(MyContextBlock* context) {
    SInt32 count = 0;
    const PDEReasonRecord* records = Common_GetReasonRecords(context, &count);
    std::string out;
    for (SInt32 i = 0; i < count; i++) {
        const PDEReasonRecord& r = records[i];
        out += "row " + std::to_string(r.constrained - context->ctrlTable) + " position " +
               std::to_string(r.position) + " kind " + std::to_string(r.kind);
        if (r.constraining) {
            // The record holds a bare pointer that may lie in either table. One outside ctrlTable
            // is taken to be in otherCtrlTable, and printing its index keeps addresses, which
            // differ between panes, out of the text.
            const bool own = r.constraining >= context->ctrlTable &&
                             r.constraining < context->ctrlTable + context->ctrlCount;
            out += " rule " + std::to_string(r.rule) + (own ? " by own " : " by other ") +
                   std::to_string(r.constraining -
                                  (own ? context->ctrlTable : context->otherCtrlTable)) +
                   " at " + std::to_string(r.constrainingOption);
        }
        out += '\n';
    }
    return out;
}
