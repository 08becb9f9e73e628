#include "ppd_compiler.h"

#include "ppd_encoding.h"
#include "ppd_image.h"
#include "ppd_image_format.h"
#include "ppd_parser.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace ppdlib {

namespace {

constexpr size_t kMaxTranslationBytes = 255;

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Each distinct string once; translations and keywords repeat a lot.
class StringPool {
  public:
    StrRef add(std::string_view s) {
        auto it = offsets_.find(s);
        if (it != offsets_.end()) return {it->second, static_cast<uint32_t>(s.size())};
        auto off = static_cast<uint32_t>(bytes_.size());
        bytes_.append(s);
        offsets_.emplace(std::string(s), off);
        return {off, static_cast<uint32_t>(s.size())};
    }
    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
    std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> offsets_;
};

size_t align8(size_t n) {
    return (n + 7) & ~size_t(7);
}

} // namespace

bool compileImage(const PpdModel& model, std::vector<uint8_t>& image, std::string& error) {
    if (model.keywords.size() > kMaxIndexCount || model.optionKeywords.size() > kMaxIndexCount) {
        error = "more keywords or options than 16-bit indexes can number";
        return false;
    }
    if (model.constraints.size() > kMaxIndexCount) {
        error = "more than 32767 constraints";
        return false;
    }
    Charset charset = charsetForLanguageEncoding(model.languageEncoding);
    auto translation = [&](const std::string& raw, const std::string& fallback) {
        if (raw.empty()) return std::string(cutUTF8(fallback, kMaxTranslationBytes));
        return std::string(cutUTF8(toUTF8(raw, charset), kMaxTranslationBytes));
    };

    StringPool pool;
    std::unordered_map<std::string, int16_t> optionIndex;
    std::vector<StrRef> options;
    for (size_t i = 0; i < model.optionKeywords.size(); ++i) {
        optionIndex.emplace(model.optionKeywords[i], static_cast<int16_t>(i + 1));
        options.push_back(pool.add(model.optionKeywords[i]));
    }
    std::unordered_map<std::string, int16_t> mainIndex;
    for (size_t i = 0; i < model.keywords.size(); ++i)
        mainIndex.emplace(model.keywords[i].name, static_cast<int16_t>(i + 1));

    std::vector<MainRecord> mains;
    std::vector<OptionRecord> uiOptions, otherOptions;
    auto optionRecord = [&](const OptionEntry& e) {
        OptionRecord r;
        auto it = optionIndex.find(e.keyword);
        r.option = it == optionIndex.end() ? 0 : it->second;
        r.translation = pool.add(translation(e.rawTranslation, e.keyword));
        r.value = pool.add(e.value);
        return r;
    };
    for (const MainKeyword& k : model.keywords) {
        MainRecord m;
        m.name = pool.add(k.name);
        if (k.hasOwnValue) {
            m.value = pool.add(k.ownValue);
            m.flags |= kMainHasValue;
        }
        if (k.isUI) {
            m.flags |= kMainIsUI;
            if (k.isJCL) m.flags |= kMainIsJCL;
            if (k.group == "InstallableOptions") m.flags |= kMainInstallable;
            m.uiType = static_cast<uint8_t>(k.uiType);
            m.translation = pool.add(translation(k.rawTranslation, k.name));
            m.group = pool.add(k.group);
        }
        m.firstUIOption = static_cast<uint32_t>(uiOptions.size());
        m.uiOptionCount = static_cast<uint16_t>(k.uiOptions.size());
        for (const auto& e : k.uiOptions) {
            uiOptions.push_back(optionRecord(e));
            if (k.hasDefault && e.keyword == k.defaultOption)
                m.defaultOption = uiOptions.back().option;
        }
        if (k.otherOptions.size() > 0xFFFF) {
            error = "more than 65535 statements of *" + k.name;
            return false;
        }
        m.firstOtherOption = static_cast<uint32_t>(otherOptions.size());
        m.otherOptionCount = static_cast<uint16_t>(k.otherOptions.size());
        for (const auto& e : k.otherOptions)
            otherOptions.push_back(optionRecord(e));
        mains.push_back(m);
    }

    std::vector<int16_t> constraints;
    constraints.push_back(static_cast<int16_t>(model.constraints.size()));
    auto idx = [](const auto& map, const std::string& s) -> int16_t {
        if (s.empty()) return 0;
        auto it = map.find(s);
        return it == map.end() ? 0 : it->second;
    };
    for (const Constraint& c : model.constraints) {
        constraints.push_back(idx(mainIndex, c.key1));
        constraints.push_back(idx(optionIndex, c.option1));
        constraints.push_back(idx(mainIndex, c.key2));
        constraints.push_back(idx(optionIndex, c.option2));
    }

    std::vector<SourceRecord> sources;
    for (const auto& s : model.sources)
        sources.push_back({pool.add(s.path), s.size, s.mtimeNs});

    auto sortedBy = [](const std::vector<std::string_view>& names) {
        std::vector<uint16_t> order(names.size());
        std::iota(order.begin(), order.end(), uint16_t(1));
        std::sort(order.begin(), order.end(),
                  [&](uint16_t a, uint16_t b) { return names[a - 1] < names[b - 1]; });
        return order;
    };
    std::vector<std::string_view> mainNames, optionNames;
    for (const auto& k : model.keywords)
        mainNames.push_back(k.name);
    for (const auto& o : model.optionKeywords)
        optionNames.push_back(o);
    std::vector<uint16_t> mainsByName = sortedBy(mainNames);
    std::vector<uint16_t> optionsByName = sortedBy(optionNames);

    ImageHeader h{};
    std::memcpy(h.magic, kImageMagic, sizeof h.magic);
    h.version = kImageVersion;
    h.headerSize = sizeof(ImageHeader);
    h.languageEncoding = pool.add(model.languageEncoding);

    size_t at = align8(sizeof(ImageHeader));
    auto place = [&](Section& s, size_t count, size_t recordSize) {
        s.offset = static_cast<uint32_t>(at);
        s.count = static_cast<uint32_t>(count);
        at = align8(at + count * recordSize);
    };
    place(h.strings, pool.bytes().size(), 1);
    place(h.mains, mains.size(), sizeof(MainRecord));
    place(h.mainsByName, mainsByName.size(), sizeof(uint16_t));
    place(h.options, options.size(), sizeof(StrRef));
    place(h.optionsByName, optionsByName.size(), sizeof(uint16_t));
    place(h.uiOptions, uiOptions.size(), sizeof(OptionRecord));
    place(h.otherOptions, otherOptions.size(), sizeof(OptionRecord));
    place(h.constraints, constraints.size() * sizeof(int16_t), 1);
    place(h.sources, sources.size(), sizeof(SourceRecord));
    if (at > 0xFFFFFFF0u) {
        error = "compiled image larger than 4 GiB";
        return false;
    }
    h.imageSize = at;

    image.assign(at, 0);
    auto put = [&](const Section& s, const void* data, size_t bytes) {
        if (bytes) std::memcpy(image.data() + s.offset, data, bytes);
    };
    put(h.strings, pool.bytes().data(), pool.bytes().size());
    put(h.mains, mains.data(), mains.size() * sizeof(MainRecord));
    put(h.mainsByName, mainsByName.data(), mainsByName.size() * sizeof(uint16_t));
    put(h.options, options.data(), options.size() * sizeof(StrRef));
    put(h.optionsByName, optionsByName.data(), optionsByName.size() * sizeof(uint16_t));
    put(h.uiOptions, uiOptions.data(), uiOptions.size() * sizeof(OptionRecord));
    put(h.otherOptions, otherOptions.data(), otherOptions.size() * sizeof(OptionRecord));
    put(h.constraints, constraints.data(), constraints.size() * sizeof(int16_t));
    put(h.sources, sources.data(), sources.size() * sizeof(SourceRecord));
    std::memcpy(image.data(), &h, sizeof h);
    h.checksum = imageChecksum(image);
    std::memcpy(image.data() + offsetof(ImageHeader, checksum), &h.checksum, sizeof h.checksum);
    return true;
}

} // namespace ppdlib
