// The job's printer code against the reference parser's: for the same
// choices, every section must come out byte for byte as the reference
// parser writes it, on the press's PPD and on a deterministic share of the
// corpus. One difference is intended: the reference parser gives a PJL
// *JCLBegin the job's name and user (its "@PJL JOB" line replaced, "@PJL
// SET USERNAME" added); the library writes *JCLBegin as the PPD does.
#include "ppd_cache.h"
#include "ppd_emit.h"

#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using Sections = std::vector<std::pair<ppdlib::OrderSection, ppd_section_t>>;
const Sections kSections = {{ppdlib::OrderSection::ExitServer, PPD_ORDER_EXIT},
                            {ppdlib::OrderSection::Prolog, PPD_ORDER_PROLOG},
                            {ppdlib::OrderSection::DocumentSetup, PPD_ORDER_DOCUMENT},
                            {ppdlib::OrderSection::PageSetup, PPD_ORDER_PAGE},
                            {ppdlib::OrderSection::AnySetup, PPD_ORDER_ANY}};

std::string referenceJCL(ppd_file_t* ppd) {
    char* bytes = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&bytes, &size);
    ppdEmitJCL(ppd, out, 42, "user", "title");
    std::fclose(out);
    std::string text(bytes, size);
    std::free(bytes);
    return text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The JCL header with the job's name and user set aside on both sides.
std::string withoutJobName(const std::string& text, bool reference) {
    static const std::string kUEL = "\x1b%-12345X@PJL";
    std::string out;
    auto all = lines(text);
    for (size_t i = 0; i < all.size(); ++i) {
        std::string line = all[i];
        if (reference && (line == "@PJL JOB NAME = \"title\" DISPLAY = \"42 user title\"" ||
                          line == "@PJL SET USERNAME = \"user\""))
            continue;
        if (!reference && i == 0 && line.rfind(kUEL, 0) == 0) line = kUEL;
        if (!reference && i > 0 && line.rfind("@PJL JOB", 0) == 0) continue;
        out += line + "\n";
    }
    return out;
}

// A small deterministic generator: the same jobs on every machine.
struct Lcg {
    uint64_t state;
    size_t below(size_t n) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<size_t>((state >> 33) % n);
    }
};

struct Tally {
    size_t files = 0, jobs = 0, sections = 0, differing = 0;
    std::vector<std::string> shown;
};

// Marks the job in both, then compares every section and the JCL header.
void compareJob(const std::string& path, ppd_file_t* ppd, const ppdlib::ImageView& view,
                const ppdlib::JobChoices& job, Tally& tally) {
    ppdMarkDefaults(ppd);
    for (const auto& [keyword, option] : job)
        ppdMarkOption(ppd, keyword.c_str(), option.c_str());
    std::vector<int16_t> marked;
    std::string why;
    ASSERT_TRUE(ppdlib::markJob(view, job, marked, why)) << path << ": " << why;
    ++tally.jobs;
    auto differ = [&](const std::string& what, const std::string& ours, const std::string& theirs) {
        ++tally.sections;
        if (ours == theirs) return;
        ++tally.differing;
        if (tally.shown.size() >= 6) return;
        // The first line that differs is enough to see why.
        auto a = lines(ours), b = lines(theirs);
        size_t i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i])
            ++i;
        auto at = [](const std::vector<std::string>& l, size_t n) {
            return n < l.size() ? l[n] : std::string("(end)");
        };
        std::string choices;
        for (const auto& [k, o] : job)
            choices += " " + k + "=" + o;
        tally.shown.push_back(path.substr(path.rfind('/') + 1) + " " + what + " [" + choices +
                              " ] line " + std::to_string(i + 1) + ": ours \"" + at(a, i) +
                              "\", reference \"" + at(b, i) + "\"");
    };
    for (const auto& [ours, theirs] : kSections) {
        char* code = ppdEmitString(ppd, theirs, 0.0f);
        std::string reference = code ? code : "";
        std::free(code);
        differ("section " + std::to_string(static_cast<int>(ours)),
               ppdlib::emitSection(view, marked, ours), reference);
    }
    differ("JCL",
           withoutJobName(ppdlib::emitSection(view, marked, ppdlib::OrderSection::JCLSetup), false),
           withoutJobName(referenceJCL(ppd), true));
}

// Marking the defaults leaves a keyword whose default names no choice as
// an earlier job left it: such a PPD is opened anew for every job.
bool everyDefaultIsAChoice(ppd_file_t* ppd) {
    for (int g = 0; g < ppd->num_groups; ++g)
        for (int o = 0; o < ppd->groups[g].num_options; ++o) {
            ppd_option_t* option = ppd->groups[g].options + o;
            if (!ppdFindChoice(option, option->defchoice)) return false;
        }
    return true;
}

// Jobs on one PPD: the defaults, every keyword at its last option, and
// `random` jobs that choose a random option of random keywords; or, with
// `everyOption`, one job per option of every keyword.
void compareFile(const std::string& path, size_t random, bool everyOption, Tally& tally) {
    ppd_file_t* ppd = ppdOpenFile(path.c_str());
    if (!ppd) return; // the differential dump test accounts for the files it refuses
    const bool reusable = everyDefaultIsAChoice(ppd);
    ppdlib::OpenOutcome out = ppdlib::compilePpd(path);
    if (!out.ppd) {
        ppdClose(ppd);
        FAIL() << out.error;
    }
    const ppdlib::ImageView& view = out.ppd->view();
    ++tally.files;
    // Keywords with one choice at a time: a PickMany keyword holds several.
    std::vector<int> keywords;
    for (int i = 1; i <= view.mainCount(); ++i) {
        const auto& m = view.main(i);
        if ((m.flags & ppdlib::kMainIsUI) && m.uiOptionCount > 0 &&
            m.uiType != static_cast<uint8_t>(ppdlib::UIType::PickMany))
            keywords.push_back(i);
    }
    auto choice = [&](int main, size_t position) {
        const auto& m = view.main(main);
        return std::make_pair(std::string(view.str(m.name)),
                              std::string(view.optionKeyword(view.uiOptions(m)[position].option)));
    };
    std::vector<ppdlib::JobChoices> jobs{{}};
    ppdlib::JobChoices last;
    for (int k : keywords)
        last.push_back(choice(k, view.main(k).uiOptionCount - 1u));
    jobs.push_back(last);
    Lcg lcg{std::hash<std::string>{}(path.substr(path.rfind('/') + 1))};
    for (size_t j = 0; j < random && !keywords.empty(); ++j) {
        ppdlib::JobChoices job;
        for (size_t n = lcg.below(keywords.size()) + 1; n > 0; --n) {
            int k = keywords[lcg.below(keywords.size())];
            job.push_back(choice(k, lcg.below(view.main(k).uiOptionCount)));
        }
        jobs.push_back(job);
    }
    if (everyOption)
        for (int k : keywords)
            for (size_t p = 0; p < view.main(k).uiOptionCount; ++p)
                jobs.push_back({choice(k, p)});
    for (const auto& job : jobs) {
        if (!reusable) {
            ppdClose(ppd);
            ppd = ppdOpenFile(path.c_str());
            ASSERT_NE(ppd, nullptr) << path;
        }
        compareJob(path, ppd, view, job, tally);
    }
    ppdClose(ppd);
}

std::string report(const Tally& t) {
    std::string text = std::to_string(t.files) + " files, " + std::to_string(t.jobs) + " jobs, " +
                       std::to_string(t.sections) + " sections compared, " +
                       std::to_string(t.differing) + " differ\n";
    for (const auto& s : t.shown)
        text += s + "\n";
    return text;
}

TEST(JobCode, ThePressPpdWritesEveryChoiceAsTheReferenceParser) {
    Tally tally;
    compareFile(R4400_SAMPLE_PPD, 40, true, tally);
    std::cout << "press PPD: " << report(tally);
    EXPECT_EQ(tally.files, 1u);
    EXPECT_EQ(tally.differing, 0u) << report(tally);
}

// PPDs that each show one rule of marking or of order: every job as the
// reference parser writes it, and the whole job in its sections' order.
TEST(JobCode, SmallPpdsWriteEachJobAndItsOrderAsTheReferenceParser) {
    for (const char* name : {"page_region.ppd", "exit_prolog.ppd"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(R4400_FIXTURES_DIR) + "/ppd/emit/" + name;
        Tally tally;
        compareFile(path, 3, true, tally);
        EXPECT_EQ(tally.files, 1u);
        EXPECT_EQ(tally.differing, 0u) << report(tally);

        ppd_file_t* ppd = ppdOpenFile(path.c_str());
        ASSERT_NE(ppd, nullptr);
        ppdMarkDefaults(ppd);
        std::string reference;
        for (ppd_section_t section : {PPD_ORDER_EXIT, PPD_ORDER_PROLOG, PPD_ORDER_DOCUMENT,
                                      PPD_ORDER_ANY, PPD_ORDER_PAGE}) {
            char* code = ppdEmitString(ppd, section, 0.0f);
            reference += code ? code : "";
            std::free(code);
        }
        ppdClose(ppd);
        ppdlib::OpenOutcome out = ppdlib::compilePpd(path);
        ASSERT_TRUE(out.ppd) << out.error;
        std::vector<int16_t> marked;
        std::string why;
        ASSERT_TRUE(ppdlib::markJob(out.ppd->view(), {}, marked, why)) << why;
        EXPECT_EQ(ppdlib::emitJob(out.ppd->view(), marked), reference);
    }
}

// One corpus file in 20 of those the build extracted, in manifest order.
TEST(JobCode, CorpusJobsComeOutAsTheReferenceParserWritesThem) {
    std::ifstream in(std::string(PPD_CORPUS_DIR) + "/manifest.txt");
    Tally tally;
    size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && n++ % 20 == 0)
            compareFile(std::string(PPD_CORPUS_DIR) + "/" + line, 3, false, tally);
    std::cout << "corpus: " << report(tally);
    EXPECT_GE(tally.files, 20u) << "corpus missing: build the ppd_corpus target";
    EXPECT_EQ(tally.differing, 0u) << report(tally);
}

} // namespace
