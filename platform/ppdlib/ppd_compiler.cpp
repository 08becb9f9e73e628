// Compiling a parsed PPD into an image, stage by stage: the keywords are
// numbered, their records built, the tables beside them filled, and the
// whole laid out and sealed with its checksum.
#include "ppd_compiler.h"
#include "ppd_localize.h"

#include "corefoundation/hashing.h"
#include "ppd_build_id.h"
#include "ppd_encoding.h"
#include "ppd_image.h"
#include "ppd_image_format.h"
#include "ppd_name_tables.h"
#include "ppd_parser.h"

#include <platform/invariant.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_map>

namespace ppdlib {

namespace {

constexpr size_t kMaxTranslationBytes = 255;

// Each distinct string once; translations and keywords repeat a lot. The
// table holds where each string is in the pool's own bytes, so a string is
// copied once, into the pool, and never into a key.
class StringPool {
  public:
    void reserve(size_t bytes, size_t strings) {
        bytes_.reserve(bytes);
        entries_.reserve(strings);
        size_t slots = 16;
        while (slots < strings * 2)
            slots *= 2;
        if (slots > slots_.size()) rehash(slots);
    }

    StrRef add(std::string_view s) {
        if (entries_.size() * 2 >= slots_.size()) rehash(std::max<size_t>(16, slots_.size() * 2));
        const uint64_t hash = hashOf(s);
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const uint32_t slot = slots_[i];
            if (slot == kEmpty) {
                auto off = static_cast<uint32_t>(bytes_.size());
                bytes_.append(s);
                slots_[i] = static_cast<uint32_t>(entries_.size());
                entries_.push_back({hash, off, static_cast<uint32_t>(s.size())});
                return {off, static_cast<uint32_t>(s.size())};
            }
            const Entry& e = entries_[slot];
            if (e.hash == hash && e.length == s.size() &&
                std::string_view(bytes_.data() + e.offset, e.length) == s)
                return {e.offset, e.length};
        }
    }
    const std::string& bytes() const { return bytes_; }

  private:
    struct Entry {
        uint64_t hash;
        uint32_t offset, length;
    };
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

    // Keywords and short texts are most of the strings: hashed inline.
    static uint64_t hashOf(std::string_view s) {
        return s.size() <= 32 ? nameHash(s) : px::hashBytes(s);
    }

    void rehash(size_t slots) {
        slots_.assign(slots, kEmpty);
        const size_t mask = slots - 1;
        for (size_t n = 0; n < entries_.size(); ++n) {
            size_t i = entries_[n].hash & mask;
            while (slots_[i] != kEmpty)
                i = (i + 1) & mask;
            slots_[i] = static_cast<uint32_t>(n);
        }
    }

    std::string bytes_;
    std::vector<Entry> entries_;
    std::vector<uint32_t> slots_;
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
    std::vector<GroupRecord> groups;
    std::vector<uint16_t> mainsByName, optionsByName;
    StrRef languageEncoding;
};

// Every (main index, option index) of a UI option, so that each term of a
// rule finds its option with one look: a walk over the keyword's options
// for each of thousands of rules was a part of the compile that grew with
// the options of the keywords the rules name.
class OfferedOptions {
  public:
    explicit OfferedOptions(const PpdModel& model) {
        size_t count = 0;
        for (const MainKeyword& k : model.keywords)
            count += k.uiOptions.size();
        offered_.reserve(count);
        for (size_t m = 0; m < model.keywords.size(); ++m)
            for (const OptionEntry& e : model.keywords[m].uiOptions)
                offered_.insert(keyOf(static_cast<int16_t>(m + 1), e.option), 1);
    }
    bool offers(int16_t main, int16_t option) const {
        return main > 0 && option > 0 && offered_.contains(keyOf(main, option));
    }

  private:
    static uint32_t keyOf(int16_t main, int16_t option) {
        return static_cast<uint32_t>(static_cast<uint16_t>(main)) << 16 |
               static_cast<uint16_t>(option);
    }
    PositionMap offered_;
};

// The option a rule names on the keyword `key` (a main index): a rule names
// it in any letter case, as print servers read it (*Jog true for *Jog True);
// one spelled alike wins. `exact` is the option index of the name as written.
int16_t ruleOptionOf(const PpdModel& model, const OfferedOptions& offered, int16_t key,
                     std::string_view option, int16_t exact) {
    if (option.empty()) return 0;
    if (key > 0) {
        if (offered.offers(key, exact)) return exact;
        const MainKeyword& keyword = model.keywords[static_cast<size_t>(key - 1)];
        for (const auto& e : keyword.uiOptions)
            if (sameButCase(e.keyword, option)) return e.option;
    }
    return exact;
}

// A translation as the image keeps it: UTF-8 from the PPD's encoding, the
// keyword itself when the PPD gives none, cut at a character boundary.
// ASCII reads alike in every encoding, and valid UTF-8 in a UTF-8 file is
// itself, so most translations are added as they stand; `scratch` holds a
// converted one.
std::string_view translationOf(std::string_view raw, std::string_view keyword, Charset charset,
                               std::string& scratch) {
    // A keyword standing in for its translation is read in the file's
    // encoding too: its bytes are the file's.
    if (raw.empty()) raw = keyword;
    if (isAsciiText(raw)) return raw.substr(0, kMaxTranslationBytes);
    if (charset == Charset::UTF8 && isValidUTF8(raw)) return cutUTF8(raw, kMaxTranslationBytes);
    toUTF8(raw, charset, scratch);
    return cutUTF8(scratch, kMaxTranslationBytes);
}

// The text of a translation into another language (*fr.Translation,
// *de_CH.Staple): print servers take its bytes as they stand, so it is read
// as UTF-8 whatever the file's encoding (invalid bytes as ISOLatin1, as
// ever), and no text stays no text rather than becoming the keyword.
std::string_view localizedTextOf(std::string_view raw, std::string& scratch) {
    if (isAsciiText(raw)) return raw.substr(0, kMaxTranslationBytes);
    if (isValidUTF8(raw)) return cutUTF8(raw, kMaxTranslationBytes);
    toUTF8(raw, Charset::UTF8, scratch);
    return cutUTF8(scratch, kMaxTranslationBytes);
}

// First stage: checks that 16-bit indexes can number the PPD (the parser
// numbered it); the option keywords go into the pool in index order.
bool numberKeywords(const PpdModel& model, ImageParts& parts, std::string& error) {
    if (model.keywords.size() > kMaxIndexCount || model.optionKeywords.size() > kMaxIndexCount) {
        error = "more keywords or options than 16-bit indexes can number";
        return false;
    }
    if (model.constraints.size() > kMaxIndexCount) {
        error = "more than 32767 constraints";
        return false;
    }
    // Room for every string once; repeats only make it too much.
    size_t bytes = 0, strings = model.optionKeywords.size() + model.sources.size() + 1;
    size_t uiOptions = 0, otherOptions = 0;
    for (const auto& o : model.optionKeywords)
        bytes += o.size();
    for (const MainKeyword& k : model.keywords) {
        bytes += k.name.size() + k.ownValue.size() + k.rawTranslation.size() + k.group.size();
        strings += 4;
        for (const auto* list : {&k.uiOptions, &k.otherOptions})
            for (const OptionEntry& e : *list)
                bytes += std::min(e.rawTranslation.size(), kMaxTranslationBytes) + e.value.size();
        uiOptions += k.uiOptions.size();
        otherOptions += k.otherOptions.size();
    }
    strings += 2 * (uiOptions + otherOptions);
    for (const auto& source : model.sources)
        bytes += source.path.size();
    for (const GroupEntry& g : model.groups)
        bytes += g.name.size() + std::min(g.rawTranslation.size(), kMaxTranslationBytes);
    strings += 2 * model.groups.size();
    parts.pool.reserve(bytes + bytes / 8, strings);
    parts.mains.reserve(model.keywords.size());
    parts.uiOptions.reserve(uiOptions);
    parts.otherOptions.reserve(otherOptions);

    parts.options.reserve(model.optionKeywords.size());
    for (const auto& option : model.optionKeywords)
        parts.options.push_back(parts.pool.add(option));
    return true;
}

// Second stage: the record of each main keyword and of each of its options.
bool buildKeywordRecords(const PpdModel& model, ImageParts& parts, std::string& error) {
    Charset charset = charsetForLanguageEncoding(model.languageEncoding);
    std::string scratch;
    // A statement of another language keeps its text as UTF-8 and nothing
    // in the file's encoding: nothing reads that reading of it.
    auto optionRecord = [&](const OptionEntry& e, bool localized = false) {
        R4400_INVARIANT(e.option >= 0 && static_cast<size_t>(e.option) <= parts.options.size(),
                        "the parser numbers every option keyword it keeps");
        OptionRecord r;
        r.option = e.option;
        r.translation = parts.pool.add(
            localized ? localizedTextOf(e.rawTranslation, scratch)
                      : translationOf(e.rawTranslation, e.keyword, charset, scratch));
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
            m.translation =
                parts.pool.add(translationOf(k.rawTranslation, k.name, charset, scratch));
            m.group = parts.pool.add(k.group);
        }
        R4400_INVARIANT(k.uiOptions.size() <= kMaxIndexCount,
                        "the parser stops a keyword's options at what 16-bit indexes number");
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
            error = "more than 65535 statements of *" + std::string(k.name);
            return false;
        }
        if (k.orderSection != OrderSection::None) {
            m.flags |= kMainHasOrder;
            m.orderSection = static_cast<uint8_t>(k.orderSection);
            m.order = k.order;
        }
        m.firstOtherOption = static_cast<uint32_t>(parts.otherOptions.size());
        m.otherOptionCount = static_cast<uint16_t>(k.otherOptions.size());
        const bool localized = isLocalizationKeyword(k.name);
        for (const auto& e : k.otherOptions)
            parts.otherOptions.push_back(optionRecord(e, localized));
        parts.mains.push_back(m);
    }
    parts.groups.reserve(model.groups.size());
    for (const GroupEntry& g : model.groups)
        parts.groups.push_back(
            {parts.pool.add(g.name),
             parts.pool.add(translationOf(g.rawTranslation, g.name, charset, scratch))});
    return true;
}

// Main and option indexes in the order of their names, for lookups by name.
// The first eight bytes of each name, read big-endian, order most pairs
// without looking at the names again (names hold no NUL byte, so a short
// name's zero padding sorts it before its longer namesakes).
std::vector<uint16_t> sortedByName(const std::vector<std::string_view>& names) {
    struct Key {
        uint64_t prefix;
        uint16_t index;
    };
    std::vector<Key> keys(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        uint64_t prefix = 0;
        const std::string_view n = names[i];
        for (size_t b = 0; b < 8; ++b)
            prefix = prefix << 8 | (b < n.size() ? static_cast<unsigned char>(n[b]) : 0u);
        keys[i] = {prefix, static_cast<uint16_t>(i + 1)};
    }
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        const std::string_view x = names[a.index - 1], y = names[b.index - 1];
        if (x != y) return x < y;
        return a.index < b.index;
    });
    std::vector<uint16_t> order(names.size());
    for (size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].index;
    return order;
}

// The records of *cupsUIConstraints or *cupsUIResolver, their terms appended
// to the shared term table.
std::vector<MultiConstraintRecord> multiConstraintRecords(const PpdModel& model,
                                                          const OfferedOptions& offered,
                                                          const std::vector<MultiConstraint>& rules,
                                                          ImageParts& parts) {
    std::vector<MultiConstraintRecord> records;
    records.reserve(rules.size());
    for (const MultiConstraint& rule : rules) {
        MultiConstraintRecord r;
        r.name = parts.pool.add(rule.name);
        r.firstTerm = static_cast<uint32_t>(parts.terms.size());
        r.termCount = static_cast<uint32_t>(rule.terms.size());
        r.source = static_cast<uint32_t>(rule.source);
        r.line = static_cast<uint32_t>(rule.line);
        for (const ConstraintTerm& t : rule.terms) {
            R4400_INVARIANT(t.main >= 1 && static_cast<size_t>(t.main) <= model.keywords.size(),
                            "the parser gives every keyword a rule names a main index");
            parts.terms.push_back(
                {t.main, ruleOptionOf(model, offered, t.main, t.option, t.exact)});
        }
        records.push_back(r);
    }
    return records;
}

// Third stage: the tables beside the records: the constraint list with the
// place of each rule, the multi-keyword rules, the source files, the name
// orders and the language encoding.
void buildTables(const PpdModel& model, ImageParts& parts) {
    parts.constraints.reserve(1 + 4 * model.constraints.size());
    parts.constraintSources.reserve(model.constraints.size());
    parts.constraints.push_back(static_cast<int16_t>(model.constraints.size()));
    auto named = [&](int16_t main) {
        return main >= 1 && static_cast<size_t>(main) <= model.keywords.size();
    };
    const OfferedOptions offered(model);
    for (const Constraint& c : model.constraints) {
        R4400_INVARIANT(named(c.main1) && named(c.main2),
                        "the parser gives every keyword a rule names a main index");
        parts.constraints.push_back(c.main1);
        parts.constraints.push_back(ruleOptionOf(model, offered, c.main1, c.option1, c.exact1));
        parts.constraints.push_back(c.main2);
        parts.constraints.push_back(ruleOptionOf(model, offered, c.main2, c.option2, c.exact2));
        ConstraintSource where;
        static_assert(kMaxIncludedFiles < UINT16_MAX);
        where.source = static_cast<uint16_t>(c.source);
        where.line = static_cast<uint32_t>(c.line);
        where.nonUI = c.nonUI ? 1 : 0;
        parts.constraintSources.push_back(where);
    }
    parts.multiConstraints = multiConstraintRecords(model, offered, model.multiConstraints, parts);
    parts.resolvers = multiConstraintRecords(model, offered, model.resolvers, parts);

    for (const auto& source : model.sources)
        parts.sources.push_back({parts.pool.add(source.path), source.size, source.mtimeNs,
                                 source.ctimeNs, source.device, source.inode, source.contentHash,
                                 source.settled ? kSourceSettled : 0u});

    std::vector<std::string_view> mainNames;
    mainNames.reserve(model.keywords.size());
    for (const auto& k : model.keywords)
        mainNames.push_back(k.name);
    parts.mainsByName = sortedByName(mainNames);
    parts.optionsByName = sortedByName(model.optionKeywords);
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
    place(h.groups, parts.groups.size(), sizeof(GroupRecord));
    if (at > 0xFFFFFFF0u) {
        error = "compiled image larger than 4 GiB";
        return false;
    }
    h.imageSize = at;

    // Each section is appended in the order it was placed, after the zeros
    // of the gap before it: the bytes are written once, not cleared first.
    image.clear();
    image.reserve(at);
    image.resize(sizeof(ImageHeader));
    auto put = [&](const Section& s, const auto& records) {
        image.resize(s.offset);
        const auto* from = reinterpret_cast<const uint8_t*>(records.data());
        image.insert(image.end(), from, from + records.size() * sizeof(records[0]));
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
    put(h.groups, parts.groups);
    image.resize(at);
    std::memcpy(image.data(), &h, sizeof h);
    h.checksum = imageChecksum(image);
    std::memcpy(image.data() + offsetof(ImageHeader, checksum), &h.checksum, sizeof h.checksum);
    R4400_INVARIANT(
        at == image.size() &&
            parts.constraints.size() == 1 + 4 * static_cast<size_t>(parts.constraints[0]),
        "the sections fill the image; the constraint list is a count, then four indexes a rule");
    return true;
}

} // namespace

bool compileImage(const PpdModel& model, std::vector<uint8_t>& image, std::string& error) {
    ImageParts parts;
    if (!numberKeywords(model, parts, error)) return false;
    if (!buildKeywordRecords(model, parts, error)) return false;
    buildTables(model, parts);
    return writeImage(parts, image, error);
}

} // namespace ppdlib
