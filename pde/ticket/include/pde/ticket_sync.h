// Loading and saving the pane's options, the paper in effect and the summary.
#ifndef PDE_TICKET_SYNC_H
#define PDE_TICKET_SYNC_H

#include <pde/context.h>

PLATFORM_EXTERN_C_BEGIN

// Shows in each of the pane's rows the option that the PPD dictionary holds
// under its keyword, or the row's default when it holds none; a value that
// names no offered option changes nothing. Always noErr.
OSStatus Common_LoadTicketSettings(MyContextBlock* context, CFMutableDictionaryRef ppdDict,
                                   const KEYTABLE_PPD* keyTable);
// The position of the first keyword-info array of optionList that holds both
// keywords; -1 when none does or an argument is null.
SInt32 Common_FindPPDKeyPairsMatch(CFArrayRef optionList, CFStringRef mainKeyword,
                                   CFStringRef optionKeyword);
// Stores under each shown row's main keyword the option keyword its control
// shows; always noErr.
OSStatus Common_SaveUISettings(MyContextBlock* context, CFMutableDictionaryRef ppdDict);
// The PageSize main index and the option of the paper that the tickets name,
// else the PPD's default PageSize option; both are written on every path.
// kPDEErrNoPaper when the PPD has PageSize but neither ticket names a paper,
// else noErr.
OSStatus Common_GetCurrentPaperIndex(MyContextBlock* context, PPDContextViel* ppd,
                                     PMPrintSession session, SInt16* paperMainIndex,
                                     SInt16* paperOptionIndex);
// Records the paper's PageSize option in its row of otherCtrlTable and marks
// the pane's options that the PPD forbids on it; true when that option
// differs from the one the row held, false also when there is no such row.
Boolean _MyUpdatePaperSettings(MyContextBlock* context, PPDContextViel* ppd,
                               PMPrintSession session);
// The rules _MyUpdatePaperSettings looked at since the context's paper rules
// were built (those of the paper in effect at each call); -1 when there are none.
SInt32 Common_PaperRulesLookedAt(const MyContextBlock* context);
// Frees the context's paper rules; a null context, or one without them, is fine.
void Common_FreePaperRules(MyContextBlock* context);
// Appends, for each shown row, its keyword's localized name to titles and
// its shown option's text to summaries; always noErr.
OSStatus Common_CreateSummaryText(MyContextBlock* context, CFMutableArrayRef titles,
                                  CFMutableArrayRef summaries, const KEYTABLE_PPD* keyTable);

PLATFORM_EXTERN_C_END

#endif
