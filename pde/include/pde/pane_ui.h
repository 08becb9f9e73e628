/* Placing the nib controls, the event handlers and the alerts. */
#ifndef PDE_PANE_UI_H
#define PDE_PANE_UI_H

#include <pde/context.h>

PLATFORM_EXTERN_C_BEGIN

OSStatus Common_EmbedControls(MyContextBlock* context, ControlRef userPane, WindowRef nibWindow,
                              const KEYTABLE_PPD* keyTable, PPDContextViel* ppd);
OSStatus Common_EmbedAndShowControl(ControlRef control, ControlRef container);
OSStatus Common_GetControlByID(WindowRef window, SInt32 number, ControlRef* control);
OSStatus Common_AdjustControlBounds(ControlRef control, SInt32 vertical, SInt32 horizontal);

OSStatus Common_PDEEventHandler(EventHandlerCallRef callRef, EventRef event, void* userData);
/* The one routine installed on every placed control, for every pane
 * instance, so that the handlers can be found again and removed. */
EventHandlerUPP Common_GetControlHitUPP(void);
OSStatus Common_PrintButtonEventHandler(EventHandlerCallRef callRef, EventRef event,
                                        void* userData);

OSStatus Common_MessageBox(SInt16 alertType, CFStringRef message, CFStringRef explanation);
SInt16 Common_MessageBoxEx(SInt16 alertType, CFStringRef message, CFStringRef explanation,
                           SInt16 buttonCount, SInt16 defaultButton, CFStringRef defaultText,
                           CFStringRef cancelText, CFStringRef otherText, UInt8 helpButton);

PLATFORM_EXTERN_C_END

#endif
