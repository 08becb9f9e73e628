// Placeholder until the real implementation lands.
#include <pde/key_tables.h>

const KEYTABLE_PPD* const kCurrentPPDKeyTable = nullptr;
const KEYTABLE_PPD* const kOtherPPDKeyTables[2] = {nullptr, nullptr};
const KEYTABLE_PPD* const kCommonPPDKeyTable = nullptr;
const PDEPaneConfig kPaneConfig = {kPDEVendorDomain ".print.pde.R4400.ImageLayout", "ImageLayoutPDE", "Window",
                                   PLATFORM_FOURCC('q', 'z', 'i', 'm'), 585, 595};
