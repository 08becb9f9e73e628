// The tools' view of a PPD (<ppdlib/ppd_view.h>): the compiled image read
// into plain values, the cache entry and a job's printer code.
#include "ppd_view_of.h"

#include "ppd_cache.h"
#include "ppd_emit.h"
#include "ppd_encoding.h"
#include "ppd_installable.h"
#include "ppd_localize.h"

#include <platform/invariant.h>

namespace ppdlib {

// viewOf fills the view with strings as the image and the localizer give them and converts none of
// them; this reads such text by the charset of languageEncoding, which viewOf sets from the same
// image.
std::string PpdView::utf8(std::string_view text) const {
    return fileText(text, charsetForLanguageEncoding(languageEncoding));
}

// Indexes in the image count from 1, with 0 for none. The lambdas below turn indexes and string
// references into std::string copies, so names rather than indexes go into the view.
PpdView viewOf(const ImageView& image, const std::string& locale) {
    const Localizer localizer(image, locale);
    // A text the localizer lacks falls back to `own`, the PPD's own text, so a partly translated
    // PPD gives a mix of both.
    auto localized = [&](std::string_view keyword, std::string_view entry, std::string own) {
        std::optional<std::string_view> text = localizer.text(keyword, entry);
        return text ? std::string(*text) : own;
    };
    auto str = [&](const StrRef& r) { return std::string(image.str(r)); };
    // Option 0 becomes an empty name, as for a keyword without a default or a constraint that
    // names no option.
    auto optionName = [&](int o) {
        return o ? std::string(image.optionKeyword(o)) : std::string();
    };
    auto ownValue = [&](const char* keyword) {
        int k = image.findMain(keyword);
        return k ? str(image.main(k).value) : std::string();
    };
    auto keywordName = [&](int k) { return str(image.main(k).name); };

    PpdView view;
    view.manufacturer = ownValue("Manufacturer");
    view.modelName = ownValue("ModelName");
    view.languageEncoding = std::string(image.languageEncoding());
    // The first source is the PPD itself.
    const auto sources = image.sources();
    for (size_t i = 1; i < sources.size(); ++i)
        view.includes.push_back(str(sources[i].path));

    // Indexed by the uiType number stored in the image, so the order is fixed: 1 gives Boolean.
    // The invariant in the loop guards this lookup.
    static constexpr UIKind kKinds[] = {UIKind::PickOne, UIKind::Boolean, UIKind::PickMany};
    for (int i = 1; i <= image.mainCount(); ++i) {
        const MainRecord& m = image.main(i);
        if (!(m.flags & kMainIsUI)) continue;
        R4400_INVARIANT(m.uiType < std::size(kKinds), "a checked image has known UI types");
        PpdKeyword k{keywordName(i),
                     localized("Translation", keywordName(i), str(m.translation)),
                     kKinds[m.uiType],
                     str(m.group),
                     optionName(m.defaultOption),
                     (m.flags & kMainInstallable) != 0,
                     {}};
        // An option's translation is looked up under its own keyword, while the keyword's and the
        // groups' are looked up under "Translation".
        for (const auto& o : image.uiOptions(m))
            k.options.push_back({optionName(o.option),
                                 localized(k.keyword, optionName(o.option), str(o.translation))});
        view.keywords.push_back(std::move(k));
    }

    for (const GroupRecord& g : image.groups())
        view.groups.push_back(
            {str(g.name), localized("Translation", image.str(g.name), str(g.translation))});

    // A source index past the end gives an empty file name instead of a read outside the records.
    auto fileOf = [&](size_t source) {
        return source < sources.size() ? str(sources[source].path) : std::string();
    };
    const int16_t* list = image.constraintList();
    for (int r = 0; r < image.constraintCount(); ++r) {
        // Element 0 of the list is skipped, then each rule takes four numbers: keyword, option,
        // keyword, option. Rule 2 starts at element 1 + 4 * 2 = 9.
        const int16_t* rule = list + 1 + 4 * r;
        const ConstraintSource& place = image.constraintSource(r);
        view.constraints.push_back({keywordName(rule[0]), optionName(rule[1]), keywordName(rule[2]),
                                    optionName(rule[3]), fileOf(place.source),
                                    static_cast<int>(place.line), place.nonUI != 0});
    }
    auto termRules = [&](std::span<const MultiConstraintRecord> rules) {
        std::vector<PpdTermRule> out;
        for (const auto& r : rules) {
            PpdTermRule rule{str(r.name), {}, fileOf(r.source), static_cast<int>(r.line)};
            for (const auto& t : image.terms(r))
                rule.terms.emplace_back(keywordName(t.mainIndex), optionName(t.option));
            out.push_back(std::move(rule));
        }
        return out;
    };
    view.multiConstraints = termRules(image.multiConstraints());
    view.resolvers = termRules(image.resolvers());

    // The states are worked out with no choices passed in, and form one array over the UI options
    // of the whole image. A keyword whose firstUIOption is 12 finds its third option (p = 2) at
    // 14. Installable keywords are themselves left out of the result.
    std::vector<uint8_t> states = ruledOutOptions(image, {});
    for (int i = 1; i <= image.mainCount(); ++i) {
        const MainRecord& m = image.main(i);
        if (!(m.flags & kMainIsUI) || (m.flags & kMainInstallable)) continue;
        auto options = image.uiOptions(m);
        for (size_t p = 0; p < options.size(); ++p)
            if (states[m.firstUIOption + p])
                view.installableConflicts.emplace_back(keywordName(i),
                                                       optionName(options[p].option));
    }
    return view;
}

// An empty language passes an empty locale, which keeps the PPD's own texts.
PpdViewOutcome openPpdView(const std::string& path, const std::string& language) {
    OpenOutcome out = openCompiledPpd(path);
    if (!out.ppd) return {std::nullopt, out.error};
    return {viewOf(out.ppd->view(), language.empty() ? "" : localeOf(language)), {}};
}

// cacheFile is filled in even when the open fails; `opened` tells the two cases apart.
CacheOutcome compileIntoCache(const std::string& path) {
    OpenOutcome out = openCompiledPpd(path);
    CacheOutcome result;
    result.opened = out.ppd != nullptr;
    result.rebuilt = out.rebuilt;
    result.cacheWritten = out.cacheWritten;
    result.cacheFile = cacheFileFor(path);
    result.error = out.error;
    return result;
}

// The steps run in order and the first to fail decides the Failure: Open carries the open's error,
// Choice the reason markJob left in `why`. No code is emitted in either case.
JobCodeOutcome jobCode(const std::string& path,
                       const std::vector<std::pair<std::string, std::string>>& choices,
                       JobPart part) {
    using Failure = JobCodeOutcome::Failure;
    OpenOutcome out = openCompiledPpd(path);
    if (!out.ppd) return {Failure::Open, {}, out.error};
    const ImageView& view = out.ppd->view();
    std::vector<int16_t> marked;
    std::string why;
    if (!markJob(view, choices, marked, why)) return {Failure::Choice, {}, why};
    // Indexed by the number of the JobPart, so the order here must follow that enum. Whole returns
    // before the table is read.
    static constexpr OrderSection kSections[] = {
        OrderSection::None,          OrderSection::ExitServer, OrderSection::Prolog,
        OrderSection::DocumentSetup, OrderSection::PageSetup,  OrderSection::JCLSetup,
        OrderSection::AnySetup};
    if (part == JobPart::Whole) return {Failure::None, emitJob(view, marked), {}};
    return {Failure::None, emitSection(view, marked, kSections[static_cast<int>(part)]), {}};
}

} // namespace ppdlib
