// Validating a compiled image before anything reads it, and the lookups by
// name that its sorted indexes allow.
#include "ppd_image.h"

#include "corefoundation/hashing.h"
#include "corefoundation/text_encoding.h"
#include "ppd_build_id.h"
#include "ppd_model.h"
#include "ppd_parser.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ppdlib {
namespace {

std::atomic<uint64_t> recordChecks{0};

size_t align8(size_t n) {
    // Rounds up to a multiple of 8: 13 becomes 20 & ~7 = 16, while 16 stays 16.
    return (n + 7) & ~static_cast<size_t>(7);
}

// The header's fields before the checksum, each of which has one right value.
[[gnu::hot]] bool headerOk(std::span<const uint8_t> bytes, std::string& why) {
    if (reinterpret_cast<uintptr_t>(bytes.data()) % 8 != 0) return why = "misaligned image", false;
    if (bytes.size() < sizeof(ImageHeader)) return why = "image shorter than its header", false;
    const auto* h = reinterpret_cast<const ImageHeader*>(bytes.data());
    if (std::memcmp(h->magic, kImageMagic, sizeof h->magic) != 0)
        return why = "not a compiled PPD image", false;
    if (h->version != kImageVersion)
        return why = "image format version " + std::to_string(h->version), false;
    if (h->headerSize != sizeof(ImageHeader) || h->imageSize != bytes.size())
        return why = "image size does not match its header", false;
    // Another build may read the same file differently, so its image is no
    // image of ours even when it is sound.
    if (h->buildId != kLibraryBuildId) return why = "image written by another build", false;
    return true;
}

// Points into the header it was made from, so it must not outlive that header. recordSize is the
// number of bytes that one unit of the section's count stands for.
struct Placed {
    const Section* section;
    size_t recordSize;
};

// The sections in the order the compiler lays them out.
std::array<Placed, 14> placement(const ImageHeader& h) {
    return {{{&h.strings, 1},
             {&h.mains, sizeof(MainRecord)},
             {&h.mainsByName, sizeof(uint16_t)},
             {&h.options, sizeof(StrRef)},
             {&h.optionsByName, sizeof(uint16_t)},
             {&h.uiOptions, sizeof(OptionRecord)},
             {&h.otherOptions, sizeof(OptionRecord)},
             {&h.constraints, 1},
             {&h.sources, sizeof(SourceRecord)},
             {&h.constraintSources, sizeof(ConstraintSource)},
             {&h.multiConstraints, sizeof(MultiConstraintRecord)},
             {&h.resolvers, sizeof(MultiConstraintRecord)},
             {&h.terms, sizeof(ConstraintTermRecord)},
             {&h.groups, sizeof(GroupRecord)}}};
}

// The layout the compiler writes: each section at the next 8-byte boundary
// after the one before, the image ending with the last. Any other layout
// (sections that overlap, leave gaps or run past the end) is none of its.
[[gnu::hot]] bool layoutOk(const ImageHeader& h) {
    uint64_t at = align8(sizeof(ImageHeader));
    for (const Placed& p : placement(h)) {
        if (p.section->offset != at) return false;
        at = align8(at + static_cast<uint64_t>(p.section->count) * p.recordSize);
    }
    return at == h.imageSize;
}

// The compiler zeroes the image before copying the sections in, so the
// padding after each is zero.
bool paddingZero(std::span<const uint8_t> bytes, const ImageHeader& h) {
    for (const Placed& p : placement(h)) {
        // Needs a layout that layoutOk accepted; otherwise the loop could read outside the image.
        // At most seven bytes follow each section.
        const size_t end = p.section->offset + static_cast<size_t>(p.section->count) * p.recordSize;
        for (size_t i = end; i < align8(end); ++i)
            if (bytes[i] != 0) return false;
    }
    return true;
}

template <typename T>
std::span<const T> sectionSpan(std::span<const uint8_t> bytes, const Section& s) {
    // Nothing is copied or checked here. The span is valid only after layoutOk, which proves both
    // its bounds and its 8-byte alignment, and only as long as `bytes` stays alive.
    return std::span<const T>(reinterpret_cast<const T*>(bytes.data() + s.offset), s.count);
}

template <typename T> bool zero(const T& reserved) {
    const auto* p = reinterpret_cast<const uint8_t*>(&reserved);
    return std::all_of(p, p + sizeof reserved, [](uint8_t b) { return b == 0; });
}

// Eight int16 lanes, as GCC's and Clang's vector types: the checks of the
// constraint list below read sixteen bytes at a time.
typedef int16_t Int16x8 __attribute__((vector_size(16)));

// Every 16-byte block from `blocks` on, read as eight int16 lanes, holds in
// lane i a value from low[i] to high[i]. A constraint list holds thousands
// of rules and a process's first open of a cached image checks every one,
// so the loop only keeps each lane's least and greatest value (in two pairs,
// so that neither waits on the other) and compares once, at the end.
bool lanesWithin(const uint8_t* blocks, size_t count, Int16x8 low, Int16x8 high) {
    if (count == 0) return true;
    Int16x8 least = high, most = low, least2 = high, most2 = low;
    size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        Int16x8 a, b;
        std::memcpy(&a, blocks + sizeof a * i, sizeof a);
        std::memcpy(&b, blocks + sizeof b * (i + 1), sizeof b);
        least = a < least ? a : least;
        most = a > most ? a : most;
        least2 = b < least2 ? b : least2;
        most2 = b > most2 ? b : most2;
    }
    if (i < count) {
        Int16x8 a;
        std::memcpy(&a, blocks + sizeof a * i, sizeof a);
        least = a < least ? a : least;
        most = a > most ? a : most;
    }
    const Int16x8 out = (least < low) | (most > high) | (least2 < low) | (most2 > high);
    uint64_t words[2];
    std::memcpy(words, &out, sizeof words);
    return (words[0] | words[1]) == 0;
}

// The same of `count` records of eight bytes, two to a block: low and high
// give the bounds of one record's four lanes.
bool recordsWithin(const void* records, size_t count, const int16_t (&low)[4],
                   const int16_t (&high)[4]) {
    const Int16x8 low2 = {low[0], low[1], low[2], low[3], low[0], low[1], low[2], low[3]};
    const Int16x8 high2 = {high[0], high[1], high[2], high[3], high[0], high[1], high[2], high[3]};
    const auto* bytes = static_cast<const uint8_t*>(records);
    if (!lanesWithin(bytes, count / 2, low2, high2)) return false;
    if (count % 2 == 0) return true;
    uint8_t last[sizeof(Int16x8)]; // the last record of an odd count, twice over
    std::memcpy(last, bytes + (count - 1) * 8, 8);
    std::memcpy(last + 8, last, 8);
    return lanesWithin(last, 1, low2, high2);
}

// Which 64-byte stretches of the string pool hold a byte above 0x7F. A
// string that lies in stretches holding none is ASCII, so valid UTF-8, and
// need not be read again: most pools are ASCII throughout, and checking
// each of a large PPD's thousand translations byte by byte, with a branch
// at every length, cost more than the rest of the image's check.
class HighBytes {
    typedef uint64_t Word64x2 __attribute__((vector_size(16)));
    static constexpr Word64x2 kHighBits = {0x8080808080808080ull, 0x8080808080808080ull};

  public:
    explicit HighBytes(std::span<const uint8_t> pool) {
        const size_t stretches = (pool.size() + 63) / 64;
        // One word more than the bits need, so that a window of 64 bits can
        // always be read from two.
        const size_t words = stretches / 64 + 2;
        if (words <= std::size(local_)) {
            std::fill_n(local_, words, uint64_t{0});
            bits_ = local_;
        } else {
            heap_.assign(words, 0);
            bits_ = heap_.data();
        }
        const size_t whole = pool.size() / 64;
        for (size_t w = 0; 64 * w < whole; ++w) {
            uint64_t bits = 0;
            for (size_t c = 64 * w; c < whole && c < 64 * (w + 1); ++c) {
                Word64x2 quarter[4];
                std::memcpy(quarter, pool.data() + 64 * c, sizeof quarter);
                const Word64x2 any =
                    (quarter[0] | quarter[1] | quarter[2] | quarter[3]) & kHighBits;
                bits |= uint64_t{(any[0] | any[1]) != 0} << (c % 64);
            }
            bits_[w] = bits;
        }
        if (const size_t c = whole; 64 * c < pool.size()) {
            uint8_t any = 0;
            for (size_t i = 64 * c; i < pool.size(); ++i)
                any |= pool[i];
            bits_[c / 64] |= uint64_t{(any & 0x80) != 0} << (c % 64);
        }
    }
    // Whether bytes [offset, offset + length) of the pool may hold a byte
    // above 0x7F; the range lies within the pool.
    bool mayHold(uint32_t offset, uint32_t length) const {
        if (length == 0) return false;
        const size_t first = offset / 64, last = (static_cast<size_t>(offset) + length - 1) / 64;
        const size_t span = last - first + 1;
        if (span > 63) return true;
        const size_t word = first / 64, shift = first % 64;
        // The 64 bits from `first` on; shifted in two steps, since a shift
        // by 64 is undefined.
        const uint64_t window = bits_[word] >> shift | (bits_[word + 1] << 1) << (63 - shift);
        return (window & ((uint64_t{1} << span) - 1)) != 0;
    }

  private:
    uint64_t local_[64]; // pools up to 250 KB
    std::vector<uint64_t> heap_;
    uint64_t* bits_;
};

} // namespace

uint64_t recordChecksSoFar() {
    return recordChecks.load();
}

[[gnu::hot]] uint64_t imageChecksum(std::span<const uint8_t> image) {
    if (image.size() < kChecksummedFrom) return 0;
    return px::hashBytes(image.data() + kChecksummedFrom, image.size() - kChecksummedFrom);
}

[[gnu::hot]] bool ImageView::bind(std::span<const uint8_t> bytes, ImageView& view,
                                  std::string& why) {
    if (!headerOk(bytes, why)) return false;
    const auto* h = reinterpret_cast<const ImageHeader*>(bytes.data());
    if (!layoutOk(*h)) return why = "image sections out of place", false;
    view.header_ = h;
    view.strings_ = sectionSpan<uint8_t>(bytes, h->strings);
    view.mains_ = sectionSpan<MainRecord>(bytes, h->mains);
    view.mainsByName_ = sectionSpan<uint16_t>(bytes, h->mainsByName);
    view.options_ = sectionSpan<StrRef>(bytes, h->options);
    view.optionsByName_ = sectionSpan<uint16_t>(bytes, h->optionsByName);
    view.uiOptions_ = sectionSpan<OptionRecord>(bytes, h->uiOptions);
    view.otherOptions_ = sectionSpan<OptionRecord>(bytes, h->otherOptions);
    view.sources_ = sectionSpan<SourceRecord>(bytes, h->sources);
    view.constraintSources_ = sectionSpan<ConstraintSource>(bytes, h->constraintSources);
    view.multiConstraints_ = sectionSpan<MultiConstraintRecord>(bytes, h->multiConstraints);
    view.resolvers_ = sectionSpan<MultiConstraintRecord>(bytes, h->resolvers);
    view.terms_ = sectionSpan<ConstraintTermRecord>(bytes, h->terms);
    view.groups_ = sectionSpan<GroupRecord>(bytes, h->groups);
    view.constraintBytes_ = h->constraints.count;
    view.constraints_ = h->constraints.count >= 2
                            ? reinterpret_cast<const int16_t*>(bytes.data() + h->constraints.offset)
                            : nullptr;
    return true;
}

[[gnu::hot]] bool ImageView::remap(std::span<const uint8_t> bytes, ImageView& v, std::string& why) {
    ImageView view;
    if (!bind(bytes, view, why)) return false;
    if (!view.constraints_) return why = "constraint list missing", false;
    v = view;
    return true;
}

[[gnu::hot]] bool ImageView::reseal(std::span<const uint8_t> bytes, ImageView& v,
                                    std::string& why) {
    if (!headerOk(bytes, why)) return false;
    if (imageChecksum(bytes) != reinterpret_cast<const ImageHeader*>(bytes.data())->checksum)
        return why = "image checksum mismatch", false;
    return remap(bytes, v, why);
}

bool ImageView::validate(std::span<const uint8_t> bytes, ImageView& v, std::string& why,
                         bool checksumKnown) {
    if (!headerOk(bytes, why)) return false;
    if (!checksumKnown &&
        imageChecksum(bytes) != reinterpret_cast<const ImageHeader*>(bytes.data())->checksum)
        return why = "image checksum mismatch", false;
    ImageView view;
    if (!bind(bytes, view, why)) return false;
    recordChecks.fetch_add(1, std::memory_order_relaxed);
    if (!paddingZero(bytes, *view.header_)) return why = "image padding is not blank", false;
    if (!view.recordsOk(why)) return false;
    v = view;
    return true;
}

// The checks of an image's records: everything the compiler could have
// written, and nothing else, so that a sound checksum over records it never
// writes (a tampered image sealed again) is refused like any damage. Each
// check answers nullptr, or the reason the image is refused; they run in
// order, and each relies on what the ones before it proved.
class ImageChecks {
  public:
    explicit ImageChecks(const ImageView& view)
        : v_(view), poolSize_(view.strings_.size()), highBytes_(view.strings_),
          mainCount_(view.mains_.size()), optionCount_(view.options_.size()) {}

    // Indexes are 16-bit and signed.
    const char* counts() const {
        if (mainCount_ > ImageView::kMaxIndexes || optionCount_ > ImageView::kMaxIndexes)
            return "image index count too large";
        if (!present(v_.header_->languageEncoding, poolSize_)) return "bad string reference";
        return nullptr;
    }

    // Every name once, in the order the lookups search: the name indexes
    // are then permutations too.
    const char* names() const {
        for (StrRef r : v_.options_)
            if (!present(r, 255)) return "bad option keyword";
        for (const auto& m : v_.mains_)
            if (!present(m.name, 255)) return "bad keyword record";
        if (!sorted(v_.mainsByName_, mainCount_,
                    [&](uint16_t i) { return v_.str(v_.main(i).name); }) ||
            !sorted(v_.optionsByName_, optionCount_,
                    [&](uint16_t i) { return v_.optionKeyword(i); }))
            return "bad name index";
        return nullptr;
    }

    // Each keyword's options follow the previous keyword's, and each UI
    // option of a keyword is offered once.
    const char* keywords() const {
        std::vector<uint16_t> seenBy(optionCount_ + 1, 0);
        uint64_t nextUI = 0, nextOther = 0;
        for (size_t k = 0; k < mainCount_; ++k) {
            const MainRecord& m = v_.mains_[k];
            if (const char* why = keywordRecord(m)) return why;
            if (m.firstUIOption != nextUI || m.firstOtherOption != nextOther ||
                m.uiOptionCount > ImageView::kMaxIndexes)
                return "keyword options out of place";
            nextUI += m.uiOptionCount;
            nextOther += m.otherOptionCount;
            if (nextUI > v_.uiOptions_.size() || nextOther > v_.otherOptions_.size())
                return "keyword options out of bounds";
            if (const char* why = keywordOptions(m, static_cast<uint16_t>(k + 1), seenBy))
                return why;
        }
        if (nextUI != v_.uiOptions_.size() || nextOther != v_.otherOptions_.size())
            return "options no keyword owns";
        return nullptr;
    }

    // Every rule and every default names the file it came from.
    const char* sources() const {
        if (v_.sources_.empty()) return "image names no source file";
        for (const auto& s : v_.sources_)
            if (!present(s.path, poolSize_) || s.path.length == 0 ||
                (s.flags & ~uint32_t{kSourceSettled}) != 0 || s.reserved != 0)
                return "bad source record";
        return nullptr;
    }

    // Four int16 a rule: keyword, option, keyword, option.
    const char* constraintList() const {
        if (v_.constraintBytes_ < 2) return "constraint list missing";
        const int16_t count = v_.constraints_[0];
        if (count < 0 || static_cast<size_t>(count) > ImageView::kMaxIndexes ||
            v_.constraintBytes_ != 2 + static_cast<size_t>(count) * 8)
            return "constraint list size mismatch";
        const auto lastMain = static_cast<int16_t>(mainCount_);
        const auto lastOption = static_cast<int16_t>(optionCount_);
        if (!recordsWithin(v_.constraints_ + 1, static_cast<size_t>(count), {1, 0, 1, 0},
                           {lastMain, lastOption, lastMain, lastOption}))
            return "constraint index out of range";
        return nullptr;
    }

    // Each rule's place, as four int16: the line's halves (anything), the
    // source (one of the files), then nonUI (0 or 1) with the reserved byte
    // (0) above it.
    const char* constraintSources() const {
        static_assert(sizeof(ConstraintSource) == 8 && offsetof(ConstraintSource, source) == 4 &&
                      offsetof(ConstraintSource, nonUI) == 6);
        static_assert(std::endian::native == std::endian::little,
                      "images are read in the order of the host that wrote them");
        if (v_.constraintSources_.size() != static_cast<size_t>(v_.constraints_[0]))
            return "constraint sources do not match the rules";
        if (v_.sources_.size() > kMaxIncludedFiles + 1) return "too many source files";
        const auto lastSource = static_cast<int16_t>(v_.sources_.size() - 1);
        if (!recordsWithin(v_.constraintSources_.data(), v_.constraintSources_.size(),
                           {INT16_MIN, INT16_MIN, 0, 0}, {INT16_MAX, INT16_MAX, lastSource, 1}))
            return "bad constraint source";
        return nullptr;
    }

    // The terms of the multi-keyword rules, then of the resolvers, one
    // rule's after another's.
    const char* termRules() const {
        uint64_t nextTerm = 0;
        for (auto rules : {v_.multiConstraints_, v_.resolvers_})
            for (const auto& r : rules) {
                if (!present(r.name, 255) || r.source >= v_.sources_.size() ||
                    r.firstTerm != nextTerm)
                    return "bad multi-keyword constraint";
                nextTerm += r.termCount;
            }
        if (nextTerm != v_.terms_.size()) return "bad multi-keyword constraint";
        for (const auto& t : v_.terms_)
            if (!mainOk(t.mainIndex) || !optionOk(t.option)) return "constraint term out of range";
        return nullptr;
    }

    // Each group once, with a name and a text; every UI keyword's group
    // among them.
    const char* groups() const {
        std::vector<std::string_view> names;
        names.reserve(v_.groups_.size());
        for (const auto& g : v_.groups_) {
            if (!present(g.name, 255) || g.name.length == 0 || !text(g.translation))
                return "bad group record";
            names.push_back(v_.str(g.name));
        }
        std::sort(names.begin(), names.end());
        if (std::adjacent_find(names.begin(), names.end()) != names.end())
            return "group given twice";
        for (const auto& m : v_.mains_)
            if ((m.flags & kMainIsUI) &&
                !std::binary_search(names.begin(), names.end(), v_.str(m.group)))
                return "keyword of a group the image lacks";
        return nullptr;
    }

  private:
    bool strOk(StrRef r) const {
        return r.offset == kNoString ? r.length == 0
                                     : static_cast<uint64_t>(r.offset) + r.length <= poolSize_;
    }
    bool present(StrRef r, size_t most) const {
        return r.offset != kNoString && strOk(r) && r.length <= most;
    }
    // Translations: UTF-8 of at most 255 bytes.
    bool text(StrRef r) const {
        return present(r, 255) &&
               (!highBytes_.mayHold(r.offset, r.length) || px::isValidUTF8(v_.str(r)));
    }
    bool mainOk(int16_t i) const { return i >= 1 && static_cast<size_t>(i) <= mainCount_; }
    bool optionOk(int16_t i) const { return i >= 0 && static_cast<size_t>(i) <= optionCount_; }
    template <typename NameOf>
    static bool sorted(std::span<const uint16_t> order, size_t count, NameOf nameOf) {
        if (order.size() != count) return false;
        for (size_t i = 0; i < order.size(); ++i) {
            if (order[i] < 1 || order[i] > count) return false;
            if (i > 0 && !(nameOf(order[i - 1]) < nameOf(order[i]))) return false;
        }
        return true;
    }

    // A keyword's own fields: UI keywords have a translation and a group,
    // others none; flags, UI type and order section the compiler knows.
    const char* keywordRecord(const MainRecord& m) const {
        const bool ui = (m.flags & kMainIsUI) != 0;
        if (m.flags & ~(kMainIsUI | kMainIsJCL | kMainInstallable | kMainHasValue | kMainHasOrder))
            return "bad keyword record";
        if (ui ? !text(m.translation) || !present(m.group, 255)
               : m.translation.offset != kNoString || m.group.offset != kNoString ||
                     (m.flags & (kMainIsJCL | kMainInstallable)) || m.uiType != 0)
            return "bad keyword record";
        if (((m.flags & kMainHasValue) != 0) != (m.value.offset != kNoString) || !strOk(m.value))
            return "bad keyword record";
        const bool ordered = (m.flags & kMainHasOrder) != 0;
        if (m.uiType > 2 || m.orderSection > static_cast<uint8_t>(OrderSection::AnySetup) ||
            ordered != (m.orderSection != 0) || (!ordered && m.order != 0) || !zero(m.reserved))
            return "bad keyword record";
        return nullptr;
    }

    bool optionRecordOk(const OptionRecord& o, bool ui) const {
        return o.option >= (ui ? 1 : 0) && static_cast<size_t>(o.option) <= optionCount_ &&
               text(o.translation) && present(o.value, poolSize_) && o.reserved == 0 &&
               o.reserved2 == 0;
    }

    // The options of keyword `mark` (its index): each UI option once, the
    // default among them.
    const char* keywordOptions(const MainRecord& m, uint16_t mark,
                               std::vector<uint16_t>& seenBy) const {
        bool defaultOffered = m.defaultOption == 0;
        for (const auto& o : v_.uiOptions(m)) {
            if (!optionRecordOk(o, true)) return "bad option record";
            if (seenBy[static_cast<size_t>(o.option)] == mark)
                return "option offered twice by one keyword";
            seenBy[static_cast<size_t>(o.option)] = mark;
            defaultOffered = defaultOffered || o.option == m.defaultOption;
        }
        for (const auto& o : v_.otherOptions(m))
            if (!optionRecordOk(o, false)) return "bad option record";
        if (!defaultOffered) return "default is none of the keyword's options";
        return nullptr;
    }

    const ImageView& v_;
    const uint64_t poolSize_;
    const HighBytes highBytes_;
    const size_t mainCount_, optionCount_;
};

bool ImageView::recordsOk(std::string& why) const {
    using Check = const char* (ImageChecks::*)() const;
    static constexpr Check kChecks[] = {
        &ImageChecks::counts,    &ImageChecks::names,          &ImageChecks::keywords,
        &ImageChecks::sources,   &ImageChecks::constraintList, &ImageChecks::constraintSources,
        &ImageChecks::termRules, &ImageChecks::groups,
    };
    const ImageChecks checks(*this);
    for (Check check : kChecks)
        if (const char* reason = (checks.*check)()) return why = reason, false;
    return true;
}

int ImageView::findMain(std::string_view name) const {
    // A binary search through the index, comparing names with the same byte order that recordsOk
    // verified; with another order it could miss names that are there. Case matters.
    auto it =
        std::lower_bound(mainsByName_.begin(), mainsByName_.end(), name,
                         [&](uint16_t i, std::string_view n) { return str(main(i).name) < n; });
    // lower_bound gives the first name not less than `name`, which may be a different one or the
    // end, so equality is tested here. Indexes start at 1, which leaves 0 free for absent.
    if (it != mainsByName_.end() && str(main(*it).name) == name) return *it;
    return 0;
}

int ImageView::findOption(std::string_view name) const {
    // Works like findMain, but over the option keywords. The result can be passed to
    // optionKeyword() unless it is 0, which that method does not accept.
    auto it =
        std::lower_bound(optionsByName_.begin(), optionsByName_.end(), name,
                         [&](uint16_t i, std::string_view n) { return optionKeyword(i) < n; });
    if (it != optionsByName_.end() && optionKeyword(*it) == name) return *it;
    return 0;
}

} // namespace ppdlib
