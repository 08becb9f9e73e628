/* The printing system's PPD library: opens a printer's compiled PPD and
 * answers questions about it.
 *
 * The printer-info ticket names the PPD file (kPXPrinterInfoPPDPathKey) and
 * the installed equipment (kPXPrinterInfoInstalledOptionsKey). Opening parses
 * and compiles the PPD, or maps a cached compiled image of it when one is
 * valid. Main-keyword and option indexes are signed 16-bit, counted from 1;
 * 0 means none. Keywords go in and strings come out length-prefixed (one
 * length byte, then up to 255 bytes) in 256-byte buffers; main keywords never
 * carry the asterisk. Translations are UTF-8. */
#ifndef PLATFORM_PPD_LIBRARY_H
#define PLATFORM_PPD_LIBRARY_H

#include <platform/print_session.h>

PLATFORM_EXTERN_C_BEGIN

typedef struct PPDContextViel PPDContextViel;

/* The caller's file record, handed to the open and back to the close. */
typedef struct {
    UInt32 reserved[8];
} PPDFileRecord;

enum { kPPDUIPickOne = 0, kPPDUIBoolean = 1, kPPDUIPickMany = 2 };

typedef struct {
    SInt16 optionIndex; /* PPD option index of the option at this position */
    UInt8 state;        /* 1 = ruled out by the installed equipment */
    UInt8 reserved;
} PPDOptionRecord;

typedef struct {
    SInt16 defaultOption; /* option index of *Default<Keyword>, 0 when none or unknown */
    SInt16 optionCount;
    UInt8 uiType; /* kPPDUIPickOne, kPPDUIBoolean, kPPDUIPickMany */
    UInt8 isJCL;
    UInt8 reserved[2];
} PPDUIHeader;

/* The list that getUIConstraintListH designates: a count, then count rules
 * of four numbers each, in file order (*UIConstraints and *NonUIConstraints
 * alike); a missing option is 0. */
typedef struct {
    SInt16 count;
    SInt16 rules[1]; /* count * 4: mainKey1, option1, mainKey2, option2 */
} UIConstraintList;

enum {
    kPPDLibNoPPDErr = -30890,    /* the ticket names no PPD file */
    kPPDLibOpenErr = -30893,     /* the PPD file cannot be read */
    kPPDLibSyntaxErr = -30894,   /* the PPD is malformed */
    kPPDLibTooLargeErr = -30895, /* more keywords or options than 16-bit indexes number */
    kPPDLibNoChoiceErr = -30896  /* a job choice that the PPD does not offer */
};

/* Opens the PPD that the printer-info ticket names, in *context; the
 * context starts with the state bytes of the ticket's installed equipment,
 * as after setInstallableOptions. kPPDLibNoPPDErr when the ticket names no
 * PPD, kPPDLibOpenErr, kPPDLibSyntaxErr or kPPDLibTooLargeErr when it
 * cannot be used (PXPPDGetLastError says why), memFullErr, paramErr for a
 * NULL context. On every failure *context is NULL and *file untouched, so
 * a caller closes only what an open that returned noErr gave it. */
PLATFORM_API OSStatus ppdOpenCompiledPPDFromTicket(PMTicketRef printerInfo,
                                                   PPDContextViel** context, PPDFileRecord* file);
/* Frees the context and what it designates; paramErr for NULL. */
PLATFORM_API OSStatus ppdCloseCompiledPPDFromTicket(PPDContextViel* context, PPDFileRecord* file);
/* Sets the state byte of every option that the ticket's installed equipment
 * (the PPD's *Default where the ticket is silent) rules out to 1, and of
 * every other option to 0; paramErr for a context that holds no PPD,
 * memFullErr. */
PLATFORM_API OSStatus setInstallableOptions(PPDContextViel* context, PMTicketRef printerInfo);
/* The main index of the keyword (without '*'); 0 when the PPD has none. */
PLATFORM_API SInt16 ppdGetMainIndex(PPDContextViel* context, ConstStr255Param mainKeyword);
/* The number of UI options of the keyword; 0 for an unknown main index. */
PLATFORM_API SInt16 ppdCountUIOptions(PPDContextViel* context, SInt16 mainIndex);
/* The UI option at position (from 0, in file order) with its state byte;
 * false for an unknown main index or a position past the last. */
PLATFORM_API Boolean ppdGetIndUIOption(PPDContextViel* context, SInt16 mainIndex, SInt16 position,
                                       PPDOptionRecord* option);
/* The translation of the keyword's option (its keyword when the PPD gives
 * none); in the first preferred language at the open that the PPD's
 * *cupsLanguages lists (without one, that it has statements in), where the
 * PPD translates it (*ll_CC.Keyword, else *ll.Keyword). False when the
 * keyword has no such option. */
PLATFORM_API Boolean ppdGetOptionAlias(PPDContextViel* context, SInt16 mainIndex,
                                       SInt16 optionIndex, StringPtr alias);
/* The main keyword of the index; false for an unknown index. */
PLATFORM_API Boolean ppdGetMainString(PPDContextViel* context, SInt16 mainIndex, StringPtr keyword);
/* The option keyword of the index; false for an unknown index. */
PLATFORM_API Boolean ppdGetOptionString(PPDContextViel* context, SInt16 optionIndex,
                                        StringPtr keyword);
/* For an unknown main index the header is all zero and the status paramErr. */
PLATFORM_API OSStatus ppdGetUIHeader(PPDContextViel* context, SInt16 mainIndex,
                                     PPDUIHeader* header);
/* The value of the keyword with the option (0 = the keyword's own value, as
 * for *ModelName), length-prefixed, cut to fit bufferSize; resNotFound when
 * the keyword has no such value, paramErr for an unknown main index. */
PLATFORM_API OSErr ppdGetInvocationString(PPDContextViel* context, SInt16 mainIndex,
                                          SInt16 optionIndex, StringPtr buffer, SInt32 bufferSize);
/* A handle to the UIConstraintList; it belongs to the context and lives
 * until the close. NULL when the context is NULL or the PPD has no
 * *UIConstraints or *NonUIConstraints at all. */
PLATFORM_API Handle getUIConstraintListH(PPDContextViel* context);

/* Where rule `rule` (from 0, in the order of getUIConstraintListH; the n-th
 * *cupsUIConstraints is rule count + n) is written: the file's canonical path
 * (UTF-8, valid until the close), its line (from 1), and whether it is a
 * *NonUIConstraints. false for an unknown context or rule. */
PLATFORM_API Boolean PXPPDGetConstraintSource(PPDContextViel* context, SInt32 rule,
                                              const char** file, SInt32* line, Boolean* nonUI);

/* The rules (numbered as for PXPPDGetConstraintSource) by which the context's
 * installed equipment rules out the option at `position` of mainIndex, in
 * rule order (*cupsUIConstraints count; a pairwise rule read backwards, from
 * its installable second keyword, only when no other does): up to capacity of them
 * are stored in rules. Returns how many there are; 0 when the option is
 * available or unknown. */
PLATFORM_API SInt32 PXPPDGetInstallableRules(PPDContextViel* context, SInt16 mainIndex,
                                             SInt16 position, SInt32* rules, SInt32 capacity);

/* The sections of a job's printer code, in *OrderDependency's words. */
enum {
    kPPDCodeJob = 0, /* the whole job: kPPDCodeJCL, then ExitServer, Prolog,
                        DocumentSetup, AnySetup, PageSetup */
    kPPDCodeExitServer = 1,
    kPPDCodeProlog = 2,
    kPPDCodeDocumentSetup = 3,
    kPPDCodePageSetup = 4,
    kPPDCodeJCL = 5, /* *JCLBegin, the JCLSetup choices, *JCLToPSInterpreter */
    kPPDCodeAnySetup = 6
};

/* The printer code of one section of a job whose choices are the PPD's
 * defaults and then keywords[i]=options[i] for i below count, in that order:
 * each choice's invocation code in *OrderDependency order, wrapped in
 * %%BeginFeature and %%EndFeature, as print servers write it. *code gets
 * a malloc'ed, NUL-terminated copy (the caller frees it) and *length its
 * length. noErr; paramErr for a null argument or an unknown section;
 * kPPDLibNoChoiceErr, with PXPPDGetLastError naming the choice, when a
 * keyword is no UI keyword of the PPD or does not offer its option;
 * memFullErr. */
PLATFORM_API OSStatus PXPPDCopyJobCode(PPDContextViel* context, SInt32 section, SInt32 count,
                                       const char* const* keywords, const char* const* options,
                                       char** code, size_t* length);

/* True when the main keyword is a UI keyword of the PPD's InstallableOptions
 * group, a unit of the printer's equipment; false for any other keyword
 * and an unknown index. */
PLATFORM_API Boolean PXPPDIsInstallableKeyword(PPDContextViel* context, SInt16 mainIndex);

/* Opens the PPD at path the way ppdOpenCompiledPPDFromTicket does, for
 * tools and tests that have no ticket, with its statuses (kPPDLibNoPPDErr
 * for no path). Every state byte starts at 0. */
PLATFORM_API OSStatus PXPPDOpenCompiledPPDFile(const char* path, PPDContextViel** context);

/* Why the last open on this thread failed: "file:line: reason", or "". */
PLATFORM_API const char* PXPPDGetLastError(void);

PLATFORM_EXTERN_C_END

#endif
