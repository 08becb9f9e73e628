// Why a control or item of a pane is disabled, as structured data: the rule
// of the PPD, the state behind it and where that state is set, and what
// would lift it. The dialog's views (text, JSON) are built from these; the
// describe functions give the words pdehost uses.
#ifndef PANE_HARNESS_REASONS_H
#define PANE_HARNESS_REASONS_H

#include <optional>
#include <string>
#include <vector>

namespace pane_harness {

// Where the state behind a reason is set.
enum class ReasonSource {
    Pane,      // a control of the same pane
    OtherPane, // a setting another pane stored in the ticket
    Assumed,   // the value assumed for a pane that has stored nothing yet
    Dialog,    // the dialog's paper, duplex, collation or paper feed
    Equipment, // the printer's installed equipment
    Choices    // fewer than two items were left
};

// What would lift a reason.
struct Fix {
    enum class Kind {
        None,        // nothing the dialog can change
        Choose,      // choose another item of a pane's control
        Install,     // other installed equipment
        DialogOption // another value of one of the dialog's options
    };
    Kind kind = Kind::None;
    std::string pane;  // Choose: the title of the pane that shows the control
    std::string label; // Choose: the control's label
    // Choose: the item to choose ("off" or "on" for a checkbox); empty when
    // any item but `avoid` does.
    std::string item;
    std::string avoid;
    // Install: each "KEYWORD=OPTION" that lifts it on its own.
    std::vector<std::string> equipment;
    // DialogOption: the option and its value, "--collate on"; or, with
    // `avoid`, the option alone ("--paper") and the value to leave.
    std::string option;
};

struct Reason {
    ReasonSource source = ReasonSource::Choices;
    std::optional<int> rule; // the rule's place (from 0) in the PPD's list
    std::string ruleText;    // "*UIConstraints: *Prepunched True *Punch"
    std::string file;        // the file that holds the rule
    int line = 0;            // its line, from 1
    // The rule's first keyword and the option it holds now; for Choices,
    // the disabled control's own keyword.
    std::string keyword;
    std::string option;
    // Where that state is set: a pane's title and its control's label; for
    // the dialog the option that sets it ("--collate"), for the equipment
    // "--installed"; empty when no pane shows the keyword.
    std::string pane;
    std::string label;
    std::string optionText;      // `option` as that control shows it; "" when none does
    bool assumedDefault = false; // Assumed: its default, else the last option available
    std::string ruledOut;        // the option it rules out; "" for every option
    Fix fix;
};

// "pane", "other-pane", "assumed", "dialog", "equipment", "choices".
std::string sourceName(ReasonSource source);
// The reason in a few words: "HolePunchUnit=2_4Hole rules it out
// (R4400.ppd:1799)", "fewer than two choices are left".
std::string describeReason(const Reason& reason);
// Where its state comes from: "Prepunched is On in the Setup pane", "the
// installed equipment has HolePunchUnit=2_4Hole".
std::string describeSource(const Reason& reason);
// What lifts it: "choose Prepunched off in Setup", "with
// HolePunchUnit=2_3Hole installed", "--collate on"; "" when nothing does.
std::string describeFix(const Fix& fix);

} // namespace pane_harness

#endif
