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
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ppdlib {
namespace {

size_t align8(size_t n) {
    return (n + 7) & ~static_cast<size_t>(7);
}

// The header's fields before the checksum, each of which has one right value.
bool headerOk(std::span<const uint8_t> bytes, std::string& why) {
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

struct Placed {
    const Section* section;
    size_t recordSize;
};

// The sections in the order the compiler lays them out.
std::array<Placed, 13> placement(const ImageHeader& h) {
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
             {&h.terms, sizeof(ConstraintTermRecord)}}};
}

// The layout the compiler writes: each section at the next 8-byte boundary
// after the one before, the image ending with the last. Any other layout
// (sections that overlap, leave gaps or run past the end) is none of its.
bool layoutOk(const ImageHeader& h) {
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
        const size_t end = p.section->offset + static_cast<size_t>(p.section->count) * p.recordSize;
        for (size_t i = end; i < align8(end); ++i)
            if (bytes[i] != 0) return false;
    }
    return true;
}

template <typename T>
std::span<const T> sectionSpan(std::span<const uint8_t> bytes, const Section& s) {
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

uint64_t imageChecksum(std::span<const uint8_t> image) {
    if (image.size() < kChecksummedFrom) return 0;
    return px::hashBytes(image.data() + kChecksummedFrom, image.size() - kChecksummedFrom);
}

bool ImageView::bind(std::span<const uint8_t> bytes, ImageView& view, std::string& why) {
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
    view.constraintBytes_ = h->constraints.count;
    view.constraints_ = h->constraints.count >= 2
                            ? reinterpret_cast<const int16_t*>(bytes.data() + h->constraints.offset)
                            : nullptr;
    return true;
}

bool ImageView::remap(std::span<const uint8_t> bytes, ImageView& v, std::string& why) {
    ImageView view;
    if (!bind(bytes, view, why)) return false;
    if (!view.constraints_) return why = "constraint list missing", false;
    v = view;
    return true;
}

bool ImageView::validate(std::span<const uint8_t> bytes, ImageView& v, std::string& why,
                         bool checksumKnown) {
    if (!headerOk(bytes, why)) return false;
    if (!checksumKnown &&
        imageChecksum(bytes) != reinterpret_cast<const ImageHeader*>(bytes.data())->checksum)
        return why = "image checksum mismatch", false;
    ImageView view;
    if (!bind(bytes, view, why)) return false;
    if (!paddingZero(bytes, *view.header_)) return why = "image padding is not blank", false;
    if (!view.recordsOk(why)) return false;
    v = view;
    return true;
}

// Everything the compiler could have written, and nothing else: a sound
// checksum over records it never writes (a tampered image sealed again)
// is refused like any damage.
bool ImageView::recordsOk(std::string& why) const {
    const uint64_t poolSize = strings_.size();
    auto strOk = [&](StrRef r) {
        return r.offset == kNoString ? r.length == 0
                                     : static_cast<uint64_t>(r.offset) + r.length <= poolSize;
    };
    auto present = [&](StrRef r, size_t most) {
        return r.offset != kNoString && strOk(r) && r.length <= most;
    };
    const HighBytes highBytes(strings_);
    auto text = [&](StrRef r) {
        return present(r, 255) &&
               (!highBytes.mayHold(r.offset, r.length) || px::isValidUTF8(str(r)));
    };
    const size_t mainCount = mains_.size(), optionCount = options_.size();
    if (mainCount > kMaxIndexes || optionCount > kMaxIndexes)
        return why = "image index count too large", false;
    if (!present(header_->languageEncoding, poolSize)) return why = "bad string reference", false;

    // Every name once, in the order the lookups search: the name indexes
    // are then permutations too.
    for (StrRef r : options_)
        if (!present(r, 255)) return why = "bad option keyword", false;
    auto sortedOk = [](std::span<const uint16_t> order, size_t count, auto nameOf) {
        if (order.size() != count) return false;
        for (size_t i = 0; i < order.size(); ++i) {
            if (order[i] < 1 || order[i] > count) return false;
            if (i > 0 && !(nameOf(order[i - 1]) < nameOf(order[i]))) return false;
        }
        return true;
    };
    for (const auto& m : mains_)
        if (!present(m.name, 255)) return why = "bad keyword record", false;
    if (!sortedOk(mainsByName_, mainCount, [&](uint16_t i) { return str(main(i).name); }) ||
        !sortedOk(optionsByName_, optionCount, [&](uint16_t i) { return optionKeyword(i); }))
        return why = "bad name index", false;

    auto optionOk = [&](const OptionRecord& o, bool ui) {
        return o.option >= (ui ? 1 : 0) && static_cast<size_t>(o.option) <= optionCount &&
               text(o.translation) && present(o.value, poolSize) && o.reserved == 0 &&
               o.reserved2 == 0;
    };
    // Each keyword's options follow the previous keyword's, and each UI
    // option of a keyword is offered once.
    std::vector<uint16_t> seenBy(optionCount + 1, 0);
    uint64_t nextUI = 0, nextOther = 0;
    for (size_t k = 0; k < mainCount; ++k) {
        const MainRecord& m = mains_[k];
        const bool ui = (m.flags & kMainIsUI) != 0;
        if (m.flags & ~(kMainIsUI | kMainIsJCL | kMainInstallable | kMainHasValue | kMainHasOrder))
            return why = "bad keyword record", false;
        if (ui ? !text(m.translation) || !present(m.group, 255)
               : m.translation.offset != kNoString || m.group.offset != kNoString ||
                     (m.flags & (kMainIsJCL | kMainInstallable)) || m.uiType != 0)
            return why = "bad keyword record", false;
        if (((m.flags & kMainHasValue) != 0) != (m.value.offset != kNoString) || !strOk(m.value))
            return why = "bad keyword record", false;
        const bool ordered = (m.flags & kMainHasOrder) != 0;
        if (m.uiType > 2 || m.orderSection > static_cast<uint8_t>(OrderSection::AnySetup) ||
            ordered != (m.orderSection != 0) || (!ordered && m.order != 0) || !zero(m.reserved))
            return why = "bad keyword record", false;
        if (m.firstUIOption != nextUI || m.firstOtherOption != nextOther ||
            m.uiOptionCount > kMaxIndexes)
            return why = "keyword options out of place", false;
        nextUI += m.uiOptionCount;
        nextOther += m.otherOptionCount;
        if (nextUI > uiOptions_.size() || nextOther > otherOptions_.size())
            return why = "keyword options out of bounds", false;
        bool defaultOffered = m.defaultOption == 0;
        for (const auto& o : uiOptions(m)) {
            if (!optionOk(o, true)) return why = "bad option record", false;
            if (seenBy[static_cast<size_t>(o.option)] == k + 1)
                return why = "option offered twice by one keyword", false;
            seenBy[static_cast<size_t>(o.option)] = static_cast<uint16_t>(k + 1);
            defaultOffered = defaultOffered || o.option == m.defaultOption;
        }
        for (const auto& o : otherOptions(m))
            if (!optionOk(o, false)) return why = "bad option record", false;
        if (!defaultOffered) return why = "default is none of the keyword's options", false;
    }
    if (nextUI != uiOptions_.size() || nextOther != otherOptions_.size())
        return why = "options no keyword owns", false;

    if (sources_.empty()) return why = "image names no source file", false;
    for (const auto& s : sources_)
        if (!present(s.path, poolSize) || s.path.length == 0 ||
            (s.flags & ~uint32_t{kSourceSettled}) != 0 || s.reserved != 0)
            return why = "bad source record", false;

    if (constraintBytes_ < 2) return why = "constraint list missing", false;
    const int16_t count = constraints_[0];
    if (count < 0 || static_cast<size_t>(count) > kMaxIndexes ||
        constraintBytes_ != 2 + static_cast<size_t>(count) * 8)
        return why = "constraint list size mismatch", false;
    auto mainOk = [&](int16_t i) { return i >= 1 && static_cast<size_t>(i) <= mainCount; };
    auto indexOk = [&](int16_t i) { return i >= 0 && static_cast<size_t>(i) <= optionCount; };
    // Four int16 a rule: keyword, option, keyword, option.
    const auto lastMain = static_cast<int16_t>(mainCount);
    const auto lastOption = static_cast<int16_t>(optionCount);
    if (!recordsWithin(constraints_ + 1, static_cast<size_t>(count), {1, 0, 1, 0},
                       {lastMain, lastOption, lastMain, lastOption}))
        return why = "constraint index out of range", false;
    if (constraintSources_.size() != static_cast<size_t>(count))
        return why = "constraint sources do not match the rules", false;
    // Each rule's place, as four int16: the line's halves (anything), the
    // source (one of the files), then nonUI (0 or 1) with the reserved byte
    // (0) above it.
    static_assert(sizeof(ConstraintSource) == 8 && offsetof(ConstraintSource, source) == 4 &&
                  offsetof(ConstraintSource, nonUI) == 6);
    static_assert(std::endian::native == std::endian::little,
                  "images are read in the order of the host that wrote them");
    if (sources_.size() > kMaxIncludedFiles + 1) return why = "too many source files", false;
    const auto lastSource = static_cast<int16_t>(sources_.size() - 1);
    if (!recordsWithin(constraintSources_.data(), constraintSources_.size(),
                       {INT16_MIN, INT16_MIN, 0, 0}, {INT16_MAX, INT16_MAX, lastSource, 1}))
        return why = "bad constraint source", false;
    // The terms of the multi-keyword rules, then of the resolvers, one
    // rule's after another's.
    uint64_t nextTerm = 0;
    for (auto rules : {multiConstraints_, resolvers_})
        for (const auto& r : rules) {
            if (!present(r.name, 255) || r.source >= sources_.size() || r.firstTerm != nextTerm)
                return why = "bad multi-keyword constraint", false;
            nextTerm += r.termCount;
        }
    if (nextTerm != terms_.size()) return why = "bad multi-keyword constraint", false;
    for (const auto& t : terms_)
        if (!mainOk(t.mainIndex) || !indexOk(t.option))
            return why = "constraint term out of range", false;
    return true;
}

int ImageView::findMain(std::string_view name) const {
    auto it =
        std::lower_bound(mainsByName_.begin(), mainsByName_.end(), name,
                         [&](uint16_t i, std::string_view n) { return str(main(i).name) < n; });
    if (it != mainsByName_.end() && str(main(*it).name) == name) return *it;
    return 0;
}

int ImageView::findOption(std::string_view name) const {
    auto it =
        std::lower_bound(optionsByName_.begin(), optionsByName_.end(), name,
                         [&](uint16_t i, std::string_view n) { return optionKeyword(i) < n; });
    if (it != optionsByName_.end() && optionKeyword(*it) == name) return *it;
    return 0;
}

} // namespace ppdlib
