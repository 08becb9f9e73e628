// The printer code of a job, section by section (see ppd_emit.h).
#include "ppd_emit.h"

#include "ppd_lexer.h"

#include <algorithm>

namespace ppdlib {
namespace {

// The option of `m` that `name` names: spelled alike, else in another case.
int16_t offeredOption(const ImageView& view, const MainRecord& m, std::string_view name) {
    int16_t folded = 0;
    for (const auto& o : view.uiOptions(m)) {
        if (view.optionKeyword(o.option) == name) return o.option;
        if (!folded && sameButCase(view.optionKeyword(o.option), name)) folded = o.option;
    }
    return folded;
}

// Marks one choice with the side effects print servers give it.
void mark(const ImageView& view, std::vector<int16_t>& marked, int main, int16_t option) {
    marked[static_cast<size_t>(main)] = option;
    auto drop = [&](const char* keyword) {
        if (int other = view.findMain(keyword)) marked[static_cast<size_t>(other)] = 0;
    };
    std::string_view name = view.str(view.main(main).name);
    if (name == "PageSize") drop("PageRegion");
    if (name == "PageRegion") drop("PageSize");
    if (name == "InputSlot") drop("ManualFeed");
    if (name == "ManualFeed" && sameButCase(view.optionKeyword(option), "True")) drop("InputSlot");
}

std::string_view ownValue(const ImageView& view, const char* keyword) {
    int k = view.findMain(keyword);
    if (!k || !(view.main(k).flags & kMainHasValue)) return {};
    return view.str(view.main(k).value);
}

bool hasOwnValue(const ImageView& view, const char* keyword) {
    int k = view.findMain(keyword);
    return k && (view.main(k).flags & kMainHasValue);
}

std::string decoded(std::string_view raw) {
    std::string text(raw);
    std::string copy = text;
    return decodeHexSubstrings(copy) ? copy : text;
}

const OptionRecord* optionRecord(const ImageView& view, const MainRecord& m, int16_t option) {
    for (const auto& o : view.uiOptions(m))
        if (o.option == option) return &o;
    return nullptr;
}

// A statement "*Keyword Option: value" outside the UI keywords, or nullptr.
const OptionRecord* statement(const ImageView& view, const char* keyword, std::string_view option) {
    int k = view.findMain(keyword);
    if (!k) return nullptr;
    for (const auto& o : view.otherOptions(view.main(k)))
        if (o.option && view.optionKeyword(o.option) == option) return &o;
    return nullptr;
}

// Whether the paper's size goes into the job as PageSize, as PageRegion or
// not at all, which print servers decide each time they write the code:
// PageSize when no feed is chosen, when the manual feed is off and the
// input slot (if any) has no code, or when the PPD names filters and no
// *RequiresPageRegion applies; PageRegion when *RequiresPageRegion (for the
// slot, else All) is True; otherwise neither, the tray deciding the size.
void resolveMedia(const ImageView& view, std::vector<int16_t>& marked) {
    const int pageSize = view.findMain("PageSize"), pageRegion = view.findMain("PageRegion");
    auto at = [&](int main) { return main ? marked[static_cast<size_t>(main)] : int16_t(0); };
    int16_t size = at(pageSize) ? at(pageSize) : at(pageRegion);
    if (!size) return;
    const int slotMain = view.findMain("InputSlot"), feedMain = view.findMain("ManualFeed");
    const int16_t slot = at(slotMain), feed = at(feedMain);
    const OptionRecord* slotCode = slot ? optionRecord(view, view.main(slotMain), slot) : nullptr;
    const OptionRecord* regionRule =
        slot ? statement(view, "RequiresPageRegion", view.optionKeyword(slot)) : nullptr;
    if (!regionRule) regionRule = statement(view, "RequiresPageRegion", "All");
    const bool filters = hasOwnValue(view, "cupsFilter") || hasOwnValue(view, "cupsFilter2");
    auto markOn = [&](int main) {
        if (!main || !optionRecord(view, view.main(main), size)) return false;
        if (pageSize) marked[static_cast<size_t>(pageSize)] = 0;
        if (pageRegion) marked[static_cast<size_t>(pageRegion)] = 0;
        marked[static_cast<size_t>(main)] = size;
        return true;
    };
    const bool feedOff = feed && sameButCase(view.optionKeyword(feed), "False");
    if ((!feed && !slot) || (feedOff && (!slot || !slotCode || slotCode->value.length == 0)) ||
        (!regionRule && filters)) {
        markOn(pageSize);
    } else if (regionRule && sameButCase(view.str(regionRule->value), "True")) {
        markOn(pageRegion);
    } else {
        if (pageSize) marked[static_cast<size_t>(pageSize)] = 0;
        if (pageRegion) marked[static_cast<size_t>(pageRegion)] = 0;
    }
}

// The marked choices of one section, in the order they are written.
std::vector<int> collect(const ImageView& view, const std::vector<int16_t>& marked,
                         OrderSection section) {
    auto sectionOf = [&](const MainRecord& m) {
        return (m.flags & kMainHasOrder) ? static_cast<OrderSection>(m.orderSection)
                                         : OrderSection::AnySetup;
    };
    auto orderOf = [&](int main) {
        const MainRecord& m = view.main(main);
        return (m.flags & kMainHasOrder) ? m.order : 0.0f;
    };
    std::vector<int> picked;
    for (int i = 1; i <= view.mainCount(); ++i) {
        const MainRecord& m = view.main(i);
        if ((m.flags & kMainIsUI) && marked[static_cast<size_t>(i)] && sectionOf(m) == section)
            picked.push_back(i);
    }
    std::sort(picked.begin(), picked.end(), [&](int a, int b) {
        return view.str(view.main(a).name) < view.str(view.main(b).name);
    });
    // Not a stable sort: choices of equal order come out as print servers
    // write them, which is this sort's order.
    for (size_t i = 0; i < picked.size(); ++i)
        for (size_t j = i + 1; j < picked.size(); ++j)
            if (orderOf(picked[j]) < orderOf(picked[i])) std::swap(picked[i], picked[j]);
    return picked;
}

} // namespace

bool markJob(const ImageView& view, const JobChoices& choices, std::vector<int16_t>& marked,
             std::string& error) {
    marked.assign(static_cast<size_t>(view.mainCount()) + 1, 0);
    std::vector<int> ui;
    for (int i = 1; i <= view.mainCount(); ++i)
        if ((view.main(i).flags & kMainIsUI) && view.main(i).defaultOption) ui.push_back(i);
    std::sort(ui.begin(), ui.end(), [&](int a, int b) {
        return view.str(view.main(a).name) < view.str(view.main(b).name);
    });
    for (int i : ui)
        mark(view, marked, i, view.main(i).defaultOption);
    for (const auto& [keyword, option] : choices) {
        int k = view.findMain(keyword);
        // A keyword too is matched in any letter case, as print servers match it.
        for (int i = 1; (!k || !(view.main(k).flags & kMainIsUI)) && i <= view.mainCount(); ++i)
            if ((view.main(i).flags & kMainIsUI) &&
                sameButCase(view.str(view.main(i).name), keyword))
                k = i;
        if (!k || !(view.main(k).flags & kMainIsUI)) {
            error = keyword + "=" + option + ": the PPD has no UI keyword " + keyword;
            return false;
        }
        int16_t o = offeredOption(view, view.main(k), option);
        if (!o) {
            error = keyword + "=" + option + ": " + keyword + " offers no option " + option;
            return false;
        }
        mark(view, marked, k, o);
    }
    return true;
}

std::string emitSection(const ImageView& view, const std::vector<int16_t>& job,
                        OrderSection section) {
    std::vector<int16_t> marked = job;
    resolveMedia(view, marked);
    std::string out;
    auto code = [&](int main) {
        const MainRecord& m = view.main(main);
        const OptionRecord* o = optionRecord(view, m, marked[static_cast<size_t>(main)]);
        return o ? view.str(o->value) : std::string_view();
    };
    if (section == OrderSection::JCLSetup) {
        if (!hasOwnValue(view, "JCLBegin") || !hasOwnValue(view, "JCLToPSInterpreter")) return {};
        out = decoded(ownValue(view, "JCLBegin"));
        for (int main : collect(view, marked, section))
            out += decoded(code(main));
        out += decoded(ownValue(view, "JCLToPSInterpreter"));
        return out;
    }
    for (int main : collect(view, marked, section)) {
        std::string_view text = code(main);
        if (section == OrderSection::ExitServer) {
            out += text;
            continue;
        }
        out += "[{\n%%BeginFeature: *";
        out += view.str(view.main(main).name);
        out += ' ';
        out += view.optionKeyword(marked[static_cast<size_t>(main)]);
        out += '\n';
        out += text;
        if (!text.empty() && text.back() != '\n') out += '\n';
        out += "%%EndFeature\n} stopped cleartomark\n";
    }
    return out;
}

std::string emitJob(const ImageView& view, const std::vector<int16_t>& marked) {
    std::string out;
    for (OrderSection section :
         {OrderSection::JCLSetup, OrderSection::ExitServer, OrderSection::Prolog,
          OrderSection::DocumentSetup, OrderSection::AnySetup, OrderSection::PageSetup})
        out += emitSection(view, marked, section);
    return out;
}

} // namespace ppdlib
