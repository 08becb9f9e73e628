// Placeholder until the real implementation lands.
#include <pde/constraints.h>

OSStatus Common_UpdateControls(MyContextBlock* context, QZUpdateFlag flag) {
    (void)context;
    (void)flag;
    return 0;
}
