// The Image Layout pane's configuration: its own key table, the other two panes'
// tables, and the constants in which the three plug-ins differ.
#include <pde/key_tables.h>

const KEYTABLE_PPD* const kCurrentPPDKeyTable = ImagePPDKeyTable;
const KEYTABLE_PPD* const kOtherPPDKeyTables[2] = {SetupPPDKeyTable, FinishPPDKeyTable};
const KEYTABLE_PPD* const kCommonPPDKeyTable = CommonPPDKeyTable;

const PDEPaneConfig kPaneConfig = {
    kPDEVendorDomain ".print.pde.R4400.ImageLayout",
    "ImageLayoutPDE",
    "Window",
    PLATFORM_FOURCC('q', 'z', 'i', 'm'),
    585,
    595,
};
