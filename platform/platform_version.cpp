// The version of the platform library, shown by the tools' --version.
#include <platform/types.h>

extern "C" PLATFORM_API const char* PXPlatformVersion(void) {
    return R4400_VERSION;
}
