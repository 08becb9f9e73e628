// pdehost's command line: the dialog's settings, the printer, and the
// actions to run in order.
#ifndef PDEHOST_COMMAND_LINE_H
#define PDEHOST_COMMAND_LINE_H

#include <pane_harness/ppd_words.h>
#include <pane_harness/print_dialog.h>

#include <optional>
#include <string>
#include <vector>

namespace pane_harness {
class PrintQueue;
}

namespace pane_harness::pdehost {

enum class ActionKind {
    Pane,
    Set,
    Choose,
    Why,
    Resolve,
    Show,
    Summary,
    Coverage,
    Print,
    Serve,
    Presets
};

struct Action {
    ActionKind kind;
    std::string name;      // pane: its name; set, why: the label; choose (-o): the keyword
    std::string value;     // set, why: the item; choose: the option
    bool hasValue = false; // why: an item was named
};

struct Invocation {
    DialogSetup setup;
    bool save = false;
    bool json = false;
    bool checkLeaks = false;
    bool listItems = false;
    bool why = false;       // show gives the first reason under each disabled thing
    bool strict = false;    // a saved choice that the dialog changed fails the run
    bool lp = false;        // print writes the job as lp options
    bool lpChanged = false; // ... only the choices that differ from the PPD's defaults
    // resolve and why may change the installed equipment too.
    bool allowEquipment = false;
    std::string emitFile; // with print: where the job's printer code goes ("" = nowhere)
    // print also saves the settings as this preset.
    std::optional<std::string> savePreset;
    // serve: where to listen, how many dialogs at most, and how long one
    // may stay unused before it is closed.
    std::string listen = "127.0.0.1:0";
    size_t maxDialogs = 32;
    int idleTimeout = 900;
    // --complete (for the shell's completion): which words of the PPD to
    // list, one a line, instead of running the dialog.
    std::optional<PPDWords> complete;
    // The queue of the print server the dialog starts from (QUEUE or
    // QUEUE/INSTANCE): --printer, else $PRINTER or $LPDEST when no --ppd
    // is given.
    std::optional<std::string> printer;
    // --preset naming no preset file: the queue's instance of that name.
    std::optional<std::string> queuePreset;
    // print --submit: the documents sent to the queue ("-" for standard
    // input), with -n copies and -t title.
    std::vector<std::string> submit;
    int copies = 1;
    std::string title;
    // The queue once opened (main), for serve.
    const PrintQueue* queue = nullptr;
    // In the order given; none but -o choices: every pane, then the
    // summary, after them. serve and presets stand alone.
    std::vector<Action> actions;
};

// What parsing ended with: either an invocation to run, or an exit status
// (0 after --help, 2 for bad arguments) with its message already written.
struct Parsed {
    std::optional<Invocation> invocation;
    int exitStatus = 0;
};

Parsed parseCommandLine(int argc, char** argv);

} // namespace pane_harness::pdehost

#endif
