// Resolving a job beside libcups's cupsResolveConflicts on the same jobs:
// random jobs of three stated choices that break a rule, on the press's PPD
// and on the corpus PPD with the most constraints. Each figure is the time
// per job (the whole set resolved, divided by its size); stderr adds how
// many changes each made in all and how many jobs libcups gave up on.
//
// libcups follows only the PPD's *cupsUIResolver scripts and otherwise
// fails, so its "changes" are those of the jobs it could resolve.
#include "../common/paired.h"

#include <job_resolve/resolver.h>

#include <cups/cups.h>
#include <cups/ppd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

struct Subject {
    const char* name;
    std::string ppd;
};

const Subject kSubjects[] = {
    {"sample", R4400_SAMPLE_PPD},
    {"corpus", R4400_PRESS_CORPUS_PPD},
};

struct StatedJob {
    job_resolve::Job job;
    std::vector<std::pair<std::string, std::string>> choices;
};

std::vector<StatedJob> conflictingJobs(const job_resolve::Problem& p, size_t count) {
    std::vector<int> usable;
    for (size_t k = 0; k < p.keywords.size(); ++k)
        if (!p.keywords[k].equipment && p.keywords[k].options.size() > 1)
            usable.push_back(static_cast<int>(k));
    std::vector<StatedJob> jobs;
    std::mt19937 random(4400);
    for (int attempt = 0; attempt < 100000 && jobs.size() < count && !usable.empty(); ++attempt) {
        StatedJob s{job_resolve::defaultJob(p), {}};
        for (int n = 0; n < 3; ++n) {
            const int k = usable[random() % usable.size()];
            const auto& kw = p.keywords[static_cast<size_t>(k)];
            const std::string& option = kw.options[random() % kw.options.size()];
            s.job.set(p, kw.name, option, true);
            s.choices.emplace_back(kw.name, option);
        }
        if (!job_resolve::consistent(p, s.job.option)) jobs.push_back(std::move(s));
    }
    return jobs;
}

bool run(const Subject& subject) {
    const job_resolve::Problem problem = job_resolve::problemFromPPD(subject.ppd);
    const std::vector<StatedJob> jobs = conflictingJobs(problem, 200);
    ppd_file_t* ppd = ppdOpenFile(subject.ppd.c_str());
    if (ppd == nullptr || jobs.empty()) {
        std::fprintf(stderr, "%s: no jobs to resolve\n", subject.name);
        if (ppd) ppdClose(ppd);
        return false;
    }
    const job_resolve::Resolver resolver(problem);
    size_t ours = 0, theirs = 0, resolved = 0;
    auto resolveOurs = [&] {
        ours = 0;
        for (const StatedJob& s : jobs)
            ours += resolver.resolve(s.job, {}).changes.size();
    };
    auto resolveCups = [&] {
        theirs = 0;
        resolved = 0;
        for (const StatedJob& s : jobs) {
            cups_option_t* options = nullptr;
            int count = 0;
            for (const auto& [keyword, option] : s.choices)
                count = cupsAddOption(keyword.c_str(), option.c_str(), count, &options);
            const int given = count;
            ppdMarkDefaults(ppd);
            cupsMarkOptions(ppd, count, options);
            if (cupsResolveConflicts(ppd, nullptr, nullptr, &count, &options)) {
                ++resolved;
                // Each option it added or whose value it changed.
                theirs += static_cast<size_t>(count > given ? count - given : 0);
                for (const auto& [keyword, option] : s.choices) {
                    const char* now = cupsGetOption(keyword.c_str(), count, options);
                    if (now == nullptr || option != now) ++theirs;
                }
            }
            cupsFreeOptions(count, options);
        }
    };
    bench::Pair total = bench::alternate(resolveOurs, resolveCups, 11, 2000000, 1000);
    const double n = static_cast<double>(jobs.size());
    bench::printFigure(std::string("resolve per job ") + subject.name,
                       {total.oursUs / n, total.peerUs / n});
    std::fprintf(stderr,
                 "%s: %zu jobs, %zu keywords, %zu rules; ours resolved all with %zu changes, "
                 "libcups resolved %zu with %zu changes\n",
                 subject.name, jobs.size(), problem.keywords.size(), problem.rules.size(), ours,
                 resolved, theirs);
    ppdClose(ppd);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    return bench::runSubjects(argc > 1 ? argv[1] : nullptr, kSubjects, run);
}
