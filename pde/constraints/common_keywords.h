// Reading the dialog's own keywords for the update pass.
#ifndef PDE_CONSTRAINTS_COMMON_KEYWORDS_H
#define PDE_CONSTRAINTS_COMMON_KEYWORDS_H

#include <pde/context.h>

// Sets the current options of rows 1 to 4 of otherCtrlTable (Collate,
// Duplex, InputSlot, ManualFeed) from the print-settings ticket.
void _MyReadCommonKeywords(MyContextBlock* context);

#endif
