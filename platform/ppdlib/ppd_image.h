// Read access to a compiled image, after every offset and index in it has
// been checked. Nothing here trusts the bytes beyond what validate() proved.
#pragma once

#include "ppd_image_format.h"

#include <platform/invariant.h>
#include <platform/types.h>

#include <span>
#include <string>
#include <string_view>

namespace ppdlib {

// The checksum an image's header must carry: of the bytes from
// kChecksummedFrom on. An image shorter than that has none (0).
PLATFORM_API uint64_t imageChecksum(std::span<const uint8_t> image);

// How many images this process has had every record of checked
// (validate()), for tests that show a recorded image is spared the check.
PLATFORM_API uint64_t recordChecksSoFar();

class PLATFORM_API ImageView {
  public:
    // A view of `bytes` when they form a sound image of this version, the
    // header, the checksum and every record as the compiler writes them;
    // otherwise false with the reason in `why`. `bytes` must stay alive.
    // `checksumKnown`: the caller has just computed the checksum itself (an
    // image fresh from the compiler), so it is not computed again.
    static bool validate(std::span<const uint8_t> bytes, ImageView& view, std::string& why,
                         bool checksumKnown = false);
    // A view of `bytes` that are known to have passed validate() before (the
    // same cache file read again by this process): only the header and the
    // layout of the sections are checked again.
    static bool remap(std::span<const uint8_t> bytes, ImageView& view, std::string& why);
    // A view of `bytes` whose records passed validate() in an earlier
    // process, read from a file that has not changed since
    // (ppd_cache_checked.h): the header, the checksum and the layout are
    // checked again, so that damage is still refused, the records not.
    static bool reseal(std::span<const uint8_t> bytes, ImageView& view, std::string& why);

    int mainCount() const { return static_cast<int>(mains_.size()); }
    int optionCount() const { return static_cast<int>(options_.size()); }
    // Index from 1; callers check the range.
    const MainRecord& main(int index) const {
        R4400_INVARIANT(index >= 1 && index <= mainCount(), "a main index within the image");
        return mains_[static_cast<size_t>(index - 1)];
    }
    std::string_view optionKeyword(int index) const {
        R4400_INVARIANT(index >= 1 && index <= optionCount(), "an option index within the image");
        return str(options_[static_cast<size_t>(index - 1)]);
    }
    std::string_view str(StrRef r) const {
        if (r.offset == kNoString) return {};
        return std::string_view(reinterpret_cast<const char*>(strings_.data()) + r.offset,
                                r.length);
    }
    std::span<const OptionRecord> uiOptions(const MainRecord& m) const {
        return uiOptions_.subspan(m.firstUIOption, m.uiOptionCount);
    }
    std::span<const OptionRecord> otherOptions(const MainRecord& m) const {
        return otherOptions_.subspan(m.firstOtherOption, m.otherOptionCount);
    }
    size_t totalUIOptions() const { return uiOptions_.size(); }
    std::span<const SourceRecord> sources() const { return sources_; }
    std::string_view languageEncoding() const { return str(header_->languageEncoding); }

    // 0 when absent.
    int findMain(std::string_view name) const;
    int findOption(std::string_view name) const;

    // The UIConstraintList as stored: int16 count, then 4 int16 per rule.
    const int16_t* constraintList() const { return constraints_; }
    int constraintCount() const { return constraints_ ? constraints_[0] : 0; }
    // Where rule `rule` (from 0, in list order) was written; callers check the range.
    const ConstraintSource& constraintSource(int rule) const {
        R4400_INVARIANT(rule >= 0 && rule < constraintCount(), "a rule of the constraint list");
        return constraintSources_[static_cast<size_t>(rule)];
    }

    // *cupsUIConstraints and *cupsUIResolver, in file order, and their terms.
    std::span<const MultiConstraintRecord> multiConstraints() const { return multiConstraints_; }
    std::span<const MultiConstraintRecord> resolvers() const { return resolvers_; }
    std::span<const ConstraintTermRecord> terms(const MultiConstraintRecord& r) const {
        return terms_.subspan(r.firstTerm, r.termCount);
    }
    // The top-level groups, in order of first appearance.
    std::span<const GroupRecord> groups() const { return groups_; }
    uint64_t buildId() const { return header_->buildId; }

  private:
    friend class ImageChecks; // validate()'s checks of the records, in ppd_image.cpp
    static constexpr size_t kMaxIndexes = 32767; // 16-bit signed indexes
    static bool bind(std::span<const uint8_t> bytes, ImageView& view, std::string& why);
    bool recordsOk(std::string& why) const;

    const ImageHeader* header_ = nullptr;
    std::span<const uint8_t> strings_;
    std::span<const MainRecord> mains_;
    std::span<const uint16_t> mainsByName_;
    std::span<const StrRef> options_;
    std::span<const uint16_t> optionsByName_;
    std::span<const OptionRecord> uiOptions_;
    std::span<const OptionRecord> otherOptions_;
    std::span<const SourceRecord> sources_;
    std::span<const ConstraintSource> constraintSources_;
    std::span<const MultiConstraintRecord> multiConstraints_;
    std::span<const MultiConstraintRecord> resolvers_;
    std::span<const ConstraintTermRecord> terms_;
    std::span<const GroupRecord> groups_;
    const int16_t* constraints_ = nullptr;
    size_t constraintBytes_ = 0;
};

} // namespace ppdlib
