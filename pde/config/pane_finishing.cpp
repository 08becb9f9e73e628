// Placeholder until the real implementation lands.
#include <pde/key_tables.h>

// Gives the Finishing pane's identifiers, its four-character code and two numbers as constants,
// with every key-table pointer null in this configuration.
const KEYTABLE_PPD* const kCurrentPPDKeyTable = nullptr;
const KEYTABLE_PPD* const kOtherPPDKeyTables[2] = {nullptr, nullptr};
const KEYTABLE_PPD* const kCommonPPDKeyTable = nullptr;
const PDEPaneConfig kPaneConfig = {kPDEVendorDomain ".print.pde.R4400.Finishing", "FinishingPDE", "Window",
                                   PLATFORM_FOURCC('q', 'z', 'f', 'n'), 645, 653};
