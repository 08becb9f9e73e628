// The Setup pane's configuration: its own key table, the other two panes'
// tables, and the constants in which the three plug-ins differ.
#include <pde/key_tables.h>

const KEYTABLE_PPD* const kCurrentPPDKeyTable = SetupPPDKeyTable;
const KEYTABLE_PPD* const kOtherPPDKeyTables[2] = {FinishPPDKeyTable, ImagePPDKeyTable};
const KEYTABLE_PPD* const kCommonPPDKeyTable = CommonPPDKeyTable;

const PDEPaneConfig kPaneConfig = {
    kPDEVendorDomain ".print.pde.R4400.Setup", "SetupPDE", "Window",
    PLATFORM_FOURCC('q', 'z', 's', 't'),       600,        550,
};
