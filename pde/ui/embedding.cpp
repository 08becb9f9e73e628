// Placeholder until the real implementation lands.
#include <pde/pane_ui.h>

OSStatus Common_EmbedControls(MyContextBlock* context, ControlRef userPane, WindowRef nibWindow, const KEYTABLE_PPD* keyTable, PPDContextViel* ppd) {
    (void)context;
    (void)userPane;
    (void)nibWindow;
    (void)keyTable;
    (void)ppd;
    return 0;
}

OSStatus Common_EmbedAndShowControl(ControlRef control, ControlRef container) {
    (void)control;
    (void)container;
    return 0;
}

OSStatus Common_GetControlByID(WindowRef window, SInt32 number, ControlRef* control) {
    (void)window;
    (void)number;
    (void)control;
    return 0;
}

OSStatus Common_AdjustControlBounds(ControlRef control, SInt32 vertical, SInt32 horizontal) {
    (void)control;
    (void)vertical;
    (void)horizontal;
    return 0;
}
