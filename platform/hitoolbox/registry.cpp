// One registry per process: the toolbox runs on the host's main thread only.
#include "toolbox_objects.h"

namespace px::toolbox {

bool isLiveTarget(EventTargetRef target) {
    return target && registry().targets.count(target) != 0;
}

} // namespace px::toolbox

using px::toolbox::registry;

extern "C" {

CFIndex PXLiveWindowCount(void) {
    return static_cast<CFIndex>(registry().windows.size());
}

CFIndex PXLiveControlCount(void) {
    // Roots come and go with their windows and are not counted.
    auto& reg = registry();
    return static_cast<CFIndex>(reg.controls.size() - reg.windows.size());
}

CFIndex PXLiveToolboxObjectCount(void) {
    // Every window is counted through its root control.
    auto& reg = registry();
    return static_cast<CFIndex>(reg.controls.size() + reg.events.size() + reg.nibs.size() +
                                reg.alerts.size());
}

} // extern "C"
