// Compiling a parsed PPD into an image, stage by stage: the keywords are
// numbered, their records built, the tables beside them filled, and the
// whole laid out and sealed with its checksum.
#include "ppd_compiler.h"

#include "ppd_build_id.h"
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
    return (n + 7) & ~static_cast<size_t>(7);
}

// What the image holds, record by record, before it is laid out.
struct ImageParts {
    StringPool pool;
    std::vector<StrRef> options; // keyword of option index i + 1
    std::vector<MainRecord> mains;
    std::vector<OptionRecord> uiOptions, otherOptions;
    std::vector<int16_t> constraints; // count, then 4 per rule
    std::vector<ConstraintSource> constraintSources;
    std::vector<MultiConstraintRecord> multiConstraints, resolvers;
    std::vector<ConstraintTermRecord> terms;
    std::vector<SourceRecord> sources;
    std::vector<uint16_t> mainsByName, optionsByName;
    StrRef languageEncoding;
};

// The index (from 1) of every main keyword and option keyword, by name.
struct KeywordIndexes {
    std::unordered_map<std::string, int16_t> mains, options;
};

// The option a rule names on `key`: a rule names it in any letter case, as
// print servers read it (*Jog true for *Jog True); one spelled alike wins.
int16_t ruleOptionOf(const PpdModel& model, const KeywordIndexes& indexes, const std::string& key,
                     const std::string& option) {
    auto exact = indexes.options.find(option);
    auto k = indexes.mains.find(key);
    if (option.empty()) return 0;
    if (k != indexes.mains.end()) {
        const MainKeyword& keyword = model.keywords[static_cast<size_t>(k->second - 1)];
        const OptionEntry* folded = nullptr;
        for (const auto& e : keyword.uiOptions) {
            if (e.keyword == option) {
                folded = nullptr;
                break;
            }
            if (!folded && sameButCase(e.keyword, option)) folded = &e;
        }
        if (folded) return indexes.options.at(folded->keyword);
    }
    return exact == indexes.options.end() ? 0 : exact->second;
}

// A translation as the image keeps it: UTF-8 from the PPD's encoding, the
// keyword itself when the PPD gives none, cut at a character boundary.
std::string translationOf(const std::string& raw, const std::string& keyword, Charset charset) {
    if (raw.empty()) return std::string(cutUTF8(keyword, kMaxTranslationBytes));
    return std::string(cutUTF8(toUTF8(raw, charset), kMaxTranslationBytes));
}

// First stage: numbers the keywords, refusing a PPD that 16-bit indexes
// cannot number; the option keywords go into the pool in index order.
bool numberKeywords(const PpdModel& model, KeywordIndexes& indexes, ImageParts& parts,
                    std::string& error) {
    if (model.keywords.size() > kMaxIndexCount || model.optionKeywords.size() > kMaxIndexCount) {
        error = "more keywords or options than 16-bit indexes can number";
        return false;
    }
    if (model.constraints.size() > kMaxIndexCount) {
        error = "more than 32767 constraints";
        return false;
    }
    for (size_t i = 0; i < model.optionKeywords.size(); ++i) {
        indexes.options.emplace(model.optionKeywords[i], static_cast<int16_t>(i + 1));
        parts.options.push_back(parts.pool.add(model.optionKeywords[i]));
    }
    for (size_t i = 0; i < model.keywords.size(); ++i)
        indexes.mains.emplace(model.keywords[i].name, static_cast<int16_t>(i + 1));
    return true;
}

// Second stage: the record of each main keyword and of each of its options.
bool buildKeywordRecords(const PpdModel& model, const KeywordIndexes& indexes, ImageParts& parts,
                         std::string& error) {
    Charset charset = charsetForLanguageEncoding(model.languageEncoding);
    auto optionRecord = [&](const OptionEntry& e) {
        OptionRecord r;
        auto it = indexes.options.find(e.keyword);
        r.option = it == indexes.options.end() ? 0 : it->second;
        r.translation = parts.pool.add(translationOf(e.rawTranslation, e.keyword, charset));
        r.value = parts.pool.add(e.value);
        return r;
    };
    for (const MainKeyword& k : model.keywords) {
        MainRecord m;
        m.name = parts.pool.add(k.name);
        if (k.hasOwnValue) {
            m.value = parts.pool.add(k.ownValue);
            m.flags |= kMainHasValue;
        }
        if (k.isUI) {
            m.flags |= kMainIsUI;
            if (k.isJCL) m.flags |= kMainIsJCL;
            if (k.group == "InstallableOptions") m.flags |= kMainInstallable;
            m.uiType = static_cast<uint8_t>(k.uiType);
            m.translation = parts.pool.add(translationOf(k.rawTranslation, k.name, charset));
            m.group = parts.pool.add(k.group);
        }
        m.firstUIOption = static_cast<uint32_t>(parts.uiOptions.size());
        m.uiOptionCount = static_cast<uint16_t>(k.uiOptions.size());
        // The default names its option in any letter case, as print servers
        // match it (*DefaultColorModel: cmyk); one spelled alike wins.
        int16_t folded = 0;
        for (const auto& e : k.uiOptions) {
            parts.uiOptions.push_back(optionRecord(e));
            if (!k.hasDefault) continue;
            if (e.keyword == k.defaultOption)
                m.defaultOption = parts.uiOptions.back().option;
            else if (!folded && sameButCase(e.keyword, k.defaultOption))
                folded = parts.uiOptions.back().option;
        }
        if (!m.defaultOption) m.defaultOption = folded;
        if (k.otherOptions.size() > 0xFFFF) {
            error = "more than 65535 statements of *" + k.name;
            return false;
        }
        if (k.orderSection != OrderSection::None) {
            m.flags |= kMainHasOrder;
            m.orderSection = static_cast<uint8_t>(k.orderSection);
            m.order = k.order;
        }
        m.firstOtherOption = static_cast<uint32_t>(parts.otherOptions.size());
        m.otherOptionCount = static_cast<uint16_t>(k.otherOptions.size());
        for (const auto& e : k.otherOptions)
            parts.otherOptions.push_back(optionRecord(e));
        parts.mains.push_back(m);
    }
    return true;
}

// Main and option indexes in the order of their names, for lookups by name.
std::vector<uint16_t> sortedByName(const std::vector<std::string_view>& names) {
    std::vector<uint16_t> order(names.size());
    std::iota(order.begin(), order.end(), static_cast<uint16_t>(1));
    std::sort(order.begin(), order.end(),
              [&](uint16_t a, uint16_t b) { return names[a - 1] < names[b - 1]; });
    return order;
}

// The index of a keyword by name; 0 for none (the empty name) or unknown.
int16_t indexOf(const std::unordered_map<std::string, int16_t>& map, const std::string& name) {
    if (name.empty()) return 0;
    auto it = map.find(name);
    return it == map.end() ? 0 : it->second;
}

// The records of *cupsUIConstraints or *cupsUIResolver, their terms appended
// to the shared term table.
std::vector<MultiConstraintRecord> multiConstraintRecords(const PpdModel& model,
                                                          const std::vector<MultiConstraint>& rules,
                                                          const KeywordIndexes& indexes,
                                                          ImageParts& parts) {
    std::vector<MultiConstraintRecord> records;
    for (const MultiConstraint& rule : rules) {
        MultiConstraintRecord r;
        r.name = parts.pool.add(rule.name);
        r.firstTerm = static_cast<uint32_t>(parts.terms.size());
        r.termCount = static_cast<uint32_t>(rule.terms.size());
        r.source = static_cast<uint32_t>(rule.source);
        r.line = static_cast<uint32_t>(rule.line);
        for (const ConstraintTerm& t : rule.terms)
            parts.terms.push_back({indexOf(indexes.mains, t.keyword),
                                   ruleOptionOf(model, indexes, t.keyword, t.option)});
        records.push_back(r);
    }
    return records;
}

// Third stage: the tables beside the records: the constraint list with the
// place of each rule, the multi-keyword rules, the source files, the name
// orders and the language encoding.
void buildTables(const PpdModel& model, const KeywordIndexes& indexes, ImageParts& parts) {
    parts.constraints.push_back(static_cast<int16_t>(model.constraints.size()));
    for (const Constraint& c : model.constraints) {
        parts.constraints.push_back(indexOf(indexes.mains, c.key1));
        parts.constraints.push_back(ruleOptionOf(model, indexes, c.key1, c.option1));
        parts.constraints.push_back(indexOf(indexes.mains, c.key2));
        parts.constraints.push_back(ruleOptionOf(model, indexes, c.key2, c.option2));
        ConstraintSource where;
        where.source = static_cast<uint32_t>(c.source);
        where.line = static_cast<uint32_t>(c.line);
        where.nonUI = c.nonUI ? 1 : 0;
        parts.constraintSources.push_back(where);
    }
    parts.multiConstraints = multiConstraintRecords(model, model.multiConstraints, indexes, parts);
    parts.resolvers = multiConstraintRecords(model, model.resolvers, indexes, parts);

    for (const auto& source : model.sources)
        parts.sources.push_back({parts.pool.add(source.path), source.size, source.mtimeNs});

    std::vector<std::string_view> mainNames, optionNames;
    for (const auto& k : model.keywords)
        mainNames.push_back(k.name);
    for (const auto& o : model.optionKeywords)
        optionNames.push_back(o);
    parts.mainsByName = sortedByName(mainNames);
    parts.optionsByName = sortedByName(optionNames);
    parts.languageEncoding = parts.pool.add(model.languageEncoding);
}

// Fourth stage: lays the sections out after the header, 8-aligned, copies
// them in and seals the image with its checksum.
bool writeImage(const ImageParts& parts, std::vector<uint8_t>& image, std::string& error) {
    ImageHeader h{};
    std::memcpy(h.magic, kImageMagic, sizeof h.magic);
    h.version = kImageVersion;
    h.headerSize = sizeof(ImageHeader);
    h.buildId = kLibraryBuildId;
    h.languageEncoding = parts.languageEncoding;

    const std::string& strings = parts.pool.bytes();
    size_t at = align8(sizeof(ImageHeader));
    auto place = [&](Section& s, size_t count, size_t recordSize) {
        s.offset = static_cast<uint32_t>(at);
        s.count = static_cast<uint32_t>(count);
        at = align8(at + count * recordSize);
    };
    place(h.strings, strings.size(), 1);
    place(h.mains, parts.mains.size(), sizeof(MainRecord));
    place(h.mainsByName, parts.mainsByName.size(), sizeof(uint16_t));
    place(h.options, parts.options.size(), sizeof(StrRef));
    place(h.optionsByName, parts.optionsByName.size(), sizeof(uint16_t));
    place(h.uiOptions, parts.uiOptions.size(), sizeof(OptionRecord));
    place(h.otherOptions, parts.otherOptions.size(), sizeof(OptionRecord));
    place(h.constraints, parts.constraints.size() * sizeof(int16_t), 1);
    place(h.sources, parts.sources.size(), sizeof(SourceRecord));
    place(h.constraintSources, parts.constraintSources.size(), sizeof(ConstraintSource));
    place(h.multiConstraints, parts.multiConstraints.size(), sizeof(MultiConstraintRecord));
    place(h.resolvers, parts.resolvers.size(), sizeof(MultiConstraintRecord));
    place(h.terms, parts.terms.size(), sizeof(ConstraintTermRecord));
    if (at > 0xFFFFFFF0u) {
        error = "compiled image larger than 4 GiB";
        return false;
    }
    h.imageSize = at;

    image.assign(at, 0);
    auto put = [&](const Section& s, const auto& records) {
        size_t bytes = records.size() * sizeof(records[0]);
        if (bytes) std::memcpy(image.data() + s.offset, records.data(), bytes);
    };
    put(h.strings, strings);
    put(h.mains, parts.mains);
    put(h.mainsByName, parts.mainsByName);
    put(h.options, parts.options);
    put(h.optionsByName, parts.optionsByName);
    put(h.uiOptions, parts.uiOptions);
    put(h.otherOptions, parts.otherOptions);
    put(h.constraints, parts.constraints);
    put(h.sources, parts.sources);
    put(h.constraintSources, parts.constraintSources);
    put(h.multiConstraints, parts.multiConstraints);
    put(h.resolvers, parts.resolvers);
    put(h.terms, parts.terms);
    std::memcpy(image.data(), &h, sizeof h);
    h.checksum = imageChecksum(image);
    std::memcpy(image.data() + offsetof(ImageHeader, checksum), &h.checksum, sizeof h.checksum);
    return true;
}

} // namespace

bool compileImage(const PpdModel& model, std::vector<uint8_t>& image, std::string& error) {
    ImageParts parts;
    KeywordIndexes indexes;
    if (!numberKeywords(model, indexes, parts, error)) return false;
    if (!buildKeywordRecords(model, indexes, parts, error)) return false;
    buildTables(model, indexes, parts);
    return writeImage(parts, image, error);
}

} // namespace ppdlib
