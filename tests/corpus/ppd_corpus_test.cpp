// Differential test: for every PPD of the corpus that the reference parser
// opens, the library's dump view must equal the reference parser's view,
// except for the known differences listed below, each with its reason.
#include "cups_view.h"
#include "ppd_cache.h"
#include "ppd_dump.h"
#include "ppd_encoding.h"
#include "ppd_localize.h"
#include "ppd_view_of.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include <platform/core_objects.h>

namespace {

using json = nlohmann::ordered_json;

struct Difference {
    std::string what;   // category
    std::string detail; // where and how
};

// Every file the build extracted: the whole corpus, or under the sanitizers
// (where the parser runs some thirty times slower) a deterministic share.
std::vector<std::string> manifest() {
    std::vector<std::string> files;
    std::ifstream in(std::string(PPD_CORPUS_DIR) + "/manifest.txt");
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) files.push_back(std::string(PPD_CORPUS_DIR) + "/" + line);
    return files;
}

std::map<std::string, json> byKeyword(const json& keywords) {
    std::map<std::string, json> out;
    for (const auto& k : keywords)
        out.emplace(k["keyword"].get<std::string>(), k);
    return out;
}

std::string str(const json& j) {
    return j.is_string() ? j.get<std::string>() : j.dump();
}

// Known differences. Each returns true when the pair of values differs only
// in the way described.
//
// The reference parser keeps at most 80 bytes of a translation (and may cut
// inside a character); the library keeps up to 255 bytes, cut at a character
// boundary.
bool referenceCutTranslation(const std::string& ours, const std::string& theirs) {
    return theirs.size() >= 77 && theirs.size() <= 80 && ours.size() > theirs.size() &&
           ours.compare(0, theirs.size(), theirs) == 0;
}
// A group's text it keeps to 40 bytes, likewise.
bool referenceCutGroupText(const std::string& ours, const std::string& theirs) {
    return theirs.size() >= 37 && theirs.size() <= 40 && ours.size() > theirs.size() &&
           ours.compare(0, theirs.size(), theirs) == 0;
}
// Without a translation the reference parser shows stock texts for a few
// keywords ("Media Size" for PageSize, ...); the library shows the keyword.
bool referenceStockText(const std::string& keyword, const std::string& ours,
                        const std::string& theirs) {
    return ours == keyword && theirs != keyword;
}

// With *LanguageEncoding None the reference parser passes the bytes on
// unconverted (not UTF-8 when they are 0x80 and above); the library reads
// None as ISOLatin1.
bool referenceUnconverted(const std::string& ours, const std::string& theirs) {
    return ours != theirs && ppdlib::toUTF8(theirs, ppdlib::Charset::Latin1) == ours;
}

// The reference parser forgets the open group once a *JCLCloseUI has been
// read, so later keywords of that group land in General.
bool referenceLostGroup(const std::string& text, const std::string& keyword) {
    size_t open = text.find("\n*OpenUI *" + keyword);
    if (open == std::string::npos) return false;
    size_t group = text.rfind("\n*OpenGroup", open);
    size_t jcl = text.rfind("\n*JCLCloseUI", open);
    return jcl != std::string::npos && (group == std::string::npos || jcl > group);
}

// The reference parser reads this file's text in its declared encoding
// (JIS83-RKSJ) although it is EUC-JP, and stops at the first byte that does
// not fit; the library, when the declared encoding fails, reads the text
// byte by byte as ISOLatin1. Neither is the right text; both are kept.
const std::set<std::string> kMisdeclaredEncoding = {"KONICA_MINOLTA__KOC451JX.ppd"};

std::vector<Difference> compare(const json& ours, const json& theirs,
                                const std::function<bool(const std::string&)>& isJCL,
                                bool misdeclaredEncoding, const std::string& text) {
    std::vector<Difference> diffs;
    auto add = [&](std::string what, std::string detail) {
        diffs.push_back({std::move(what), std::move(detail)});
    };
    for (const char* field : {"manufacturer", "modelName", "languageEncoding"})
        if (ours[field] != theirs[field])
            add(field, str(ours[field]) + " vs " + str(theirs[field]));

    auto a = byKeyword(ours["keywords"]), b = byKeyword(theirs["keywords"]);
    // A keyword opened twice in different groups is two options to the
    // reference parser; the library keeps one, in the group of the first.
    std::set<std::string> seen, twice;
    for (const auto& k : theirs["keywords"])
        if (!seen.insert(k["keyword"].get<std::string>()).second) twice.insert(k["keyword"]);
    for (const auto& [k, v] : a)
        if (!b.count(k)) add("keyword only in ours", k);
    for (const auto& [k, v] : b)
        if (!a.count(k)) add("keyword only in reference", k);
    for (const auto& [k, ov] : a) {
        if (!b.count(k)) continue;
        json tv = b.at(k);
        if (ov["ui"] != tv["ui"])
            add("keyword ui", k + ": " + str(ov["ui"]) + " vs " + str(tv["ui"]));
        if (ov["group"] != tv["group"]) {
            if (tv["group"] == "JCL" && isJCL(k))
                add("known: JCL group", k);
            else if (tv["group"] == "General" && referenceLostGroup(text, k))
                add("known: group lost after *JCLCloseUI", k);
            else if (twice.count(k))
                add("known: keyword opened twice", k);
            else
                add("keyword group", k + ": " + str(ov["group"]) + " vs " + str(tv["group"]));
        }
        if (ov["default"] != tv["default"]) {
            bool offered = false;
            for (const auto& o : tv["options"])
                offered = offered || o["keyword"] == tv["default"];
            if (ov["default"] == "" && !offered)
                add("known: default naming no option", k + ": " + str(tv["default"]));
            else
                add("keyword default", k + ": " + str(ov["default"]) + " vs " + str(tv["default"]));
        }
        std::string ot = ov["translation"], tt = tv["translation"];
        if (ot != tt) {
            if (misdeclaredEncoding)
                add("known: text not in its declared encoding", k);
            else if (referenceUnconverted(ot, tt))
                add("known: None passed unconverted", k);
            else if (referenceCutTranslation(ot, tt))
                add("known: translation cut at 80 bytes", k);
            else if (referenceStockText(k, ot, tt))
                add("known: stock keyword text", k + ": " + tt);
            else
                add("keyword translation", k + ": " + ot + " vs " + tt);
        }
        std::vector<std::string> oo, to;
        for (const auto& o : ov["options"])
            oo.push_back(o["keyword"]);
        for (const auto& o : tv["options"])
            to.push_back(o["keyword"]);
        std::vector<std::string> withoutCustom = to;
        withoutCustom.erase(std::remove(withoutCustom.begin(), withoutCustom.end(), "Custom"),
                            withoutCustom.end());
        bool addedCustom = withoutCustom.size() + 1 == to.size() &&
                           std::find(oo.begin(), oo.end(), "Custom") == oo.end();
        if (addedCustom && withoutCustom == oo) {
            // The translations of the options both sides have.
            json kept = json::array();
            for (const auto& o : tv["options"])
                if (o["keyword"] != "Custom") kept.push_back(o);
            tv["options"] = kept;
            add("known: Custom option added", k);
        } else if (oo != to) {
            std::string d = k + ": ";
            for (auto& s : oo)
                d += s + " ";
            d += "vs ";
            for (auto& s : to)
                d += s + " ";
            add("options", d);
            continue;
        }
        for (size_t i = 0; i < oo.size(); ++i) {
            std::string x = ov["options"][i]["translation"], y = tv["options"][i]["translation"];
            if (x == y) continue;
            if (misdeclaredEncoding)
                add("known: text not in its declared encoding", k + " " + oo[i]);
            else if (referenceUnconverted(x, y))
                add("known: None passed unconverted", k + " " + oo[i]);
            else if (referenceCutTranslation(x, y))
                add("known: translation cut at 80 bytes", k + " " + oo[i]);
            else if (referenceStockText(oo[i], x, y))
                add("known: stock option text", k + " " + oo[i] + ": " + y);
            else
                add("option translation", k + " " + oo[i] + ": " + x + " vs " + y);
        }
    }
    // Groups by name: the reference parser keeps 40 bytes of a group's
    // text, gathers JCL keywords in a group of its own, and may make a
    // General of the keywords it moved there after a *JCLCloseUI.
    std::map<std::string, std::string> ourGroups, theirGroups;
    for (const auto& g : ours["groups"])
        ourGroups.emplace(g["name"], g["translation"]);
    for (const auto& g : theirs["groups"])
        theirGroups.emplace(g["name"], g["translation"]);
    // Where every keyword outside a group is a JCL keyword, the reference
    // parser has no General: they went to its JCL group.
    bool generalAllJCL = true;
    for (const auto& k : ours["keywords"])
        if (k["group"] == "General" && !isJCL(k["keyword"])) generalAllJCL = false;
    for (const auto& [name, text] : ourGroups)
        if (theirGroups.count(name))
            continue;
        else if (name == "General" && generalAllJCL)
            add("known: JCL group", name);
        else
            add("group only in ours", name);
    for (const auto& [name, text] : theirGroups) {
        auto it = ourGroups.find(name);
        if (it == ourGroups.end()) {
            bool moved = false; // a keyword of ours in a group it put in General
            for (const auto& k : theirs["keywords"])
                moved = moved || (k["group"] == name && a.count(k["keyword"]) &&
                                  a.at(k["keyword"])["group"] != name);
            if (name == "JCL" && moved)
                add("known: JCL group", name);
            else if (name == "General" && moved)
                add("known: group lost after *JCLCloseUI", name);
            else
                add("group only in reference", name);
        } else if (it->second != text) {
            if (misdeclaredEncoding)
                add("known: text not in its declared encoding", "group " + name);
            else if (referenceUnconverted(it->second, text))
                add("known: None passed unconverted", "group " + name);
            else if (referenceCutGroupText(it->second, text))
                add("known: group text cut at 40 bytes", name);
            else if (referenceStockText(name, it->second, text))
                add("known: stock group text", name + ": " + text);
            else
                add("group translation", name + ": " + it->second + " vs " + text);
        }
    }
    // A rule may name an option in another letter case than the keyword
    // offers it (*Jog true): both parsers apply it to that option, the
    // reference parser shows it as written, the library by the option's name.
    auto folded = [](const json& rules) {
        std::string text = rules.dump();
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    if (ours["constraints"] != theirs["constraints"] &&
        folded(ours["constraints"]) == folded(theirs["constraints"])) {
        add("known: rule option in another letter case", "");
    } else if (ours["constraints"] != theirs["constraints"]) {
        const json &x = ours["constraints"], &y = theirs["constraints"];
        std::string d = std::to_string(x.size()) + " vs " + std::to_string(y.size());
        for (size_t i = 0; i < std::min(x.size(), y.size()); ++i)
            if (x[i] != y[i]) {
                d += "; first at " + std::to_string(i) + ": " + x[i].dump() + " vs " + y[i].dump();
                break;
            }
        add("constraints", d);
    }
    for (const char* field : {"multiConstraints", "resolvers"})
        if (folded(ours[field]) != folded(theirs[field]))
            add(field, ours[field].dump() + " vs " + theirs[field].dump());
    if (ours["installableConflicts"] != theirs["installableConflicts"])
        add("installable conflicts",
            ours["installableConflicts"].dump() + " vs " + theirs["installableConflicts"].dump());
    return diffs;
}

bool known(const Difference& d) {
    return d.what.rfind("known: ", 0) == 0;
}

TEST(PpdCorpus, DumpAgreesWithTheReferenceParser) {
    auto files = manifest();
    ASSERT_GE(files.size(), 400u) << "corpus missing: build the ppd_corpus target";
    int opened = 0, identical = 0, agreeing = 0, refusedByReference = 0;
    size_t keywords = 0, groups = 0, constraints = 0, multiConstraints = 0, conflicts = 0;
    std::map<std::string, int> knownCounts;
    std::map<std::string, std::vector<std::string>> unexplained;
    for (const auto& file : files) {
        json theirs;
        std::string why;
        if (!corpus::cupsView(file, theirs, why)) {
            ++refusedByReference;
            std::cout << "reference parser refuses " << why << "\n";
            continue;
        }
        ++opened;
        ppdlib::OpenOutcome out = ppdlib::compilePpd(file);
        if (!out.ppd) {
            unexplained["refused by the library"].push_back(out.error);
            continue;
        }
        const ppdlib::ImageView& view = out.ppd->view();
        auto isJCL = [&](const std::string& k) {
            int m = view.findMain(k);
            return m && (view.main(m).flags & ppdlib::kMainIsJCL);
        };
        std::string name = file.substr(file.rfind('/') + 1);
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto diffs = compare(ppdlib::dumpJson(ppdlib::viewOf(view)), theirs, isJCL,
                             kMisdeclaredEncoding.count(name) > 0, text);
        if (diffs.empty()) ++identical;
        bool clean = true;
        for (const auto& d : diffs) {
            if (known(d))
                ++knownCounts[d.what];
            else {
                clean = false;
                unexplained[d.what].push_back(file.substr(file.rfind('/') + 1) + ": " + d.detail);
            }
        }
        if (clean) ++agreeing;
        keywords += theirs["keywords"].size();
        groups += theirs["groups"].size();
        constraints += theirs["constraints"].size();
        multiConstraints += theirs["multiConstraints"].size();
        conflicts += theirs["installableConflicts"].size();
    }
    std::cout << "corpus: " << files.size() << " files, reference parser opens " << opened << "\n"
              << "identical dumps: " << identical << "/" << opened << "\n"
              << "agreeing once known differences are set aside: " << agreeing << "/" << opened
              << "\n"
              << "compared: " << keywords << " UI keywords, " << groups << " groups, "
              << constraints << " constraints, " << multiConstraints
              << " multi-keyword constraints, " << conflicts << " installable conflicts\n";
    for (const auto& [what, n] : knownCounts)
        std::cout << "  " << what << ": " << n << "\n";
    for (const auto& [what, list] : unexplained) {
        std::cout << "UNEXPLAINED " << what << ": " << list.size() << "\n";
        for (size_t i = 0; i < std::min<size_t>(list.size(), 8); ++i)
            std::cout << "    " << list[i] << "\n";
    }
    RecordProperty("agreeing", agreeing);
    RecordProperty("opened", opened);
    EXPECT_TRUE(unexplained.empty());
    EXPECT_EQ(agreeing, opened);
}

// The locale the library looks texts up under for a language the reference
// parser took ("fr" is fr_FR, "zh_TW" stays).
std::string localeFor(const std::string& language) {
    CFStringRef given =
        CFStringCreateWithCString(kCFAllocatorDefault, language.c_str(), kCFStringEncodingUTF8);
    CFStringRef name = given ? PXCopyCanonicalLanguageName(given) : nullptr;
    std::string canonical = name ? PXStringGetUTF8(name) : "";
    if (name) CFRelease(name);
    if (given) CFRelease(given);
    return canonical.empty() ? "" : ppdlib::localeOf(canonical);
}

// For every corpus PPD that lists *cupsLanguages and every language it
// lists, the keyword and option texts in that language are those the
// reference parser's localization gives, the known differences aside. The
// reference reads its language from the environment once per thread, so
// each language is compared on a thread of its own.
TEST(PpdCorpus, TranslationsAgreeWithTheReferenceParserInEveryListedLanguage) {
    auto files = manifest();
    ASSERT_GE(files.size(), 400u) << "corpus missing: build the ppd_corpus target";
    std::map<std::string, std::vector<std::string>> filesOf; // language -> files
    for (const auto& file : files) {
        ppdlib::OpenOutcome out = ppdlib::compilePpd(file);
        if (!out.ppd) continue;
        for (const std::string& language : ppdlib::languagesOf(out.ppd->view()))
            filesOf[language].push_back(file);
    }
    // The sanitizer build's share holds a few; the whole corpus 443.
    ASSERT_FALSE(filesOf.empty()) << "no corpus PPD lists *cupsLanguages";

    int compared = 0, agreeing = 0, translated = 0;
    std::map<std::string, int> knownCounts;
    std::map<std::string, std::vector<std::string>> unexplained;
    for (const auto& [language, list] : filesOf) {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            unsetenv(name);
        setenv("LANG", (language + ".UTF-8").c_str(), 1);
        std::thread reference([&, &language = language, &list = list] {
            const std::string taken = corpus::cupsLanguage();
            const std::string locale = localeFor(taken);
            if (locale.empty()) {
                unexplained["language"].push_back(language + ": the reference took " + taken);
                return;
            }
            for (const auto& file : list) {
                json theirs, plain;
                std::string why;
                if (!corpus::cupsView(file, theirs, why, true)) continue;
                ppdlib::OpenOutcome out = ppdlib::compilePpd(file);
                if (!out.ppd) continue;
                const ppdlib::ImageView& view = out.ppd->view();
                auto isJCL = [&](const std::string& k) {
                    int m = view.findMain(k);
                    return m && (view.main(m).flags & ppdlib::kMainIsJCL);
                };
                std::string name = file.substr(file.rfind('/') + 1);
                std::ifstream in(file, std::ios::binary);
                std::string text((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
                const json ours = ppdlib::dumpJson(ppdlib::viewOf(view, locale));
                if (ours != ppdlib::dumpJson(ppdlib::viewOf(view))) ++translated;
                ++compared;
                bool clean = true;
                for (const auto& d :
                     compare(ours, theirs, isJCL, kMisdeclaredEncoding.count(name) > 0, text)) {
                    if (known(d)) {
                        ++knownCounts[d.what];
                    } else {
                        clean = false;
                        unexplained[d.what].push_back(language + " " + name + ": " + d.detail);
                    }
                }
                if (clean) ++agreeing;
            }
        });
        reference.join();
    }
    unsetenv("LANG");
    std::cout << "languages: " << filesOf.size() << "; compared " << compared
              << " file and language pairs, " << translated << " with translated texts\n"
              << "agreeing once known differences are set aside: " << agreeing << "/" << compared
              << "\n";
    for (const auto& [what, n] : knownCounts)
        std::cout << "  " << what << ": " << n << "\n";
    for (const auto& [what, list] : unexplained) {
        std::cout << "UNEXPLAINED " << what << ": " << list.size() << "\n";
        for (size_t i = 0; i < std::min<size_t>(list.size(), 8); ++i)
            std::cout << "    " << list[i] << "\n";
    }
    EXPECT_GT(translated, 0);
    EXPECT_TRUE(unexplained.empty());
    EXPECT_EQ(agreeing, compared);
}

// Spellings that print servers forgive, one small PPD each: the library
// reads every one as the reference parser does, with no difference at all.
TEST(PpdLeniency, EachForgivenSpellingReadsAsTheReferenceParserReadsIt) {
    const std::string dir = std::string(R4400_FIXTURES_DIR) + "/ppd/lenient";
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string file = entry.path().string();
        json theirs;
        std::string why;
        ASSERT_TRUE(corpus::cupsView(file, theirs, why)) << why;
        ppdlib::OpenOutcome out = ppdlib::compilePpd(file);
        ASSERT_TRUE(out.ppd) << out.error;
        const ppdlib::ImageView& view = out.ppd->view();
        auto isJCL = [&](const std::string& k) {
            int m = view.findMain(k);
            return m && (view.main(m).flags & ppdlib::kMainIsJCL);
        };
        const json ours = ppdlib::dumpJson(ppdlib::viewOf(view));
        for (const Difference& d : compare(ours, theirs, isJCL, false, ""))
            ADD_FAILURE() << entry.path().filename() << ": " << d.what << ": " << d.detail;
        EXPECT_FALSE(theirs["constraints"].empty()) << file << ": the rules are read too";
        ++files;
    }
    EXPECT_GE(files, 1u);
}

} // namespace
