// Placing the nib controls, the event handlers and the alerts.
#ifndef PDE_PANE_UI_H
#define PDE_PANE_UI_H

#include <pde/context.h>

PLATFORM_EXTERN_C_BEGIN

// Moves the controls of the pane's rows from the nib window into userPane,
// labels them, fills the menus and installs the hit handler; a row whose
// controls cannot be found or placed is dropped (main index 0).
// kPDEErrNoContext for a null context or key table, else the status of the
// last row with a keyword: noErr, or the failure that dropped it.
OSStatus Common_EmbedControls(MyContextBlock* context, ControlRef userPane, WindowRef nibWindow,
                              const KEYTABLE_PPD* keyTable, PPDContextViel* ppd);
// Embeds control in container and makes it visible; noErr, or the first
// failure of the two.
OSStatus Common_EmbedAndShowControl(ControlRef control, ControlRef container);
// The window's control with the pane's signature and that number in *control;
// the status of the lookup (errUnknownControl when there is none).
OSStatus Common_GetControlByID(WindowRef window, SInt32 number, ControlRef* control);
// Moves the control by the distances given; always noErr.
OSStatus Common_AdjustControlBounds(ControlRef control, SInt32 vertical, SInt32 horizontal);

// The hit handler of every placed control: records the row's new option and
// runs the update pass; always eventNotHandledErr, so that the dialog's own
// handling runs too.
OSStatus Common_PDEEventHandler(EventHandlerCallRef callRef, EventRef event, void* userData);
// The one routine installed on every placed control, for every pane
// instance, so that the handlers can be found again and removed; made once.
EventHandlerUPP Common_GetControlHitUPP();
// The Print button's handler: noErr when the print hook holds the click
// back, eventNotHandledErr otherwise.
OSStatus Common_PrintButtonEventHandler(EventHandlerCallRef callRef, EventRef event,
                                        void* userData);

// Runs a standard alert with the platform's buttons; the status of running
// it, or of making it when it could not be made.
OSStatus Common_MessageBox(SInt16 alertType, CFStringRef message, CFStringRef explanation);
// Runs a standard alert with up to three of the caller's buttons; the number
// of the button pressed, or the status of making the alert when it could not
// be made.
SInt16 Common_MessageBoxEx(SInt16 alertType, CFStringRef message, CFStringRef explanation,
                           SInt16 buttonCount, SInt16 defaultButton, CFStringRef defaultText,
                           CFStringRef cancelText, CFStringRef otherText, UInt8 helpButton);

PLATFORM_EXTERN_C_END

#endif
