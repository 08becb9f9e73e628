// Validating a compiled image before anything reads it, and the lookups by
// name that its sorted indexes allow.
#include "ppd_image.h"

#include "corefoundation/hashing.h"
#include "ppd_build_id.h"
#include "ppd_model.h"

#include <algorithm>
#include <cstring>

namespace ppdlib {
namespace {

template <typename T>
bool sectionSpan(std::span<const uint8_t> bytes, const Section& s, std::span<const T>& out) {
    if (s.offset % alignof(T) != 0 || s.offset % 8 != 0) return false;
    uint64_t end = static_cast<uint64_t>(s.offset) + static_cast<uint64_t>(s.count) * sizeof(T);
    if (s.offset < sizeof(ImageHeader) || end > bytes.size()) return false;
    out = std::span<const T>(reinterpret_cast<const T*>(bytes.data() + s.offset), s.count);
    return true;
}

} // namespace

uint64_t imageChecksum(std::span<const uint8_t> image) {
    if (image.size() < kChecksummedFrom) return 0;
    return px::hashBytes(image.data() + kChecksummedFrom, image.size() - kChecksummedFrom);
}

bool ImageView::validate(std::span<const uint8_t> bytes, ImageView& v, std::string& why,
                         bool checksumKnown) {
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
    if (!checksumKnown && imageChecksum(bytes) != h->checksum)
        return why = "image checksum mismatch", false;

    ImageView view;
    view.header_ = h;
    std::span<const uint8_t> constraintBytes;
    if (!sectionSpan(bytes, h->strings, view.strings_) ||
        !sectionSpan(bytes, h->mains, view.mains_) ||
        !sectionSpan(bytes, h->mainsByName, view.mainsByName_) ||
        !sectionSpan(bytes, h->options, view.options_) ||
        !sectionSpan(bytes, h->optionsByName, view.optionsByName_) ||
        !sectionSpan(bytes, h->uiOptions, view.uiOptions_) ||
        !sectionSpan(bytes, h->otherOptions, view.otherOptions_) ||
        !sectionSpan(bytes, h->sources, view.sources_) ||
        !sectionSpan(bytes, h->constraintSources, view.constraintSources_) ||
        !sectionSpan(bytes, h->multiConstraints, view.multiConstraints_) ||
        !sectionSpan(bytes, h->resolvers, view.resolvers_) ||
        !sectionSpan(bytes, h->terms, view.terms_) ||
        !sectionSpan(bytes, h->constraints, constraintBytes))
        return why = "image section out of bounds", false;

    const uint64_t poolSize = view.strings_.size();
    auto strOk = [&](StrRef r) {
        return r.offset == kNoString ? r.length == 0
                                     : static_cast<uint64_t>(r.offset) + r.length <= poolSize;
    };
    auto shortStrOk = [&](StrRef r) { return strOk(r) && r.length <= 255; };
    const size_t mainCount = view.mains_.size(), optionCount = view.options_.size();
    if (mainCount > 32767 || optionCount > 32767) return why = "image index count too large", false;
    if (!strOk(h->languageEncoding)) return why = "bad string reference", false;
    for (StrRef r : view.options_)
        if (!shortStrOk(r) || r.offset == kNoString) return why = "bad option keyword", false;
    auto optionsOk = [&](std::span<const OptionRecord> recs, bool needIndex) {
        for (const auto& o : recs) {
            if (o.option < (needIndex ? 1 : 0) || static_cast<size_t>(o.option) > optionCount)
                return false;
            if (!shortStrOk(o.translation) || !strOk(o.value)) return false;
        }
        return true;
    };
    if (!optionsOk(view.uiOptions_, true) || !optionsOk(view.otherOptions_, false))
        return why = "bad option record", false;
    for (const auto& m : view.mains_) {
        if (!shortStrOk(m.name) || m.name.offset == kNoString || !shortStrOk(m.translation) ||
            !strOk(m.value) || !shortStrOk(m.group))
            return why = "bad keyword record", false;
        if (static_cast<uint64_t>(m.firstUIOption) + m.uiOptionCount > view.uiOptions_.size() ||
            static_cast<uint64_t>(m.firstOtherOption) + m.otherOptionCount >
                view.otherOptions_.size() ||
            m.uiOptionCount > 32767)
            return why = "keyword options out of bounds", false;
        if (m.defaultOption < 0 || static_cast<size_t>(m.defaultOption) > optionCount ||
            m.uiType > 2 || m.orderSection > static_cast<uint8_t>(OrderSection::AnySetup))
            return why = "bad keyword record", false;
    }
    auto indexOk = [](std::span<const uint16_t> order, size_t count) {
        if (order.size() != count) return false;
        return std::all_of(order.begin(), order.end(),
                           [&](uint16_t i) { return i >= 1 && i <= count; });
    };
    if (!indexOk(view.mainsByName_, mainCount) || !indexOk(view.optionsByName_, optionCount))
        return why = "bad name index", false;
    for (const auto& s : view.sources_)
        if (!strOk(s.path)) return why = "bad source record", false;
    if (view.sources_.empty()) return why = "image names no source file", false;

    if (constraintBytes.size() < 2) return why = "constraint list missing", false;
    view.constraints_ = reinterpret_cast<const int16_t*>(constraintBytes.data());
    int16_t count = view.constraints_[0];
    if (count < 0 || constraintBytes.size() != 2 + static_cast<size_t>(count) * 8)
        return why = "constraint list size mismatch", false;
    for (int i = 0; i < count; ++i) {
        const int16_t* r = view.constraints_ + 1 + 4 * i;
        if (r[0] < 1 || static_cast<size_t>(r[0]) > mainCount || r[2] < 1 ||
            static_cast<size_t>(r[2]) > mainCount || r[1] < 0 ||
            static_cast<size_t>(r[1]) > optionCount || r[3] < 0 ||
            static_cast<size_t>(r[3]) > optionCount)
            return why = "constraint index out of range", false;
    }
    if (view.constraintSources_.size() != static_cast<size_t>(count))
        return why = "constraint sources do not match the rules", false;
    for (const auto& where : view.constraintSources_)
        if (where.source >= view.sources_.size() || where.nonUI > 1)
            return why = "bad constraint source", false;
    auto multiOk = [&](std::span<const MultiConstraintRecord> rules) {
        for (const auto& r : rules) {
            if (!shortStrOk(r.name) || r.source >= view.sources_.size() ||
                static_cast<uint64_t>(r.firstTerm) + r.termCount > view.terms_.size())
                return false;
        }
        return true;
    };
    if (!multiOk(view.multiConstraints_) || !multiOk(view.resolvers_))
        return why = "bad multi-keyword constraint", false;
    for (const auto& t : view.terms_)
        if (t.mainIndex < 1 || static_cast<size_t>(t.mainIndex) > mainCount || t.option < 0 ||
            static_cast<size_t>(t.option) > optionCount)
            return why = "constraint term out of range", false;
    v = view;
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
