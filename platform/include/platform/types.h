/* Basic scalar types and status codes shared by every platform service.
 *
 * The panes were written against a desktop platform's C interfaces; these
 * declarations give the same names and widths so that the pane code builds
 * unchanged on Linux. Everything here is our own. */
#ifndef PLATFORM_TYPES_H
#define PLATFORM_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define PLATFORM_EXTERN_C_BEGIN extern "C" {
#define PLATFORM_EXTERN_C_END }
#else
#define PLATFORM_EXTERN_C_BEGIN
#define PLATFORM_EXTERN_C_END
#endif

#define PLATFORM_API __attribute__((visibility("default")))

PLATFORM_EXTERN_C_BEGIN
/* The version of the platform library ("1.0.0"). */
PLATFORM_API const char* PXPlatformVersion(void);
PLATFORM_EXTERN_C_END

typedef unsigned char Boolean;
typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef int64_t SInt64;
typedef float Float32;
typedef double Float64;

typedef int32_t OSStatus;
typedef int16_t OSErr;
typedef uint32_t OSType;
typedef uint32_t FourCharCode;
typedef uint32_t ResType;
typedef long Size;
typedef char* Ptr;
typedef char** Handle;
typedef unsigned long ItemCount;

/* Length-prefixed strings: one length byte, then that many bytes. */
typedef unsigned char Str255[256];
typedef unsigned char* StringPtr;
typedef const unsigned char* ConstStringPtr;
typedef const unsigned char* ConstStr255Param;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* Builds a four-character code from a literal such as 'cntl'. */
#define PLATFORM_FOURCC(a, b, c, d)                                                                \
    ((OSType)(((UInt32)(UInt8)(a) << 24) | ((UInt32)(UInt8)(b) << 16) |                            \
              ((UInt32)(UInt8)(c) << 8) | (UInt32)(UInt8)(d)))

enum {
    noErr = 0,
    paramErr = -50,
    memFullErr = -108,
    resNotFound = -192,
    fnfErr = -43,
    ioErr = -36,
    eventNotHandledErr = -9874,
    eventParameterNotFoundErr = -9870,
    eventInternalErr = -9868,
    errUnknownControl = -30584,
    controlPropertyNotFoundErr = -5603,
    errDataNotSupported = -30583,
    /* Nib loading. */
    kIBCarbonRuntimeCantFindNibFile = -10960,
    kIBCarbonRuntimeObjectNotOfRequestedType = -10961,
    kIBCarbonRuntimeCantFindObject = -10962,
    /* Gestalt. */
    gestaltUndefSelectorErr = -5551
};

#endif
