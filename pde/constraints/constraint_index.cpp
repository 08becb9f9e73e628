// Placeholder until the real implementation lands.
#include <pde/constraints.h>

void Common_FreeConstraintIndex(MyContextBlock* context) {
    (void)context;
}
