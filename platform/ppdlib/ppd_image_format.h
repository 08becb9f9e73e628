// Layout of a compiled PPD image. The image is read in place (mapped from
// the cache), so every record is fixed-size, naturally aligned, and refers
// to others only by offsets and indexes that the reader checks first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ppdlib {

inline constexpr char kImageMagic[8] = {'R', '4', 'P', 'P', 'D', 'I', 'M', 'G'};
// Bump whenever a record or its meaning changes, or the parser comes to refuse
// files it used to compile: older images are rebuilt (or the file refused).
// 6: the checksum is XXH3 (64-bit) of everything after it; images keep where
//    each rule is written, the order of each keyword's code, the multi-keyword
//    rules and the build that wrote them.
// 7: where a rule was written takes eight bytes (line, then source), not
//    sixteen.
// 8: each source file is recorded by its identity (device, inode, size,
//    modification and change times) and a hash of its bytes.
// 9: the top-level groups with their texts.
inline constexpr uint32_t kImageVersion = 9;
inline constexpr uint32_t kNoString = 0xFFFFFFFFu;

// Bytes [offset, offset + length) of the string pool; offset kNoString = none.
struct StrRef {
    uint32_t offset = kNoString;
    uint32_t length = 0;
};

struct Section {
    uint32_t offset = 0; // from the start of the image, 8-aligned
    uint32_t count = 0;  // records (bytes for the string pool)
};

enum MainFlags : uint8_t {
    kMainIsUI = 1,
    kMainIsJCL = 2,
    kMainInstallable = 4, // a UI keyword of the InstallableOptions group
    kMainHasValue = 8,
    kMainHasOrder = 16, // *OrderDependency gave orderSection and order
};

struct MainRecord {
    StrRef name;
    StrRef translation; // UI keywords: UTF-8, at most 255 bytes
    StrRef value;       // the statement without option keyword
    StrRef group;       // UI keywords: the top-level group
    uint32_t firstUIOption = 0;
    uint32_t firstOtherOption = 0;
    uint16_t uiOptionCount = 0;
    uint16_t otherOptionCount = 0;
    int16_t defaultOption = 0;
    uint8_t flags = 0;
    uint8_t uiType = 0;
    float order = 0;          // *OrderDependency, with kMainHasOrder
    uint8_t orderSection = 0; // OrderSection of ppd_model.h
    uint8_t reserved[3] = {};
};
static_assert(sizeof(MainRecord) == 56);

struct OptionRecord {
    int16_t option = 0; // option index, from 1
    uint16_t reserved = 0;
    uint32_t reserved2 = 0;
    StrRef translation; // UTF-8, at most 255 bytes; the keyword when the PPD gives none
    StrRef value;
};
static_assert(sizeof(OptionRecord) == 24);

// Where rule i of the constraint list was written. Eight bytes: a real
// PPD has thousands of rules, and a process's first open reads them all.
struct ConstraintSource {
    uint32_t line = 0;
    uint16_t source = 0; // index into the sources section (a PPD includes at most 256 files)
    uint8_t nonUI = 0;   // *NonUIConstraints rather than *UIConstraints
    uint8_t reserved = 0;
};
static_assert(sizeof(ConstraintSource) == 8);

// A *cupsUIConstraints or *cupsUIResolver: terms [firstTerm, firstTerm + termCount).
struct MultiConstraintRecord {
    StrRef name;
    uint32_t firstTerm = 0;
    uint32_t termCount = 0;
    uint32_t source = 0;
    uint32_t line = 0;
};
static_assert(sizeof(MultiConstraintRecord) == 24);

struct ConstraintTermRecord {
    int16_t mainIndex = 0;
    int16_t option = 0; // 0 = any option but None, Off and False
};
static_assert(sizeof(ConstraintTermRecord) == 4);

enum SourceFlags : uint32_t {
    // The file's change time had passed when it was read, so any later
    // write gives it another identity. Without it, a rewrite within the same
    // clock tick could keep every stamp, and only the bytes tell.
    kSourceSettled = 1,
};

// A file the image was built from, as it was when it was read. The identity
// (device to ctimeNs) tells cheaply that the file is untouched; when it
// differs, the hash tells whether the bytes did.
struct SourceRecord {
    StrRef path;
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t contentHash = 0; // XXH3 (64-bit) of the bytes read
    uint32_t flags = 0;       // SourceFlags
    uint32_t reserved = 0;
};
static_assert(sizeof(SourceRecord) == 64);

// A top-level group, in order of first appearance.
struct GroupRecord {
    StrRef name;
    StrRef translation; // UTF-8, at most 255 bytes; the name when the PPD gives none
};
static_assert(sizeof(GroupRecord) == 16);

struct ImageHeader {
    char magic[8];
    uint32_t version;
    uint32_t headerSize;
    uint64_t imageSize;
    uint64_t buildId; // the library build that wrote the image
    // Of every byte after this field. The fields before it are each checked
    // for their one right value, so the checksum need not cover them, and
    // it is computed in one pass over the mapped image without a copy.
    uint64_t checksum;
    StrRef languageEncoding;
    Section strings;           // bytes
    Section mains;             // MainRecord
    Section mainsByName;       // uint16_t main index, sorted by keyword
    Section options;           // StrRef, option keyword of option index i + 1
    Section optionsByName;     // uint16_t option index, sorted by keyword
    Section uiOptions;         // OptionRecord
    Section otherOptions;      // OptionRecord
    Section constraints;       // bytes of the UIConstraintList (int16 count, then 4 int16 per rule)
    Section sources;           // SourceRecord: the PPD, then its *Include files
    Section constraintSources; // ConstraintSource, one per rule of the constraint list
    Section multiConstraints;  // MultiConstraintRecord, *cupsUIConstraints in file order
    Section resolvers;         // MultiConstraintRecord, *cupsUIResolver in file order
    Section terms;             // ConstraintTermRecord of both
    Section groups;            // GroupRecord
};

// Where the bytes that the checksum covers begin.
inline constexpr size_t kChecksummedFrom = offsetof(ImageHeader, checksum) + sizeof(uint64_t);

} // namespace ppdlib
