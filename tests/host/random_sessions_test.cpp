// Random sessions through the dialog on the press's PPD: whatever the panes
// let a user print, a print server that marks the same job (libcups, which
// the other print dialogs and the server's web pages use) finds no conflict
// in it. Deterministic: the same sessions on every run.
#include "leak_check.h"
#include "support/host_test_support.h"

#include <pane_harness/job_code.h>

#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <sstream>

using namespace pane_harness;

namespace {

class RandomSessions : public test_support::LeakCheckedTest {};

// Under the sanitizers a session runs some ten times slower: there the
// first third of the same sessions.
#ifdef R4400_SANITIZED
constexpr int kSessions = 100;
#else
constexpr int kSessions = 300;
#endif

// A small generator of our own: the same sessions with every library.
struct Lcg {
    uint64_t state;
    size_t below(size_t n) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<size_t>((state >> 33) % n);
    }
};

// The equipment sets a press may have: the PPD's defaults, nothing, all of
// it (one binder: the perfect binder and the ring binder exclude each
// other), and two in between.
const std::vector<std::map<std::string, std::string>> kEquipment = {
    {},
    {{"BookletTrimmer", "None"},
     {"CreasingUnit", "False"},
     {"Finisher", "None"},
     {"HCStacker", "None"},
     {"HolePunchUnit", "None"},
     {"Inserter", "None"},
     {"LargeCapacityTray", "False"},
     {"PaperDeck", "None"},
     {"PaperFolder", "False"},
     {"PerfectBinder", "False"},
     {"RingBinder", "None"}},
    {{"BookletTrimmer", "Installed"},
     {"CreasingUnit", "True"},
     {"Finisher", "BookletFinisher"},
     {"HCStacker", "Installed"},
     {"HolePunchUnit", "Swedish4Hole"},
     {"Inserter", "TwoTrays"},
     {"LargeCapacityTray", "True"},
     {"PaperDeck", "Tray3Tray4"},
     {"PaperFolder", "True"},
     {"PerfectBinder", "True"},
     {"RingBinder", "None"}},
    {{"Finisher", "StapleFinisher"}, {"HolePunchUnit", "2_3Hole"}, {"PaperDeck", "Tray3"}},
    {{"Finisher", "None"},
     {"HolePunchUnit", "None"},
     {"PerfectBinder", "True"},
     {"PaperFolder", "True"}},
};

// What the server says of the job: the options it finds in conflict.
std::string serverConflicts(const JobChoices& job) {
    ppd_file_t* ppd = ppdOpenFile(R4400_SAMPLE_PPD);
    if (!ppd) return "the reference parser cannot open the PPD";
    ppdMarkDefaults(ppd);
    for (const auto& [keyword, option] : job)
        ppdMarkOption(ppd, keyword.c_str(), option.c_str());
    std::string conflicts;
    if (ppdConflicts(ppd) > 0)
        for (int g = 0; g < ppd->num_groups; ++g)
            for (int o = 0; o < ppd->groups[g].num_options; ++o) {
                const ppd_option_t& option = ppd->groups[g].options[o];
                ppd_choice_t* marked = ppdFindMarkedChoice(ppd, option.keyword);
                if (option.conflicted)
                    conflicts += std::string(" ") + option.keyword + "=" +
                                 (marked ? marked->choice : "(none)");
            }
    ppdClose(ppd);
    return conflicts;
}

TEST_F(RandomSessions, NoJobThePanesAllowIsAConflictOnTheServer) {
    const char* panes[] = {"finishing", "setup", "image-layout"};
    // The dialog always has a duplex mode and a collation: on or off.
    const SInt32 duplexModes[] = {kPMDuplexNone, kPMDuplexNoTumble, kPMDuplexTumble};
    for (const auto& installed : kEquipment) {
        JobChoices equipment(installed.begin(), installed.end());
        ASSERT_EQ(serverConflicts(equipment), "") << "a press cannot be built so";
    }
    Lcg lcg{20261218};
    int sessions = 0, choices = 0, refused = 0;
    for (int session = 0; session < kSessions; ++session) {
        DialogSetup setup = host_test::sampleSetup();
        setup.installed = kEquipment[lcg.below(kEquipment.size())];
        setup.duplex = duplexModes[lcg.below(3)];
        setup.collate = lcg.below(2) == 0;
        std::ostringstream story;
        story << "session " << session << ":";
        JobChoices job;
        {
            PrintDialog dialog(setup);
            for (size_t step = lcg.below(12) + 1; step > 0; --step) {
                const char* pane = panes[lcg.below(3)];
                dialog.switchTo(pane);
                std::vector<ControlView> usable;
                for (const ControlView& c : dialog.show().controls())
                    if (c.enabled) usable.push_back(c);
                if (usable.empty()) continue;
                const ControlView& c = usable[lcg.below(usable.size())];
                std::string item;
                if (c.kind == ControlKind::Checkbox) {
                    item = c.value ? "off" : "on";
                } else {
                    std::vector<std::string> items;
                    for (const MenuItemView& i : c.items)
                        if (i.enabled) items.push_back(i.text);
                    if (items.empty()) continue;
                    item = items[lcg.below(items.size())];
                }
                story << " " << pane << " " << c.id << "=" << item << ";";
                try {
                    dialog.choose(c.id, item);
                    ++choices;
                } catch (const HarnessError& e) {
                    // Only a control the pass disabled after it was shown may refuse.
                    ++refused;
                    ASSERT_EQ(e.outcome(), Outcome::Refused) << story.str() << " " << e.what();
                }
            }
            const PrintResult printed = dialog.print();
            job = jobChoices(dialog, setup, printed);
        }
        ++sessions;
        std::string printed;
        for (const auto& [keyword, option] : job)
            printed += " " + keyword + "=" + option;
        EXPECT_EQ(serverConflicts(job), "") << story.str() << "\njob:" << printed;
        if (HasFailure()) break;
    }
    std::cout << sessions << " sessions, " << choices << " choices, " << refused << " refused\n";
}

} // namespace
