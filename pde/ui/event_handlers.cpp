// Placeholder until the real implementation lands.
#include <pde/pane_ui.h>

OSStatus Common_PDEEventHandler(EventHandlerCallRef callRef, EventRef event, void* userData) {
    (void)callRef;
    (void)event;
    (void)userData;
    return eventNotHandledErr;
}

OSStatus Common_PrintButtonEventHandler(EventHandlerCallRef callRef, EventRef event, void* userData) {
    (void)callRef;
    (void)event;
    (void)userData;
    return eventNotHandledErr;
}
