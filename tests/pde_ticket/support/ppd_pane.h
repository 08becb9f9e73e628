// Rows filled from a real PPD for the tests of the pane's tickets: the
// fixture PPDs, a pane whose rows hold a PPD's options, and option indexes.
#ifndef TESTS_PDE_TICKET_PPD_PANE_H
#define TESTS_PDE_TICKET_PPD_PANE_H

#include "open_ppd.h"
#include "pane_rows.h"
#include "print_session.h"

#include <string>
#include <vector>

namespace panetest {

using test_support::KeyRow;
using test_support::MakeKeyTable;
using test_support::TestContext;
using test_support::TestWindow;

// The fixture PPDs of the pane tests.
inline std::string FixturePPD(const std::string& name) {
    return std::string(R4400_FIXTURES_DIR) + "/pde/" + name;
}

// Rows filled from a real PPD as the pane's initialisation fills them, with
// real controls standing in for the embedded ones (a popup per type-3 row,
// holding one item per option, and a checkbox otherwise), and the PPD's
// constraints copied into the context.
struct PpdPane {
    TestWindow window;
    std::vector<KEYTABLE_PPD> keys;
    TestContext ctx;

    PpdPane(const test_support::PrintSession& session, const std::vector<KeyRow>& rows,
            SInt32 otherRows = kPDECommonRowCount)
        : keys(MakeKeyTable(rows)), ctx(static_cast<SInt32>(rows.size()), otherRows) {
        const test_support::OpenPPD opened(session);
        EXPECT_EQ(opened.status(), 0) << PXPPDGetLastError();
        if (opened.status() != 0) return;
        PPDContextViel* ppd = opened.get();
        for (size_t i = 0; i < rows.size(); ++i) {
            PDECTRLTBL& row = ctx.row(static_cast<SInt32>(i));
            row.mainIndex = ppdGetMainIndex(ppd, keys[i].keyword);
            if (row.mainIndex == 0) continue;
            row.optionList = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
            Common_GetUIListFromPPD(ppd, keys[i].keyword, &row.optionList, &row.optionCount,
                                    row.optionIndex);
            if (row.optionCount == 0) {
                row.mainIndex = 0;
                continue;
            }
            const Rect bounds = {0, 0, 20, 100};
            if (rows[i].ctrlType == kPDECtrlTypePopup) {
                std::vector<std::string> items(static_cast<size_t>(row.optionCount), "item");
                row.control = window.popup(rows[i].ctrlID, bounds, items);
                row.menu = GetControlPopupMenuHandle(row.control);
            } else {
                row.control = window.checkbox(rows[i].ctrlID, bounds);
            }
            row.label = row.control;
        }
        Common_GetUIConstraintsFromPPD(ppd, &ctx.block.constraints);
    }
    PDECTRLTBL& row(SInt32 i) { return ctx.row(i); }
};

// The PPD's option index of a keyword's option, or 0.
inline SInt16 OptionIndexOf(const test_support::PrintSession& session, const std::string& keyword,
                            const std::string& option) {
    const test_support::OpenPPD opened(session);
    if (opened.status() != 0) return 0;
    PPDContextViel* ppd = opened.get();
    const SInt16 mainIndex = opened.mainIndex(keyword);
    SInt16 found = 0;
    for (SInt16 i = 0; i < ppdCountUIOptions(ppd, mainIndex); ++i) {
        PPDOptionRecord record = {};
        Str255 name = {};
        if (ppdGetIndUIOption(ppd, mainIndex, i, &record) &&
            ppdGetOptionString(ppd, record.optionIndex, name) &&
            std::string(reinterpret_cast<char*>(name + 1), name[0]) == option) {
            found = record.optionIndex;
        }
    }
    return found;
}

} // namespace panetest

#endif
