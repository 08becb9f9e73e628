// Fixture PPD bodies shared by the control-table tests.
#ifndef PDE_CORE_FIXTURE_PPDS_H
#define PDE_CORE_FIXTURE_PPDS_H

#include "pde_test_support.h"

namespace pdetest {

// Staple offers four options; without the finisher "Dual" is ruled out.
// Fold is opened but offers nothing.
inline std::string StapleWithFinisherPPD() {
    return FixturePPD(
        "*OpenGroup: InstallableOptions/Options Installed\n"
        "*OpenUI *Finisher/Finisher: Boolean\n"
        "*DefaultFinisher: False\n"
        "*Finisher True/Installed: \"\"\n"
        "*Finisher False/Not Installed: \"\"\n"
        "*CloseUI: *Finisher\n"
        "*CloseGroup: InstallableOptions\n" +
        PickOne("Staple", "Right", {"None/Off", "Left/Left", "Dual/Dual", "Right/Right"}) +
        "*OpenUI *Fold: PickOne\n*DefaultFold: None\n*CloseUI: *Fold\n"
        "*UIConstraints: *Finisher False *Staple Dual\n");
}

// A one-row key table (and its end row) for keyword.
struct OneRowTable {
    KEYTABLE_PPD rows[2] = {};
    explicit OneRowTable(const char* keyword) {
        c2pstrcpy(rows[0].keyword, keyword);
        rows[1].index = -1;
    }
};

inline SInt16 OptionIndexAt(PPDContextViel* ppd, SInt16 main, SInt16 position) {
    PPDOptionRecord option{};
    return ppdGetIndUIOption(ppd, main, position, &option) ? option.optionIndex : 0;
}

} // namespace pdetest

#endif
