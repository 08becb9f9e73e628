/* Reference-counted objects, strings, collections, numbers, UUIDs, bundles,
 * plug-ins and property lists.
 *
 * Ownership follows the usual rule: what a Create or Copy call returns belongs
 * to the caller, who releases it; what a Get call returns is borrowed.
 * Releasing an object that is already freed stops the process with a message
 * that names the object's type, in every build. */
#ifndef PLATFORM_CORE_OBJECTS_H
#define PLATFORM_CORE_OBJECTS_H

#include <platform/types.h>

PLATFORM_EXTERN_C_BEGIN

/* ---- Objects ---------------------------------------------------------- */

typedef const void* CFTypeRef;
typedef uintptr_t CFTypeID;
typedef long CFIndex;
typedef uintptr_t CFHashCode;
typedef UInt32 CFOptionFlags;

typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFString* CFStringRef;
typedef struct __CFString* CFMutableStringRef;
typedef const struct __CFArray* CFArrayRef;
typedef struct __CFArray* CFMutableArrayRef;
typedef const struct __CFDictionary* CFDictionaryRef;
typedef struct __CFDictionary* CFMutableDictionaryRef;
typedef const struct __CFNumber* CFNumberRef;
typedef const struct __CFBoolean* CFBooleanRef;
typedef const struct __CFUUID* CFUUIDRef;
typedef const struct __CFURL* CFURLRef;
typedef const struct __CFData* CFDataRef;
typedef struct __CFBundle* CFBundleRef;
typedef struct __CFBundle* CFPlugInRef;
typedef CFTypeRef CFPropertyListRef;

typedef struct {
    CFIndex location;
    CFIndex length;
} CFRange;
static inline CFRange CFRangeMake(CFIndex location, CFIndex length) {
    CFRange r = {location, length};
    return r;
}

typedef enum {
    kCFCompareLessThan = -1,
    kCFCompareEqualTo = 0,
    kCFCompareGreaterThan = 1
} CFComparisonResult;

/* The default allocator is the system allocator; NULL means the default. */
#define kCFAllocatorDefault ((CFAllocatorRef)0)
/* kCFAllocatorDefault, always. */
PLATFORM_API CFAllocatorRef CFAllocatorGetDefault(void);

/* cf, with one reference more; NULL for NULL. */
PLATFORM_API CFTypeRef CFRetain(CFTypeRef cf);
/* Drops one reference and frees the object with the last; NULL is ignored. */
PLATFORM_API void CFRelease(CFTypeRef cf);
/* The references held; 0 for NULL, the largest CFIndex for a constant. */
PLATFORM_API CFIndex CFGetRetainCount(CFTypeRef cf);
/* The object's type; 0 for NULL. */
PLATFORM_API CFTypeID CFGetTypeID(CFTypeRef cf);
/* True for two objects of one type that its equality calls equal; false
 * when either is NULL. */
PLATFORM_API Boolean CFEqual(CFTypeRef a, CFTypeRef b);
/* A hash that equal objects share, for this process only; 0 for NULL. */
PLATFORM_API CFHashCode CFHash(CFTypeRef cf);
/* A readable description ("CFString", "CFArray", ...). Caller releases. */
PLATFORM_API CFStringRef CFCopyTypeIDDescription(CFTypeID type);

/* ---- Live-object accounting (for hosts and tests) --------------------- */

/* Objects of one type alive now; immortal constants are not counted. */
PLATFORM_API CFIndex PXLiveObjectCount(CFTypeID type);
/* Objects of every type alive now. */
PLATFORM_API CFIndex PXLiveObjectCountAll(void);
/* Writes one line per type with live objects ("CFString: 3") into buf,
 * zero-terminated and cut to size; returns the full length needed. */
PLATFORM_API size_t PXLiveObjectReport(char* buf, size_t size);

/* ---- Strings ---------------------------------------------------------- */

typedef UInt32 CFStringEncoding;
enum {
    kCFStringEncodingMacRoman = 0,
    kCFStringEncodingWindowsLatin1 = 0x0500,
    kCFStringEncodingISOLatin1 = 0x0201,
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUTF8 = 0x08000100
};

typedef CFOptionFlags CFStringCompareFlags;
enum { kCFCompareCaseInsensitive = 1 };

/* The type of every string. */
PLATFORM_API CFTypeID CFStringGetTypeID(void);
/* The creating calls give NULL when the bytes are not valid in the encoding
 * (ASCII rejects 0x80 and above, UTF-8 rejects invalid sequences; Mac OS
 * Roman maps every byte). */
/* A string of a length-prefixed text; NULL for NULL or invalid bytes. */
PLATFORM_API CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, ConstStr255Param pStr,
                                                        CFStringEncoding encoding);
/* A string of a zero-terminated text; NULL for NULL or invalid bytes. */
PLATFORM_API CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr,
                                                   CFStringEncoding encoding);
/* A string of numBytes bytes (a UTF-8 byte order mark dropped when
 * isExternalRepresentation); NULL for a negative count or invalid bytes. */
PLATFORM_API CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes,
                                                 CFIndex numBytes, CFStringEncoding encoding,
                                                 Boolean isExternalRepresentation);
/* An immutable copy (an immutable string is retained, not copied); NULL
 * for anything that is not a string. */
PLATFORM_API CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef str);
/* False when the text does not fit in bufferSize (255 bytes of text at most)
 * or cannot be expressed in the encoding; the buffer then holds length 0. */
PLATFORM_API Boolean CFStringGetPascalString(CFStringRef str, StringPtr buffer, CFIndex bufferSize,
                                             CFStringEncoding encoding);
/* False when the text and its zero byte do not fit in bufferSize or cannot
 * be expressed in the encoding; the buffer then holds "". */
PLATFORM_API Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize,
                                        CFStringEncoding encoding);
/* Length in UTF-16 units, as the platform counts it; 0 for a non-string. */
PLATFORM_API CFIndex CFStringGetLength(CFStringRef str);
/* The order of a and b by code point (case folded with
 * kCFCompareCaseInsensitive); NULL sorts before any string. */
PLATFORM_API CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b,
                                                CFStringCompareFlags options);
/* kCFStringEncodingMacRoman, always. */
PLATFORM_API CFStringEncoding CFStringGetSystemEncoding(void);
/* A new empty mutable string (maxLength is not enforced); NULL when memory
 * runs out. */
PLATFORM_API CFMutableStringRef CFStringCreateMutable(CFAllocatorRef alloc, CFIndex maxLength);
/* A mutable copy of str (empty when str is not a string); NULL when memory
 * runs out. */
PLATFORM_API CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength,
                                                          CFStringRef str);
/* Appends appended; does nothing unless str is mutable and both are strings. */
PLATFORM_API void CFStringAppend(CFMutableStringRef str, CFStringRef appended);
/* Appends cStr read in the encoding; does nothing unless str is mutable and
 * the bytes are valid. */
PLATFORM_API void CFStringAppendCString(CFMutableStringRef str, const char* cStr,
                                        CFStringEncoding encoding);
/* printf-style text, with %@ for an object; NULL when format is not a string
 * or the result is not valid UTF-8. */
PLATFORM_API CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef options,
                                                  CFStringRef format, ...);

/* The UTF-8 text of a string, zero-terminated, valid while the string lives;
 * NULL for a non-string. Not a platform call: a convenience for the host
 * and tests. */
PLATFORM_API const char* PXStringGetUTF8(CFStringRef str);

/* The constant string of cStr: immortal, interned, never counted as a live
 * object; NULL only for NULL. */
PLATFORM_API CFStringRef __CFStringMakeConstantString(const char* cStr);
#define CFSTR(s) __CFStringMakeConstantString("" s "")

/* ---- Arrays ----------------------------------------------------------- */

typedef const void* (*CFArrayRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFArrayReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef CFStringRef (*CFArrayCopyDescriptionCallBack)(const void* value);
typedef Boolean (*CFArrayEqualCallBack)(const void* value1, const void* value2);
typedef struct {
    CFIndex version;
    CFArrayRetainCallBack retain;
    CFArrayReleaseCallBack release;
    CFArrayCopyDescriptionCallBack copyDescription;
    CFArrayEqualCallBack equal;
} CFArrayCallBacks;
/* Retains and releases its elements; compares them with CFEqual. */
PLATFORM_API extern const CFArrayCallBacks kCFTypeArrayCallBacks;

/* The type of every array. */
PLATFORM_API CFTypeID CFArrayGetTypeID(void);
/* An immutable array of the values, each retained through callBacks (none
 * when NULL); NULL for a negative count or missing values. */
PLATFORM_API CFArrayRef CFArrayCreate(CFAllocatorRef alloc, const void** values, CFIndex numValues,
                                      const CFArrayCallBacks* callBacks);
/* A new empty mutable array (capacity is a hint); NULL when memory runs out. */
PLATFORM_API CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef alloc, CFIndex capacity,
                                                    const CFArrayCallBacks* callBacks);
/* The number of values; 0 for a non-array. */
PLATFORM_API CFIndex CFArrayGetCount(CFArrayRef array);
/* The value, borrowed; NULL for an index outside the array (the platform
 * leaves that undefined). */
PLATFORM_API const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);
/* Appends value, retained through the callbacks; nothing for an immutable array. */
PLATFORM_API void CFArrayAppendValue(CFMutableArrayRef array, const void* value);
/* Releases and removes every value; nothing for an immutable array. */
PLATFORM_API void CFArrayRemoveAllValues(CFMutableArrayRef array);

/* ---- Dictionaries ----------------------------------------------------- */

typedef const void* (*CFDictionaryRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFDictionaryReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef CFStringRef (*CFDictionaryCopyDescriptionCallBack)(const void* value);
typedef Boolean (*CFDictionaryEqualCallBack)(const void* value1, const void* value2);
typedef CFHashCode (*CFDictionaryHashCallBack)(const void* value);
typedef struct {
    CFIndex version;
    CFDictionaryRetainCallBack retain;
    CFDictionaryReleaseCallBack release;
    CFDictionaryCopyDescriptionCallBack copyDescription;
    CFDictionaryEqualCallBack equal;
    CFDictionaryHashCallBack hash;
} CFDictionaryKeyCallBacks;
typedef struct {
    CFIndex version;
    CFDictionaryRetainCallBack retain;
    CFDictionaryReleaseCallBack release;
    CFDictionaryCopyDescriptionCallBack copyDescription;
    CFDictionaryEqualCallBack equal;
} CFDictionaryValueCallBacks;
/* Keys retained, compared with CFEqual and hashed with CFHash. */
PLATFORM_API extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
/* Values retained and compared with CFEqual. */
PLATFORM_API extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

/* The type of every dictionary. */
PLATFORM_API CFTypeID CFDictionaryGetTypeID(void);
/* An immutable dictionary of the pairs (of a key given twice, the later
 * value); NULL for a negative count or missing arrays. */
PLATFORM_API CFDictionaryRef CFDictionaryCreate(CFAllocatorRef alloc, const void** keys,
                                                const void** values, CFIndex numValues,
                                                const CFDictionaryKeyCallBacks* keyCallBacks,
                                                const CFDictionaryValueCallBacks* valueCallBacks);
/* A new empty mutable dictionary; NULL when memory runs out. */
PLATFORM_API CFMutableDictionaryRef CFDictionaryCreateMutable(
    CFAllocatorRef alloc, CFIndex capacity, const CFDictionaryKeyCallBacks* keyCallBacks,
    const CFDictionaryValueCallBacks* valueCallBacks);
/* A mutable copy with the same callbacks and order; NULL for a non-dictionary. */
PLATFORM_API CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef alloc,
                                                                  CFIndex capacity,
                                                                  CFDictionaryRef dict);
/* The number of pairs; 0 for a non-dictionary. */
PLATFORM_API CFIndex CFDictionaryGetCount(CFDictionaryRef dict);
/* True when key has a value; false for a non-dictionary. */
PLATFORM_API Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void* key);
/* The value of key, borrowed; NULL when there is none. */
PLATFORM_API const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key);
/* Keys and values in insertion order, CFDictionaryGetCount of each; either
 * array may be NULL; nothing is written for a non-dictionary. */
PLATFORM_API void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys,
                                               const void** values);
/* Adds, or replaces the value of an existing key; nothing for an immutable
 * dictionary. */
PLATFORM_API void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key,
                                       const void* value);
/* Removes the pair of key, releasing both; nothing when key has none or
 * the dictionary is immutable. */
PLATFORM_API void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void* key);
/* Removes and releases every pair; nothing for an immutable dictionary. */
PLATFORM_API void CFDictionaryRemoveAllValues(CFMutableDictionaryRef dict);
/* How many stored entries the dictionary's lookups (each insertion, removal
 * and query looks its key up) have compared with a key since it was made:
 * the work they did, for tests that must not time it; 0 for a
 * non-dictionary. */
PLATFORM_API UInt64 PXDictionaryGetEntriesProbed(CFDictionaryRef dict);

/* ---- Numbers and Booleans --------------------------------------------- */

typedef CFIndex CFNumberType;
enum {
    kCFNumberSInt8Type = 1,
    kCFNumberSInt16Type = 2,
    kCFNumberSInt32Type = 3,
    kCFNumberSInt64Type = 4,
    kCFNumberFloat32Type = 5,
    kCFNumberFloat64Type = 6,
    kCFNumberCharType = 7,
    kCFNumberShortType = 8,
    kCFNumberIntType = 9,
    kCFNumberLongType = 10,
    kCFNumberLongLongType = 11,
    kCFNumberFloatType = 12,
    kCFNumberDoubleType = 13,
    kCFNumberCFIndexType = 14,
    kCFNumberCGFloatType = 16
};
/* The type of every number. */
PLATFORM_API CFTypeID CFNumberGetTypeID(void);
/* A number of the value at valuePtr, read as type; NULL for an unknown type
 * or a NULL valuePtr. */
PLATFORM_API CFNumberRef CFNumberCreate(CFAllocatorRef alloc, CFNumberType type,
                                        const void* valuePtr);
/* False when the value does not fit the asked type exactly (it is then
 * truncated into valuePtr, as the platform does). */
PLATFORM_API Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr);

/* The type of the two Booleans. */
PLATFORM_API CFTypeID CFBooleanGetTypeID(void);
/* The Boolean true, immortal. */
PLATFORM_API extern const CFBooleanRef kCFBooleanTrue;
/* The Boolean false, immortal. */
PLATFORM_API extern const CFBooleanRef kCFBooleanFalse;
/* True for kCFBooleanTrue; false for kCFBooleanFalse and for a non-Boolean. */
PLATFORM_API Boolean CFBooleanGetValue(CFBooleanRef boolean);

/* ---- UUIDs ------------------------------------------------------------ */

typedef struct {
    UInt8 byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7;
    UInt8 byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15;
} CFUUIDBytes;

/* The type of every UUID. */
PLATFORM_API CFTypeID CFUUIDGetTypeID(void);
/* "BDB091F4-E57F-11D3-B5CC-0050E4603277"; NULL when malformed. */
PLATFORM_API CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef alloc, CFStringRef uuidStr);
/* A new UUID of the sixteen bytes; NULL when memory runs out. */
PLATFORM_API CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef alloc, CFUUIDBytes bytes);
/* The same, byte by byte. */
PLATFORM_API CFUUIDRef CFUUIDCreateWithBytes(CFAllocatorRef alloc, UInt8 b0, UInt8 b1, UInt8 b2,
                                             UInt8 b3, UInt8 b4, UInt8 b5, UInt8 b6, UInt8 b7,
                                             UInt8 b8, UInt8 b9, UInt8 b10, UInt8 b11, UInt8 b12,
                                             UInt8 b13, UInt8 b14, UInt8 b15);
/* An immortal UUID: the same object for the same bytes; releasing it is harmless. */
PLATFORM_API CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef alloc, UInt8 b0, UInt8 b1,
                                                      UInt8 b2, UInt8 b3, UInt8 b4, UInt8 b5,
                                                      UInt8 b6, UInt8 b7, UInt8 b8, UInt8 b9,
                                                      UInt8 b10, UInt8 b11, UInt8 b12, UInt8 b13,
                                                      UInt8 b14, UInt8 b15);
/* Upper-case canonical form; NULL for a non-UUID. Caller releases. */
PLATFORM_API CFStringRef CFUUIDCreateString(CFAllocatorRef alloc, CFUUIDRef uuid);
/* The sixteen bytes; all zero for a non-UUID. */
PLATFORM_API CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid);

/* ---- URLs (file paths only) ------------------------------------------- */

/* The type of every URL. */
PLATFORM_API CFTypeID CFURLGetTypeID(void);
/* A file URL of the bufLen bytes of path (up to a zero byte, trailing
 * slashes dropped); NULL for an empty path. */
PLATFORM_API CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef alloc,
                                                              const UInt8* buffer, CFIndex bufLen,
                                                              Boolean isDirectory);
/* The path, zero-terminated; false (buffer "") when it does not fit maxBufLen. */
PLATFORM_API Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase,
                                                      UInt8* buffer, CFIndex maxBufLen);

/* ---- Preferred languages ---------------------------------------------- */

/* The user's preferred languages, most wanted first, as canonical names
 * ("fr", "fr_CA"): those PXSetPreferredLanguages set, else the list of
 * LANGUAGE and then the locale of the first of LC_ALL, LC_MESSAGES and LANG
 * that is set; empty while that locale is C or POSIX. Caller releases; NULL
 * only without memory. */
PLATFORM_API CFArrayRef CFLocaleCopyPreferredLanguages(void);
/* Sets the preferred languages of the whole process (strings, most wanted
 * first, each a name PXCopyCanonicalLanguageName accepts); NULL goes back to
 * the environment's. False, changing nothing, when one is no language name. */
PLATFORM_API Boolean PXSetPreferredLanguages(CFArrayRef languages);
/* The canonical name of a language or locale name: "fr-ca" and
 * "fr_CA.UTF-8" give "fr_CA", "French" gives "fr"; NULL when it is none.
 * Caller releases. */
PLATFORM_API CFStringRef PXCopyCanonicalLanguageName(CFStringRef text);

/* ---- Bundles ---------------------------------------------------------- */

/* A bundle is a folder Name.plugin/Contents/{Info.plist, MacOS/<executable>,
 * Resources/<localization>.lproj/{Localizable.strings, <Nib>.nib}}, one
 * .lproj folder per localization ("English", "fr", "fr_CA"). Its resources
 * come from the localization that fits the preferred languages best (the
 * same name, else the language alone, else another region of it, for each
 * language in turn), else from its CFBundleDevelopmentRegion. Creating one
 * reads its Info.plist; NULL when the folder or its Info.plist is missing or
 * not a well-formed property list. Creating the same folder twice gives the
 * same bundle, retained again. */
/* The type of every bundle (and plug-in). */
PLATFORM_API CFTypeID CFBundleGetTypeID(void);
/* The bundle of the folder; NULL as said above, with PXBundleGetLastError
 * saying why. */
PLATFORM_API CFBundleRef CFBundleCreate(CFAllocatorRef alloc, CFURLRef bundleURL);
/* A bundle that this process has created and not yet freed; borrowed; NULL
 * when none has the identifier. */
PLATFORM_API CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID);
/* Its CFBundleIdentifier, borrowed; NULL when absent or not a string. */
PLATFORM_API CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
/* Its Info.plist, borrowed; NULL for a non-bundle. */
PLATFORM_API CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);
/* The Info.plist value of key, borrowed; NULL when absent. */
PLATFORM_API CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);
/* The bundle's folder. Caller releases. */
PLATFORM_API CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
/* Resources/<localization>.lproj/<name>.<type> of the localization in force,
 * else of the development region, else Resources/<name>.<type>; NULL when
 * none exists. Caller releases. */
PLATFORM_API CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName,
                                              CFStringRef resourceType, CFStringRef subDirName);
/* The string of key in tableName.strings (Localizable.strings when NULL) of
 * the localization in force, else of the development region's table; value
 * when neither has it and value is not empty, else the key. The result is
 * retained for the caller. NULL only when key is NULL. */
PLATFORM_API CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key,
                                                     CFStringRef value, CFStringRef tableName);
/* The names of the bundle's .lproj folders without ".lproj", sorted; NULL
 * for a non-bundle. Caller releases. */
PLATFORM_API CFArrayRef CFBundleCopyBundleLocalizations(CFBundleRef bundle);
/* Of the localization names in locArray, the one that fits the preferred
 * languages best, as the only element; empty when none fits. Caller releases. */
PLATFORM_API CFArrayRef CFBundleCopyPreferredLocalizationsFromArray(CFArrayRef locArray);
/* The localization the bundle's resources come from now (a folder name
 * without ".lproj"); NULL for a non-bundle. Caller releases. */
PLATFORM_API CFStringRef PXBundleCopyLocalization(CFBundleRef bundle);
/* dlopen()s Contents/MacOS/<CFBundleExecutable>; true when it is loaded,
 * false (PXBundleGetLastError says why) when it is missing, damaged or
 * cannot be loaded. */
PLATFORM_API Boolean CFBundleLoadExecutable(CFBundleRef bundle);
/* True while the executable is loaded. */
PLATFORM_API Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle);
/* Closes the executable; does nothing while a factory of the bundle has
 * instances, whose code it holds. */
PLATFORM_API void CFBundleUnloadExecutable(CFBundleRef bundle);
/* The function of that name in the bundle's own executable, loading it
 * first; NULL (PXBundleGetLastError says why) when there is none, or the
 * name is of something else there (a table, a variable). */
PLATFORM_API void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);
/* The symbol of that name in the bundle's own executable, of any kind;
 * NULL as above when there is none. */
PLATFORM_API void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName);
/* Why the last CFBundleCreate, CFBundleLoadExecutable, symbol lookup or
 * CFPlugInInstanceCreate on this thread failed, in one line (for the host's
 * error messages); "" when it did not. */
PLATFORM_API const char* PXBundleGetLastError(void);
/* What the bundle's own files hold that could not be used, found so far:
 * one string each, naming the file. The plug-in entries of Info.plist are
 * looked at when the plug-in is created (an entry that is no UUID, a
 * factory list that is no array, a factory no CFPlugInFactories entry
 * declares); a strings table when a string is first asked of it (missing,
 * not readable, not a dictionary, entries that are not strings). Whatever
 * is wrong is passed over as if absent. A new array the caller releases;
 * NULL for a non-bundle or when memory runs out. */
PLATFORM_API CFArrayRef PXBundleCopyProblems(CFBundleRef bundle);

/* ---- Plug-ins ---------------------------------------------------------- */

/* A plug-in is a bundle whose Info.plist carries "CFPlugInFactories"
 * (factory UUID string -> function name) and "CFPlugInTypes" (type UUID
 * string -> array of factory UUID strings). */
/* The bundle of the folder with its factories registered; NULL as for
 * CFBundleCreate. */
PLATFORM_API CFPlugInRef CFPlugInCreate(CFAllocatorRef alloc, CFURLRef plugInURL);
/* The plug-in's bundle, which is the same object; NULL for a non-bundle. */
PLATFORM_API CFBundleRef CFPlugInGetBundle(CFPlugInRef plugIn);
/* The factories of the plug-in that implement typeUUID (UUIDs), empty when
 * none does; NULL for a bad UUID or plug-in. Caller releases. */
PLATFORM_API CFArrayRef CFPlugInFindFactoriesForPlugInTypeInPlugIn(CFUUIDRef typeUUID,
                                                                   CFPlugInRef plugIn);
/* Loads the executable, finds the factory function by name and calls it
 * with (allocator, typeUUID). NULL when any of that fails. */
PLATFORM_API void* CFPlugInInstanceCreate(CFAllocatorRef alloc, CFUUIDRef factoryUUID,
                                          CFUUIDRef typeUUID);
/* The plug-in of a factory keeps its executable loaded while it has
 * instances, even after the host has released its bundle. Removing the last
 * instance of a freed plug-in does not close the executable at once (the
 * caller is usually the plug-in's own code): that happens at the next
 * CFBundleCreate, CFPlugInCreate, CFPlugInInstanceCreate, bundle release or
 * PXPlugInUnloadUnused. */
/* Counts one instance more of a registered factory; nothing for another. */
PLATFORM_API void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID);
/* Counts one instance less; nothing for a factory without instances. */
PLATFORM_API void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID);
/* Closes the executables of freed plug-ins left without instances. Call it
 * from host code only, never from inside a plug-in. */
PLATFORM_API void PXPlugInUnloadUnused(void);
/* Instances registered for the factory now (for tests). */
PLATFORM_API CFIndex PXPlugInInstanceCount(CFUUIDRef factoryID);

/* COM-style interfaces of plug-in instances. */
typedef CFUUIDBytes REFIID;
typedef SInt32 HRESULT;
typedef UInt32 ULONG;
typedef void* LPVOID;
#define S_OK ((HRESULT)0)
#define E_NOINTERFACE ((HRESULT)0x80000004)
typedef struct IUnknownVTbl {
    void* _reserved;
    HRESULT (*QueryInterface)(void* thisPointer, REFIID iid, LPVOID* ppv);
    ULONG (*AddRef)(void* thisPointer);
    ULONG (*Release)(void* thisPointer);
} IUnknownVTbl;
#define IUnknownUUID                                                                               \
    CFUUIDGetConstantUUIDWithBytes(kCFAllocatorDefault, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  \
                                   0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

/* ---- Staged files ------------------------------------------------------ */

/* A file written in place of another: the bytes go to a temporary file
 * beside the target, which takes the target's place in one rename when
 * committed, so a reader sees the old file or the whole new one and a
 * failure leaves the old file as it was. A symbolic link at the path is
 * followed and the file it names is replaced (the link stays a link). The
 * committed file keeps the mode of the file it replaces; a new file gets
 * 0666 less the umask. Statuses are errno values. */
typedef struct PXStagedFile* PXStagedFileRef;

/* Begins replacing the file at path; 0 with *staged set, or an errno value
 * with *errorString naming the path (the caller releases it): EISDIR or
 * EINVAL for a folder, FIFO or device at the path, which is never renamed
 * over. */
PLATFORM_API OSStatus PXStagedFileCreate(const char* path, PXStagedFileRef* staged,
                                         CFStringRef* errorString);
/* Appends length bytes; 0, or an errno value with *errorString set, after
 * which the staged file is discarded and only disposing of it remains. */
PLATFORM_API OSStatus PXStagedFileWrite(PXStagedFileRef staged, const void* bytes, size_t length,
                                        CFStringRef* errorString);
/* Flushes the file, renames it over the target and flushes the folder; 0,
 * or an errno value with *errorString set and the target untouched. The
 * staged file is spent either way; dispose of it. */
PLATFORM_API OSStatus PXStagedFileCommit(PXStagedFileRef staged, CFStringRef* errorString);
/* Frees the staged file; one not committed is removed and its target left
 * as it was. NULL is ignored. */
PLATFORM_API void PXStagedFileDispose(PXStagedFileRef staged);

/* ---- Property lists ---------------------------------------------------- */

/* XML property lists, read and written by the platform library. Strings, numbers
 * (integers and reals), Booleans, arrays and dictionaries map to the objects
 * above; dates and data are refused. Integers keep their exact value from
 * -2^63 to 2^64 - 1; an integer beyond that, or one that is no number, is
 * refused. Nesting deeper than 256 arrays or dictionaries is refused. */
/* NULL on failure, with *errorString (if given) a one-line reason that
 * names the file, the line and the key; bytes that are not UTF-8 are shown
 * as \xHH. Anything but a regular file is refused without blocking. The
 * caller releases whichever it gets. */
PLATFORM_API CFPropertyListRef PXPropertyListCreateFromFile(const char* path,
                                                            CFStringRef* errorString);
/* The same for length bytes of XML text in memory; the reason names
 * "(memory)". */
PLATFORM_API CFPropertyListRef PXPropertyListCreateFromXML(const char* xml, size_t length,
                                                           CFStringRef* errorString);
/* Writes the XML text to path through a staged file, so that a failure
 * never leaves a half-written file. 0, or an errno-style status (EINVAL for
 * a value a property list cannot hold) with *errorString set. */
PLATFORM_API OSStatus PXPropertyListWriteToFile(CFPropertyListRef plist, const char* path,
                                                CFStringRef* errorString);
/* Writes the XML text into a staged file, which the caller commits or
 * disposes of. 0, or an errno-style status as above; after a failure the
 * staged file cannot be committed. */
PLATFORM_API OSStatus PXPropertyListWriteToStagedFile(CFPropertyListRef plist,
                                                      PXStagedFileRef staged,
                                                      CFStringRef* errorString);
/* The XML text, zero-terminated, malloc()ed; the caller free()s it. NULL,
 * with *errorString naming where, for a value a property list cannot hold. */
PLATFORM_API char* PXPropertyListCopyXML(CFPropertyListRef plist, CFStringRef* errorString);

PLATFORM_EXTERN_C_END

#endif
