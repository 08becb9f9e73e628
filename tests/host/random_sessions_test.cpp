// Random sessions through the dialog on the press's PPD: whatever the panes
// let a user print, a print server that marks the same job (libcups, which
// the other print dialogs and the server's web pages use) finds no conflict
// in it, whether it is handed the printed PPD choices or the lp words. The
// dialog's own options are given in some sessions and left out in others,
// where the server assumes the PPD's defaults. Deterministic: the same
// sessions on every run.
#include "leak_check.h"
#include "support/host_test_support.h"

#include <pane_harness/job_code.h>
#include <pane_harness/lp_words.h>

#include <cups/cups.h>
#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>

using namespace pane_harness;

// libcups keeps the names of the two-sided choices in the cache it builds
// for cupsMarkOptions and does not free them when the PPD is closed: its
// leak, not the dialog's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:_ppdCacheCreateWithPPD\n";
}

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

// What the server says of the job: the options it finds in conflict. The
// equipment is marked as the queue's PPD has it, then the job's choices,
// then the lp words as lp hands them on.
std::string serverConflicts(const JobChoices& job, const std::vector<std::string>& lp = {}) {
    ppd_file_t* ppd = ppdOpenFile(R4400_SAMPLE_PPD);
    if (!ppd) return "the reference parser cannot open the PPD";
    ppdMarkDefaults(ppd);
    for (const auto& [keyword, option] : job)
        ppdMarkOption(ppd, keyword.c_str(), option.c_str());
    int count = 0;
    cups_option_t* options = nullptr;
    for (size_t i = 1; i < lp.size(); i += 2)
        count = cupsParseOptions(lp[i].c_str(), count, &options);
    cupsMarkOptions(ppd, count, options);
    cupsFreeOptions(count, options);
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

// One random session, printed: what it was given, what it did, the job.
struct Session {
    DialogSetup setup;
    std::string story;
    JobChoices job;
    std::vector<std::string> lp;
    std::string code;
    int choices = 0, refused = 0;
    bool dialogRefused = false; // the dialog options were refused together
};

const char* const kPanes[] = {"finishing", "setup", "image-layout"};

// The session numbered `index`, drawn from lcg: the equipment, each of the
// dialog's options given or left out, then a dozen clicks at most on
// whatever is enabled, and Print.
Session randomSession(Lcg& lcg, int index) {
    const SInt32 duplexModes[] = {kPMDuplexNone, kPMDuplexNoTumble, kPMDuplexTumble};
    const char* papers[] = {"A3", "A4", "A5", "Letter"};
    const char* feeds[] = {"manual", "Tray1", "Tray2", "Auto"};
    Session session;
    DialogSetup& setup = session.setup;
    setup = host_test::sampleSetup();
    setup.installed = kEquipment[lcg.below(kEquipment.size())];
    // Each of the dialog's options given in half the sessions.
    setup.collate.reset();
    if (lcg.below(2) == 0) setup.duplex = duplexModes[lcg.below(3)];
    if (lcg.below(2) == 0) setup.collate = lcg.below(2) == 0;
    if (lcg.below(2) == 0) setup.paper = papers[lcg.below(4)];
    if (lcg.below(2) == 0) setup.feed = feeds[lcg.below(4)];
    std::ostringstream story;
    story << "session " << index << ":";
    std::optional<PrintDialog> opened;
    try {
        opened.emplace(setup);
    } catch (const HarnessError& e) {
        // Dialog options the rules forbid together are refused up front.
        EXPECT_EQ(e.outcome(), Outcome::Refused) << story.str() << " " << e.what();
        session.dialogRefused = true;
        return session;
    }
    PrintDialog& dialog = *opened;
    for (size_t step = lcg.below(12) + 1; step > 0; --step) {
        const char* pane = kPanes[lcg.below(3)];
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
            ++session.choices;
        } catch (const HarnessError& e) {
            // Only a control the pass disabled after it was shown may refuse.
            ++session.refused;
            EXPECT_EQ(e.outcome(), Outcome::Refused) << story.str() << " " << e.what();
        }
    }
    const PrintResult printed = dialog.print();
    session.job = jobChoices(dialog, setup, printed);
    session.lp = printed.lp;
    session.code = jobCode(dialog, setup, printed);
    session.story = story.str();
    return session;
}

std::string spaced(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += " " + word;
    return text;
}

// The job that lp's words print: the dialog started from them, as pdehost
// takes them (its own words into its setup, the rest as one request), then
// Print; its lp words and printer code.
std::pair<std::vector<std::string>, std::string> reprinted(const DialogSetup& original,
                                                           const std::vector<std::string>& lp) {
    DialogSetup setup = host_test::sampleSetup();
    setup.collate.reset();
    setup.installed = original.installed;
    std::vector<std::pair<std::string, std::string>> choices;
    for (size_t i = 1; i < lp.size(); i += 2) {
        const size_t equals = lp[i].find('=');
        const std::string name = lp[i].substr(0, equals), value = lp[i].substr(equals + 1);
        if (!takeLpWord(setup, name, value)) choices.emplace_back(name, value);
    }
    PrintDialog dialog(setup);
    dialog.chooseKeywords(choices);
    const PrintResult printed = dialog.print();
    return {printed.lp, jobCode(dialog, setup, printed)};
}

TEST_F(RandomSessions, NoJobThePanesAllowIsAConflictOnTheServer) {
    for (const auto& installed : kEquipment) {
        JobChoices equipment(installed.begin(), installed.end());
        ASSERT_EQ(serverConflicts(equipment), "") << "a press cannot be built so";
    }
    Lcg lcg{20261218};
    int sessions = 0, choices = 0, refused = 0, refusedSetups = 0;
    for (int index = 0; index < kSessions; ++index) {
        const Session session = randomSession(lcg, index);
        if (HasFailure()) break;
        if (session.dialogRefused) {
            ++refusedSetups;
            continue;
        }
        ++sessions;
        choices += session.choices;
        refused += session.refused;
        std::string printed;
        for (const auto& [keyword, option] : session.job)
            printed += " " + keyword + "=" + option;
        EXPECT_EQ(serverConflicts(session.job), "") << session.story << "\njob:" << printed;
        const JobChoices equipment(session.setup.installed.begin(), session.setup.installed.end());
        EXPECT_EQ(serverConflicts(equipment, session.lp), "")
            << session.story << "\nlp:" << spaced(session.lp);
        if (HasFailure()) break;
    }
    std::cout << sessions << " sessions, " << choices << " choices, " << refused << " refused, "
              << refusedSetups << " dialogs refused\n";
    EXPECT_LT(refusedSetups, kSessions / 4) << "most sessions reach the panes";
}

// What print --lp writes, fed back as it stands, reversed and shuffled,
// prints the same words and the same printer code.
TEST_F(RandomSessions, TheLpWordsPrintTheSameJobInAnyOrder) {
    Lcg lcg{20261218};
    int checked = 0;
    for (int index = 0; index < kSessions / 3; ++index) {
        const Session session = randomSession(lcg, index);
        if (HasFailure()) break;
        if (session.dialogRefused) continue;
        // The words in pairs: "-o", "NAME=VALUE".
        std::vector<std::pair<std::string, std::string>> pairs;
        for (size_t i = 0; i + 1 < session.lp.size(); i += 2)
            pairs.emplace_back(session.lp[i], session.lp[i + 1]);
        auto flat = [](const std::vector<std::pair<std::string, std::string>>& in) {
            std::vector<std::string> out;
            for (const auto& [o, word] : in)
                out.insert(out.end(), {o, word});
            return out;
        };
        auto reversed = pairs;
        std::reverse(reversed.begin(), reversed.end());
        auto shuffled = pairs;
        for (size_t i = shuffled.size(); i > 1; --i)
            std::swap(shuffled[i - 1], shuffled[lcg.below(i)]);
        for (const auto& [order, words] : {std::pair{"as printed", flat(pairs)},
                                           {"reversed", flat(reversed)},
                                           {"shuffled", flat(shuffled)}}) {
            try {
                const auto [lp, code] = reprinted(session.setup, words);
                EXPECT_EQ(spaced(lp), spaced(session.lp)) << session.story << " " << order;
                EXPECT_TRUE(code == session.code)
                    << session.story << " " << order << ": the printer code differs";
            } catch (const HarnessError& e) {
                ADD_FAILURE() << session.story << " " << order << ": " << e.what();
            }
        }
        ++checked;
        if (HasFailure()) break;
    }
    EXPECT_GT(checked, kSessions / 4);
}

} // namespace
