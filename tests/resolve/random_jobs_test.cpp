// Random jobs that break the press's rules, resolved: the reference parser
// finds no conflict in any answer, the panes keep each answer as it is, and
// no answer costs more than the panes' own repair of the same job (a choice
// they refuse is one lost).
#include "support/host_test_support.h"

#include <job_resolve/dialog_job.h>
#include <pane_harness/job_code.h>

#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

using pane_harness::PrintDialog;

struct CupsPPD {
    explicit CupsPPD(const std::string& path) : ppd(ppdOpenFile(path.c_str())) {}
    ~CupsPPD() {
        if (ppd != nullptr) ppdClose(ppd);
    }
    ppd_file_t* ppd;
};

// The conflicts the reference parser finds in the job a dialog holds.
int cupsConflicts(ppd_file_t* ppd, PrintDialog& dialog, const pane_harness::DialogSetup& setup) {
    dialog.storeSettings();
    pane_harness::PrintResult held;
    held.ppd = dialog.ppdDictionary();
    ppdMarkDefaults(ppd);
    for (const auto& [keyword, option] : pane_harness::jobChoices(dialog, setup, held))
        ppdMarkOption(ppd, keyword.c_str(), option.c_str());
    return ppdConflicts(ppd);
}

// (stated choices changed, all changes) from the job to what the dialog holds.
std::pair<int, int> costOf(const job_resolve::DialogResolution& r, PrintDialog& dialog,
                           const pane_harness::DialogSetup& setup) {
    dialog.storeSettings();
    pane_harness::PrintResult held;
    held.ppd = dialog.ppdDictionary();
    job_resolve::Job now = r.job;
    for (const auto& [keyword, option] : pane_harness::jobChoices(dialog, setup, held))
        now.set(r.problem, keyword, option, false);
    std::pair<int, int> cost{0, 0};
    for (size_t k = 0; k < now.option.size(); ++k)
        if (now.option[k] != r.job.option[k]) {
            ++cost.second;
            if (r.job.stated[k]) ++cost.first;
        }
    return cost;
}

TEST(RandomJobs, EveryAnswerHasNoConflictPassesThePanesAndCostsNoMoreThanTheirRepair) {
    const pane_harness::DialogSetup setup = host_test::sampleSetup();
    CupsPPD cups(setup.ppdPath);
    ASSERT_NE(cups.ppd, nullptr);
    const job_resolve::Problem problem = job_resolve::problemFromPPD(setup.ppdPath);
    std::vector<std::string> shown;
    {
        PrintDialog dialog(setup);
        std::set<std::string> seen;
        for (size_t i = 0; i < dialog.panes().size(); ++i)
            for (const auto& control : dialog.view(i, false).controls())
                if (seen.insert(control.keyword).second) shown.push_back(control.keyword);
    }
    ASSERT_GT(shown.size(), 20u);

    std::mt19937 random(4400);
    int conflicting = 0, statedKept = 0;
    for (int attempt = 0; attempt < 400 && conflicting < 40; ++attempt) {
        job_resolve::Choices stated;
        job_resolve::Job job = job_resolve::defaultJob(problem);
        for (int n = 0; n < 3; ++n) {
            const std::string& keyword = shown[random() % shown.size()];
            const int k = problem.find(keyword);
            const auto& options = problem.keywords[static_cast<size_t>(k)].options;
            const std::string& option = options[random() % options.size()];
            stated.emplace_back(keyword, option);
            job.set(problem, keyword, option, true);
        }
        if (job_resolve::consistent(problem, job.option)) continue;
        ++conflicting;
        // The reference parser sees the conflict too, so its verdict below can fail.
        ppdMarkDefaults(cups.ppd);
        for (const auto& [keyword, option] : stated)
            ppdMarkOption(cups.ppd, keyword.c_str(), option.c_str());
        EXPECT_GT(ppdConflicts(cups.ppd), 0);
        SCOPED_TRACE(stated[0].first + "=" + stated[0].second + " " + stated[1].first + "=" +
                     stated[1].second + " " + stated[2].first + "=" + stated[2].second);

        std::optional<job_resolve::DialogResolution> resolved;
        {
            PrintDialog probe(setup);
            resolved = job_resolve::resolveDialogJob(probe, setup, stated, false, std::nullopt);
        }
        ASSERT_TRUE(resolved->resolution.possible);
        std::pair<int, int> resolvedCost;
        {
            PrintDialog dialog(resolved->setup);
            ASSERT_NO_THROW(job_resolve::applyResolved(dialog, *resolved));
            EXPECT_TRUE(dialog.changes().empty());
            EXPECT_EQ(cupsConflicts(cups.ppd, dialog, resolved->setup), 0);
            resolvedCost = costOf(*resolved, dialog, resolved->setup);
        }
        // The panes' repair: each choice in turn, the refused ones lost.
        std::pair<int, int> repairCost;
        {
            PrintDialog dialog(setup);
            for (const auto& [keyword, option] : stated) {
                try {
                    dialog.chooseKeyword(keyword, option);
                } catch (const pane_harness::HarnessError&) {
                }
            }
            repairCost = costOf(*resolved, dialog, setup);
        }
        EXPECT_LE(resolvedCost, repairCost);
        statedKept += resolvedCost.first == 0 ? 1 : 0;
    }
    EXPECT_GE(conflicting, 40);
    // The jobs are a mix: some keep every stated choice, some cannot.
    EXPECT_GT(statedKept, 0);
    EXPECT_LT(statedKept, conflicting);
    EXPECT_TRUE(pane_harness::checkLeaks().clean()) << pane_harness::checkLeaks().describe();
}

} // namespace
