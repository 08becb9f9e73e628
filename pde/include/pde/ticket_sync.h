/* Loading and saving the pane's options, defaults, paper and summary. */
#ifndef PDE_TICKET_SYNC_H
#define PDE_TICKET_SYNC_H

#include <pde/context.h>

PLATFORM_EXTERN_C_BEGIN

OSStatus Common_LoadTicketSettings(MyContextBlock* context, CFMutableDictionaryRef ppdDict,
                                   const KEYTABLE_PPD* keyTable);
OSStatus Common_SaveUISettings(MyContextBlock* context, CFMutableDictionaryRef ppdDict);
/* Opens and closes the session's PPD itself. A row whose PPD default is 0 or not among its
   optionIndex entries keeps its control value, curOption and defOption; a default at position 2
   shows as value 3 in a popup but 2 in a checkbox. */
OSStatus Common_SetDefaultValues(MyContextBlock* context, PMPrintSession session);
OSStatus Common_GetCurrentPaperIndex(MyContextBlock* context, PPDContextViel* ppd,
                                     PMPrintSession session, SInt16* paperMainIndex,
                                     SInt16* paperOptionIndex);
/* Works on a PPD the caller has already opened. Common_SetDefaultValues ignores the result and
   then rereads optionState for its rows, so marks made here do not outlast that call. */
Boolean _MyUpdatePaperSettings(MyContextBlock* context, PPDContextViel* ppd,
                               PMPrintSession session);
OSStatus Common_CreateSummaryText(MyContextBlock* context, CFMutableArrayRef titles,
                                  CFMutableArrayRef summaries, const KEYTABLE_PPD* keyTable);

PLATFORM_EXTERN_C_END

#endif
