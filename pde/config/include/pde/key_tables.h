// The static configuration of a pane: key tables, the supported model and
// the constants in which the three panes differ. One pane configuration is
// linked into each plug-in; the common code reads it through these names.
#ifndef PDE_KEY_TABLES_H
#define PDE_KEY_TABLES_H

#include <pane_facts/press.h>
#include <platform/toolbox.h>

PLATFORM_EXTERN_C_BEGIN

// One row of a key table. The keyword is length-prefixed and zero-padded:
// code that copies it stops at the first zero byte.
typedef struct {
    SInt32 index; // position in its table; -1 ends the table
    unsigned char keyword[256];
    SInt32 ctrlType; // 3 popup, 4 checkbox, 0 no control
    SInt32 ctrlID;
    SInt32 labelID;    // equals ctrlID for a checkbox
    UInt32 rowAdvance; // low byte 1: the next row starts a new line
} KEYTABLE_PPD;

enum { kPDECtrlTypeNone = 0, kPDECtrlTypePopup = 3, kPDECtrlTypeCheckbox = 4 };

// The keywords of each pane, and those the dialog governs, each table ended
// by a row with index -1.
extern const KEYTABLE_PPD FinishPPDKeyTable[];
extern const KEYTABLE_PPD SetupPPDKeyTable[];
extern const KEYTABLE_PPD ImagePPDKeyTable[];
extern const KEYTABLE_PPD CommonPPDKeyTable[];

// The pane's own table, the other two panes' tables and the common one.
// Each plug-in exports these three names.
extern __attribute__((visibility("default"))) const KEYTABLE_PPD* const kCurrentPPDKeyTable;
extern __attribute__((visibility("default"))) const KEYTABLE_PPD* const kOtherPPDKeyTables[2];
extern __attribute__((visibility("default"))) const KEYTABLE_PPD* const kCommonPPDKeyTable;

// The number of rows before the end row; the table must have one.
SInt32 Common_GetPPDKeyTableSize(const KEYTABLE_PPD* table);

// One supported model; the table ends with modelNumber -1.
typedef struct {
    const char* modelName;
    SInt32 modelNumber; // -1 ends the table
} PPDModelEntry;
// The one model the panes are made for, then the end entry.
extern const PPDModelEntry MyPPDModels[];
// The Manufacturer that the PPD must name.
#define kPDESupportedMaker pane_facts::kPressMaker

// The one event type the print-button handler is installed for.
extern const EventTypeSpec printBtnSpec;

// The constants of one pane configuration.
typedef struct {
    const char* bundleIdentifier; // reverse domain name + ".print.pde.R4400.<Pane>"
    const char* nibName;          // "FinishingPDE", "SetupPDE", "ImageLayoutPDE"
    const char* nibWindowName;    // "Window"
    OSType controlSignature;      // 'qzfn', 'qzst', 'qzim'
    UInt32 maxWidth;
    UInt32 maxHeight;
} PDEPaneConfig;
// The constants of the pane this plug-in is.
extern const PDEPaneConfig kPaneConfig;

// The reverse domain name that begins every pane's bundle identifier.
#define kPDEVendorDomain "com.torvand"

PLATFORM_EXTERN_C_END

#endif
