// The state byte of each list position, read from the PPD option it stands
// for. The walk leaves out options it cannot read, so list position k may
// come from a later PPD position; only the option index tells which.
#include <pde/option_model.h>

static Boolean _MyOptionAt(PPDContextViel* ppd, SInt16 mainIndex, SInt16 position,
                           PPDOptionRecord* option) {
    *option = {};
    return ppdGetIndUIOption(ppd, mainIndex, position, option);
}

void Common_ReadOptionStates(PPDContextViel* ppd, PDECTRLTBL* row) {
    const SInt16 positions = Common_UsablePositions(row);
    const SInt16 count = ppdCountUIOptions(ppd, row->mainIndex);

    // The list keeps the PPD's order, so the search for a position's option
    // starts after the last one found and in practice ends at once; it goes
    // round once so that no option is missed whatever the order.
    SInt16 next = 0;
    for (SInt16 k = 0; k < positions; ++k) {
        const SInt16 wanted = row->optionIndex[k];
        UInt8 state = 0;
        PPDOptionRecord option;
        if (_MyOptionAt(ppd, row->mainIndex, k, &option) && option.optionIndex == wanted) {
            state = option.state;
            next = static_cast<SInt16>(k + 1);
        } else {
            for (SInt16 tried = 0; tried < count; ++tried) {
                const SInt16 position = static_cast<SInt16>((next + tried) % count);
                if (_MyOptionAt(ppd, row->mainIndex, position, &option) &&
                    option.optionIndex == wanted) {
                    state = option.state;
                    next = static_cast<SInt16>(position + 1);
                    break;
                }
            }
        }
        row->optionState[k] = state;
    }
}
