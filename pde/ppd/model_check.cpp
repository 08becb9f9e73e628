// Placeholder until the real implementation lands.
#include <pde/option_model.h>

OSStatus Common_CheckPrinterModel(MyContextBlock* context, PPDContextViel* ppd) {
    (void)context;
    (void)ppd;
    return 0;
}
