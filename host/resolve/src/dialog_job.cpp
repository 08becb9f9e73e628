// The dialog's job for the resolver, and the resolver's answer back into the
// dialog. The dialog's own settings stand for PPD keywords as the panes read
// them (PageSize, Duplex, Collate, InputSlot and ManualFeed); the Printer
// Features are chosen as the panes' keywords are; any other keyword (the
// page region that follows the paper) stays as it is, since nothing the
// dialog offers could change it.
#include <job_resolve/dialog_job.h>

#include <pane_harness/host_words.h>
#include <pane_harness/job_code.h>
#include <platform/ascii_text.h>
#include <platform/print_session.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace job_resolve {
namespace {

using pane_harness::HarnessError;
using pane_harness::Outcome;

// These keywords live in the dialog's own settings, so resolveDialogJob leaves them free to change
// even when no pane shows them. Each has its own branch in the loop that fills out.setup. A name
// added here without such a branch would have its change passed on only if a pane or a printer
// feature shows it.
bool isDialogKeyword(const std::string& k) {
    return k == "PageSize" || k == "Duplex" || k == "Collate" || k == "InputSlot" ||
           k == "ManualFeed";
}

// The indices are not checked, and the casts turn a -1 from find or findOption into a huge index,
// so callers test for it first. The reference points into p and lasts only as long as its keywords
// stay as they are.
const std::string& optionName(const Problem& p, int k, int o) {
    return p.keywords[static_cast<size_t>(k)].options[static_cast<size_t>(o)];
}

// A path without a slash comes back whole; "ppd/R4400.ppd" gives "R4400.ppd".
std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ruleWhere(const Rule& rule) {
    return rule.text + " (" + baseName(rule.file) + ":" + std::to_string(rule.line) + ")";
}

// A stated keyword and option as the PPD spells them, in any case where
// that names one.
std::pair<int, int> findChoice(const Problem& p, const std::string& keyword,
                               const std::string& option) {
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has, and would run past the end of a shorter b.
    auto same = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   // std::tolower is undefined for a negative value, which a plain char beyond
                   // ASCII can be; hence the cast on both sides.
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    // The exact spelling wins. The loop runs only when that fails and stops at the first name that
    // matches in any case, so two names that differ only in case can still be told apart by
    // spelling them exactly.
    int k = p.find(keyword);
    for (size_t i = 0; k < 0 && i < p.keywords.size(); ++i)
        if (same(p.keywords[i].name, keyword)) k = static_cast<int>(i);
    if (k < 0) throw HarnessError(Outcome::Refused, keyword + ": the PPD has no such keyword");
    // The option is looked up as the keyword was: exact first, then the first match in any case. k
    // is a valid index from here on.
    int o = p.findOption(k, option);
    const auto& options = p.keywords[static_cast<size_t>(k)].options;
    for (size_t i = 0; o < 0 && i < options.size(); ++i)
        if (same(options[i], option)) o = static_cast<int>(i);
    // The refusal lists every option of the keyword in the PPD's order, under the PPD's own
    // spelling of the keyword rather than the caller's.
    if (o < 0) {
        std::string list;
        for (const auto& name : options)
            list += (list.empty() ? "" : ", ") + name;
        throw HarnessError(Outcome::Refused, p.keywords[static_cast<size_t>(k)].name + "=" +
                                                 option + ": no such option (" + list + ")");
    }
    return {k, o};
}

} // namespace

// The tests run from the special to the general, with equipment first whatever its name.
// ManualFeed has a word of its own only for True; ManualFeed=False falls through to the last line
// and reads "-o ManualFeed=False".
std::string changeWords(const Problem& p, int k, int o) {
    const Keyword& keyword = p.keywords[static_cast<size_t>(k)];
    const std::string& option = optionName(p, k, o);
    if (keyword.equipment) return "--installed " + keyword.name + "=" + option;
    if (keyword.name == "PageSize") return "--paper " + option;
    if (keyword.name == "Collate") return option == "True" ? "--collate on" : "--collate off";
    // An option other than the two tumble names counts as one-sided. resolveDialogJob maps Duplex
    // to the dialog's setting in the same way, and the two must agree or the words would describe
    // another job.
    if (keyword.name == "Duplex")
        return std::string("--duplex ") + (option == "DuplexNoTumble" ? "long-edge"
                                           : option == "DuplexTumble" ? "short-edge"
                                                                      : "none");
    if (keyword.name == "ManualFeed" && option == "True") return "--feed manual";
    if (keyword.name == "InputSlot") return "--feed " + option;
    return "-o " + keyword.name + "=" + option;
}

DialogResolution
resolveDialogJob(pane_harness::PrintDialog& current, const pane_harness::DialogSetup& setup,
                 const Choices& stated, bool allowEquipment,
                 const std::optional<std::pair<std::string, std::string>>& require) {
    DialogResolution out;
    try {
        out.problem = problemFromPPD(setup.ppdPath);
    } catch (const std::exception& e) {
        // problemFromPPD reports an unreadable PPD as a std::runtime_error; it is turned into
        // BadInput here so that callers meet a single exception type.
        throw HarnessError(Outcome::BadInput, std::string("PPD ") + e.what());
    }
    Problem& p = out.problem;
    // What the panes show can change, and the Printer Features; what the
    // dialog sets can too.
    std::set<std::string> shown;
    // Panes that are not initialized add no keywords, so a keyword that only such a pane would
    // show ends up fixed below.
    for (size_t i = 0; i < current.panes().size(); ++i) {
        if (!current.panes()[i].initialized) continue;
        for (const auto& control : current.view(i, false).controls())
            shown.insert(control.keyword);
    }
    for (const pane_harness::PrinterFeature& feature : current.printerFeatures())
        shown.insert(feature.keyword);
    // The search locks a fixed keyword at its present option. Equipment is not marked here,
    // because Request::allowEquipment decides whether it may change.
    for (Keyword& k : p.keywords)
        k.fixed = !k.equipment && !shown.count(k.name) && !isDialogKeyword(k.name);

    // The job as the dialog holds it now.
    out.job = defaultJob(p);
    current.storeSettings();
    pane_harness::PrintResult held;
    held.ppd = current.ppdDictionary();
    // The job is built in layers, each over the last: PPD defaults, what the dialog holds, the
    // saved choices, then the stated words. Job::set leaves the job untouched for a keyword or
    // option the PPD lacks, and its result is ignored here, so such a choice keeps the default.
    for (const auto& [keyword, option] : pane_harness::jobChoices(current, setup, held))
        out.job.set(p, keyword, option, false);
    // The second pass marks the choices that were given as options. The mark decides the price of
    // a change: with 40 keywords a stated one costs 41 and any other 1, so the search would sooner
    // change all the others than one stated choice.
    for (const auto& [keyword, option] : pane_harness::jobChoices(current, setup, held)) {
        // InputSlot and ManualFeed both count as given when setup.feed is set, since that one
        // setting holds either a slot's name or "manual".
        const bool given = (keyword == "PageSize" && setup.paper) ||
                           (keyword == "Duplex" && setup.duplex) ||
                           (keyword == "Collate" && setup.collate) ||
                           ((keyword == "InputSlot" || keyword == "ManualFeed") && setup.feed) ||
                           setup.installed.count(keyword) != 0;
        if (given) out.job.set(p, keyword, option, true);
    }
    for (const auto& [keyword, option] : current.savedChoices())
        out.job.set(p, keyword, option, true);
    // The stated words come last and so win over a saved choice for the same keyword; of two words
    // for one keyword the later wins. findChoice has already thrown for an unknown name, so the
    // indices can be written directly.
    for (const auto& [keyword, option] : stated) {
        auto [k, o] = findChoice(p, keyword, option);
        out.job.option[static_cast<size_t>(k)] = o;
        out.job.stated[static_cast<size_t>(k)] = true;
    }
    Request request;
    request.allowEquipment = allowEquipment;
    // The required choice is not written into out.job. The resolver puts it in its own starting
    // job, which is why it is missing from the list of changes.
    if (require) request.require = findChoice(p, require->first, require->second);
    out.resolution = resolve(p, out.job, request);

    // The dialog's settings and the panes' choices for the job resolved.
    out.setup = setup;
    const Resolution& r = out.resolution;
    // Without an answer r.option is empty and the loop below would index past its end. The caller
    // gets the setup as given and no choices.
    if (!r.possible) return out;
    for (size_t k = 0; k < p.keywords.size(); ++k) {
        const Keyword& keyword = p.keywords[k];
        const std::string& option = keyword.options[static_cast<size_t>(r.option[k])];
        // A stated choice counts even when the resolver left it alone, because an -o word may not
        // be in the setup yet. The comparison is with out.job, not the resolver's start, so a
        // required choice that differs from the job counts too.
        const bool changed = r.option[k] != out.job.option[k] || out.job.stated[k];
        if (keyword.equipment) {
            if (r.option[k] != out.job.option[k]) out.setup.installed[keyword.name] = option;
        } else if (keyword.name == "PageSize") {
            if (changed) {
                out.setup.paper = option;
                out.setup.scaleToPaper.reset();
            }
        } else if (keyword.name == "Collate") {
            if (changed) out.setup.collate = option == "True";
        } else if (keyword.name == "Duplex") {
            if (changed)
                out.setup.duplex = option == "DuplexNoTumble" ? kPMDuplexNoTumble
                                   : option == "DuplexTumble" ? kPMDuplexTumble
                                                              : kPMDuplexNone;
        } else if (keyword.name == "ManualFeed") {
            if (changed && option == "True") out.setup.feed = "manual";
        } else if (keyword.name == "InputSlot") {
            // Both feed keywords write the one setting setup.feed. When the job is fed by hand the
            // slot is not written, so "manual" survives whichever of the two keywords the PPD
            // lists first.
            const int manual = p.find("ManualFeed");
            const bool byHand =
                manual >= 0 &&
                optionName(p, manual, r.option[static_cast<size_t>(manual)]) == "True";
            if (changed && !byHand) out.setup.feed = option;
        } else if (shown.count(keyword.name) && changed) {
            // The loop follows the problem's keywords, which gives the choices the PPD's order
            // that DialogResolution promises.
            out.choices.emplace_back(keyword.name, option);
        }
    }
    return out;
}

namespace {

// keyword -> the option a pane shows for it now.
std::map<std::string, std::string> shownOptions(const pane_harness::PrintDialog& dialog) {
    // When two panes show the same keyword, the later pane's option is kept.
    std::map<std::string, std::string> shown;
    for (size_t i = 0; i < dialog.panes().size(); ++i) {
        if (!dialog.panes()[i].initialized) continue;
        for (const auto& control : dialog.view(i, false).controls())
            shown[control.keyword] = control.chosenOption();
    }
    return shown;
}

} // namespace

// Needs a resolution that is possible, since the check after the choices reads an option for each
// keyword the panes show.
void applyResolved(pane_harness::PrintDialog& dialog, const DialogResolution& resolved) {
    // A choice may wait for another that lifts what disables it now: each
    // round chooses what it can, until a round takes nothing more. A choice
    // the pane shows already is not made again (its control may be disabled
    // with a single item left).
    std::vector<std::pair<std::string, std::string>> left = resolved.choices;
    std::string refusal;
    while (!left.empty()) {
        std::vector<std::pair<std::string, std::string>> still;
        for (const auto& choice : left) {
            // The panes are read afresh for every choice, because the one just made may have moved
            // other controls. A keyword no pane shows gives an empty string here, so its choice is
            // still attempted.
            if (shownOptions(dialog)[choice.first] == choice.second) continue;
            try {
                dialog.chooseKeyword(choice.first, choice.second);
            } catch (const HarnessError& e) {
                // Only a refusal may be cured by a later choice; any other failure ends the work
                // at once.
                if (e.outcome() != Outcome::Refused) throw;
                refusal = e.what();
                still.push_back(choice);
            }
        }
        // Every round must shrink the list, or the loop would not end. Say Fold waits for
        // PageSize: round one refuses Fold and takes PageSize, leaving 1 of 2; round two takes
        // Fold. Had both been refused, 2 of 2 would remain and the refusal is thrown.
        if (!still.empty() && still.size() == left.size())
            throw HarnessError(Outcome::Refused, refusal);
        left = std::move(still);
    }
    const Problem& p = resolved.problem;
    // All the controls are checked, not just those chosen above, since a choice can move another
    // control. Keywords the PPD lacks and controls with no chosen option are passed over.
    for (size_t i = 0; i < dialog.panes().size(); ++i) {
        if (!dialog.panes()[i].initialized) continue;
        for (const auto& control : dialog.view(i, false).controls()) {
            const int k = p.find(control.keyword);
            if (k < 0) continue;
            const std::string want =
                optionName(p, k, resolved.resolution.option[static_cast<size_t>(k)]);
            const std::string now = control.chosenOption();
            if (!now.empty() && now != want)
                throw HarnessError(Outcome::Refused,
                                   "the panes do not keep the job resolved: " + control.keyword +
                                       " is " + now + ", not " + want);
        }
    }
}

std::string resolutionText(const DialogResolution& d) {
    const Problem& p = d.problem;
    const Resolution& r = d.resolution;
    std::string out;
    if (!r.possible) return "No job the rules allow keeps the installed equipment\n";
    if (r.changes.empty()) return "The job breaks no rule: nothing to change\n";
    out += "The nearest job the rules allow: " + std::to_string(r.changes.size()) +
           (r.changes.size() == 1 ? " change\n" : " changes\n");
    for (const Change& c : r.changes) {
        out += "  " + changeWords(p, c.keyword, c.to) + " instead of " +
               changeWords(p, c.keyword, c.from) + (c.stated ? " (stated)" : "") + "\n";
        for (int rule : c.rules)
            out += "    " + ruleWhere(p.rules[static_cast<size_t>(rule)]) + "\n";
        // Such a change touches no rule the job broke at first. For example, moving Fold to lift
        // one rule may break a second rule with Staple, so Staple must move as well although it
        // was no part of the first.
        if (c.rules.empty()) out += "    another change rules the old option out\n";
    }
    if (!r.conflict.empty()) {
        out += "These stated choices cannot all hold:";
        // The options come from the job as stated, not from the answer, where at least one of them
        // has changed.
        for (int k : r.conflict)
            out += " " + p.keywords[static_cast<size_t>(k)].name + "=" +
                   optionName(p, k, d.job.option[static_cast<size_t>(k)]);
        out += "\n";
        for (int rule : r.conflictRules)
            out += "  " + ruleWhere(p.rules[static_cast<size_t>(rule)]) + "\n";
    }
    return out;
}

// When no job is possible the resolver returned before filling its lists, so the arrays are empty
// and "possible" is false. The keys keep the order written here, and dump() without an indent puts
// everything on one line.
std::string resolutionJson(const DialogResolution& d) {
    using json = nlohmann::ordered_json;
    const Problem& p = d.problem;
    const Resolution& r = d.resolution;
    // The file is given with its full path here, whereas resolutionText shortens it to the base
    // name.
    auto rule = [&](int index) {
        const Rule& x = p.rules[static_cast<size_t>(index)];
        return json{{"rule", x.text}, {"file", x.file}, {"line", x.line}};
    };
    json changes = json::array();
    for (const Change& c : r.changes) {
        json rules = json::array(), rulesOut = json::array();
        for (int i : c.rules)
            rules.push_back(rule(i));
        for (const auto& [k, o] : c.rulesOut)
            rulesOut.push_back({{"keyword", p.keywords[static_cast<size_t>(k)].name},
                                {"option", optionName(p, k, o)}});
        changes.push_back({{"keyword", p.keywords[static_cast<size_t>(c.keyword)].name},
                           {"from", optionName(p, c.keyword, c.from)},
                           {"to", optionName(p, c.keyword, c.to)},
                           {"stated", c.stated},
                           {"words", changeWords(p, c.keyword, c.to)},
                           {"rules", std::move(rules)},
                           {"rulesOut", std::move(rulesOut)}});
    }
    json conflict = json::array(), conflictRules = json::array();
    for (int k : r.conflict)
        conflict.push_back({{"keyword", p.keywords[static_cast<size_t>(k)].name},
                            {"option", optionName(p, k, d.job.option[static_cast<size_t>(k)])}});
    for (int i : r.conflictRules)
        conflictRules.push_back(rule(i));
    return json{{"possible", r.possible},
                {"changes", std::move(changes)},
                {"conflict", std::move(conflict)},
                {"conflictRules", std::move(conflictRules)}}
        .dump();
}

// Expects a resolution made with the item as the required choice: its changes are then what must
// move besides the item itself.
std::string whyChangesText(const DialogResolution& d, const std::string& item) {
    const Problem& p = d.problem;
    const Resolution& r = d.resolution;
    if (!r.possible)
        return "  " + pane_harness::hostWords("why.no-change", {{"item", item}}) + "\n";
    std::string changes;
    for (const Change& c : r.changes)
        changes += (changes.empty() ? "" : ", ") + changeWords(p, c.keyword, c.to);
    std::string out =
        "  " + pane_harness::hostWords("why.to-choose", {{"item", item}, {"changes", changes}}) +
        "\n";
    // An option can appear under several changes, because the resolver lists it with each change
    // whose keyword shares a rule with it.
    for (const Change& c : r.changes)
        for (const auto& [k, o] : c.rulesOut)
            out += "    " +
                   pane_harness::hostWords("why.ruled-out-too",
                                           {{"keyword", p.keywords[static_cast<size_t>(k)].name},
                                            {"option", optionName(p, k, o)},
                                            {"change", changeWords(p, c.keyword, c.to)}}) +
                   "\n";
    return out;
}

} // namespace job_resolve
