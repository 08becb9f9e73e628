// pdehost's command line read into an invocation: the dialog's settings,
// the printer, and the actions in order.
#include "command_line.h"

#include "install_layout.h"

#include <pane_harness/ascii_words.h>
#include <pane_harness/lp_words.h>
#include <pane_harness/presets.h>
#include <pane_harness/print_server.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <stdexcept>

namespace pane_harness::pdehost {
namespace {

// Carries a message about the command line itself. The helpers below throw it and parseCommandLine
// catches it, writes it to stderr after "pdehost: " and returns status 2 with no invocation, so a
// helper that may throw it has to be called inside that function's try block.
class BadArguments : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A default that the program could not find says what to give instead.
std::string orDefault(const std::string& given, const std::string& found, const char* option) {
    // A value from the command line wins before the found one is looked at, so a failed search for
    // the installation matters only to a run that relies on it.
    if (!given.empty()) return given;
    if (found.empty())
        throw BadArguments(std::string("cannot tell where pdehost is installed: give ") + option);
    return found;
}

// The usage text after the options: the actions and how a run ends.
constexpr const char* kFooter =
    "ACTION:  pane NAME        switch to a pane (finishing, setup, image-layout, or its title;\n"
    "                          \"Printer Features\": the keywords no pane shows)\n"
    "         set LABEL=ITEM   choose ITEM (item text, option keyword or 1-based number;\n"
    "                          on/off for a checkbox) in the control labelled LABEL\n"
    "                          (without its \":\"), sig:id, or KEYWORD=OPTION\n"
    "         why LABEL[=ITEM] every reason that control or item is disabled, the fix for\n"
    "                          each, and the smallest set of changes that allows the item\n"
    "         resolve          the nearest job the rules allow to the -o choices, the\n"
    "                          settings and the dialog options, each change with its rule\n"
    "         show             the current pane     summary   every pane's summary\n"
    "         coverage         which PPD keywords each pane shows, and which none does\n"
    "         print [--lp] [--emit FILE]  press Print (the last action; --lp: the job as lp\n"
    "                          options; --emit: the job's printer code into FILE;\n"
    "                          --submit FILE...: the job sent to the --printer queue;\n"
    "                          --save-preset NAME: the settings saved as a preset too)\n"
    "         presets          list the saved presets (alone)\n"
    "         serve            the dialog as a page for a web browser on this machine,\n"
    "                          at the address it prints, until interrupted (alone)\n"
    "-o KEYWORD=OPTION, anywhere among the actions, chooses in the pane that shows KEYWORD;\n"
    "all -o of a command are one request, in any order; lp's words for the paper,\n"
    "sides, collation and feed (media=, sides=, collate=, InputSlot=, ManualFeed=) too\n"
    "with no ACTION: show every pane, then the summary\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  no pane could be initialised, or a pane failed or has a damaged file (with\n"
    "     --strict, a pane of the press is missing; with --check-leaks, something was\n"
    "     left alive)\n"
    "  2  bad arguments or files: an unknown option or an empty or wrong value, a\n"
    "     missing or damaged PPD, plug-in folder or settings file, an output that is\n"
    "     one of the run's inputs, or a standard output that cannot be written\n"
    "  3  a choice the dialog refuses: a disabled control or item, an unknown pane,\n"
    "     label or item\n"
    "  4  with --strict, a saved choice that loading, the equipment or the rules\n"
    "     changed (each change is a warning on stderr in any case)\n"
    "  5  the print server could not be reached, or refused the queue or the job\n"
    "Nothing is saved unless the status is 0.\n";

// What -o becomes before the rest of the command line is read: a word of
// its own among the actions, so that its place among them is kept.
constexpr const char* kChooseWord = "\x1f-o";

// Cuts at the first "=", so an item may itself contain one: "Label=a=b" gives "Label" and "a=b".
// An empty name is refused, but an empty value is let through ("Label=" gives "Label" and ""), and
// a caller that needs a value must check for it. The word serves only the error message.
std::pair<std::string, std::string> splitChoice(const std::string& word, const std::string& choice,
                                                const char* expected) {
    size_t equals = choice.find('=');
    if (equals == std::string::npos || equals == 0)
        throw BadArguments(word + " " + choice + ": expected " + expected);
    return {choice.substr(0, equals), choice.substr(equals + 1)};
}

// lp's words for the dialog's own settings set them up before the dialog
// starts, as a print server reads them before anything else of the job.
void takeDialogWords(std::vector<Action>& actions, DialogSetup& setup) {
    // The predicate does the work as well as the test: takeLpWord is given the setup to fill in,
    // and each choice it accepts leaves the list, the other actions keeping their order. Its
    // errors are turned into BadArguments, so that a bad word here is reported like any other bad
    // argument.
    try {
        std::erase_if(actions, [&](const Action& action) {
            return action.kind == ActionKind::Choose &&
                   takeLpWord(setup, action.name, action.value);
        });
    } catch (const HarnessError& e) {
        throw BadArguments(e.what());
    }
}

// Reads the words in one pass, each action taking its own argument, then checks the finished list
// for rules that concern several actions or an option: what stands alone, what comes last, what
// needs print. The words are the parser's positional ones, with every -o already replaced by
// kChooseWord.
std::vector<Action> parseActions(const std::vector<std::string>& words, bool lp,
                                 const std::string& emitFile) {
    std::vector<Action> actions;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Moves the loop's own index, so the argument is not read again as an action: for "set A=B
        // show" the index goes from 0 to 1 here, and the loop then goes on at 2 with "show". The
        // argument is taken whatever it says, so "pane show" asks for a pane called "show". The
        // reference returned stays valid because the list of words is never changed.
        auto argument = [&](const char* what) -> const std::string& {
            if (i + 1 >= words.size()) throw BadArguments(word + " needs " + what);
            return words[++i];
        };
        if (word == "pane") {
            actions.push_back({ActionKind::Pane, argument("a pane name"), "", false});
        } else if (word == "set") {
            auto [label, item] = splitChoice(word, argument("LABEL=ITEM"), "LABEL=ITEM");
            actions.push_back({ActionKind::Set, label, item, true});
        } else if (word == kChooseWord) {
            const std::string& choice = argument("KEYWORD=OPTION");
            auto [keyword, option] = splitChoice("-o", choice, "KEYWORD=OPTION");
            // splitChoice lets an empty value pass, which "set" accepts; for -o it is refused
            // here.
            if (option.empty()) throw BadArguments("-o " + choice + ": expected KEYWORD=OPTION");
            actions.push_back({ActionKind::Choose, keyword, option, true});
        } else if (word == "why") {
            // The "=ITEM" part is optional here, so splitChoice, which insists on an "=", cannot
            // be used. The last field of the action keeps apart "why Tray" (false, no item
            // written) and "why Tray=" (true, with an empty item).
            const std::string& asked = argument("LABEL[=ITEM]");
            size_t equals = asked.find('=');
            if (equals == 0) throw BadArguments("why " + asked + ": expected LABEL[=ITEM]");
            if (equals == std::string::npos)
                actions.push_back({ActionKind::Why, asked, "", false});
            else
                actions.push_back(
                    {ActionKind::Why, asked.substr(0, equals), asked.substr(equals + 1), true});
        } else if (word == "resolve") {
            actions.push_back({ActionKind::Resolve, "", "", false});
        } else if (word == "show") {
            actions.push_back({ActionKind::Show, "", "", false});
        } else if (word == "summary") {
            actions.push_back({ActionKind::Summary, "", "", false});
        } else if (word == "coverage") {
            actions.push_back({ActionKind::Coverage, "", "", false});
        } else if (word == "print") {
            actions.push_back({ActionKind::Print, "", "", false});
        } else if (word == "serve") {
            actions.push_back({ActionKind::Serve, "", "", false});
        } else if (word == "presets") {
            actions.push_back({ActionKind::Presets, "", "", false});
        } else {
            throw BadArguments(
                "unknown action \"" + word +
                "\" (pane, set, why, resolve, show, summary, coverage, print, presets, serve)");
        }
    }
    // Looks at every action, not just the first or last, so "show serve" and "serve show" are both
    // refused. The -o choices count as actions too, since takeDialogWords removes lp's words only
    // after this function has returned.
    for (const Action& action : actions)
        if ((action.kind == ActionKind::Serve || action.kind == ActionKind::Presets) &&
            actions.size() > 1)
            throw BadArguments(std::string(action.kind == ActionKind::Serve ? "serve" : "presets") +
                               " stands alone: no other action goes with it");
    // Written as i + 1 < size because size() - 1 would wrap round to a huge number on an empty
    // list. The last action is left out of the loop, so one print at the end passes, while a
    // second print makes the first one an error.
    for (size_t i = 0; i + 1 < actions.size(); ++i)
        if (actions[i].kind == ActionKind::Print)
            throw BadArguments("print closes the dialog: it must be the last action");
    // The caller sets lp for --lp and for --lp-changed alike. The test for an empty list comes
    // first because back() on an empty vector is undefined.
    if (lp && (actions.empty() || actions.back().kind != ActionKind::Print))
        throw BadArguments("--lp goes with print");
    if (!emitFile.empty() && (actions.empty() || actions.back().kind != ActionKind::Print))
        throw BadArguments("--emit " + emitFile + " goes with print");
    return actions;
}

// The command line with each -o KEYWORD=OPTION (also written -oKEYWORD=OPTION)
// turned into an action word; the values of the options that take one are
// passed over, so that a value is never read as -o.
std::vector<std::string> markChoices(int argc, char** argv,
                                     const std::vector<std::string>& takesValue) {
    // Works on the raw arguments before the parser sees them, since the parser would gather all -o
    // values apart from the actions and lose their place among them. The program's name at index 0
    // is copied and never taken for an option.
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i > 0 && arg == "-o") {
            // The mark does not begin with a dash, so the parser takes it for a plain positional
            // word and keeps it in order with the actions. A -o at the very end leaves the mark
            // without a choice, which parseActions then refuses for want of an argument.
            args.push_back(kChooseWord);
            if (i + 1 < argc) args.push_back(argv[++i]);
            continue;
        }
        // The joined form: "-oDuplex=None" becomes the mark and "Duplex=None". Long options such
        // as --os-version do not match, as their second character is a dash.
        if (i > 0 && arg.size() > 2 && arg.compare(0, 2, "-o") == 0) {
            args.push_back(kChooseWord);
            args.push_back(arg.substr(2));
            continue;
        }
        // "--paper=" is an empty value; the parser would take the next word
        // for it instead.
        if (arg.size() > 3 && arg.back() == '=' &&
            std::find(takesValue.begin(), takesValue.end(), arg.substr(0, arg.size() - 1)) !=
                takesValue.end()) {
            // "--paper=" becomes the two words "--paper" and "", so the empty value is stored as a
            // result of the option, where refuseEmptyValues finds it and names the option in its
            // message.
            args.push_back(arg.substr(0, arg.size() - 1));
            args.emplace_back();
            continue;
        }
        args.push_back(arg);
        // After a bare "--" all the words are copied as they are, so a -o there is no longer
        // turned into a choice.
        if (arg == "--") {
            for (++i; i < argc; ++i)
                args.push_back(argv[i]);
            break;
        }
        // The word after such an option is copied at once and skipped by the loop: in "--settings
        // -o" the "-o" is the name of a file. The form "--paper=A4" does not match the list and
        // has gone through whole as one word.
        if (std::find(takesValue.begin(), takesValue.end(), arg) != takesValue.end() &&
            i + 1 < argc)
            args.push_back(argv[++i]);
    }
    return args;
}

// `--complete KIND`, which the shell's completion alone gives, taken out of
// the arguments before they are parsed: it is no option of --help. The
// completion writes it first, so a value elsewhere that reads "--complete"
// (a settings file of that name) stays a value.
std::optional<PPDWords> takeCompletion(std::vector<std::string>& args) {
    // Only the first argument after the program's name is looked at. With no completion asked for,
    // the arguments stay untouched and the run goes on as usual.
    if (args.size() < 2 || args[1] != "--complete") return std::nullopt;
    const auto at = args.begin() + 1;
    static const std::map<std::string, PPDWords> kinds{{"paper", PPDWords::Papers},
                                                       {"choice", PPDWords::Choices},
                                                       {"installed", PPDWords::Equipment}};
    // The test against end() covers "--complete" as the last word, where there is no kind to read;
    // that case and an unknown kind end in the same error.
    const auto kind = at + 1 != args.end() ? kinds.find(*(at + 1)) : kinds.end();
    if (kind == kinds.end()) throw BadArguments("--complete needs paper, choice or installed");
    // Both words go, so the parser never meets an option it does not know. The erase invalidates
    // the iterator "at", but "kind" points into the static map and can still be read afterwards.
    args.erase(at, at + 2);
    return kind->second;
}

// An option given an empty value is a mistake, not a request for the
// default: `--paper "$PAPER"` with the variable unset must not go unnoticed.
void refuseEmptyValues(const CLI::App& app) {
    // Works only after the parse, when the options hold their results. Flags take no value and are
    // passed over, and so are the positional words: an empty one among them is refused by
    // parseActions, either as an unknown action or by the check on that action's argument, where
    // it has one.
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_positional() || option->get_items_expected_min() == 0) continue;
        for (const std::string& value : option->results())
            if (value.empty())
                throw BadArguments(option->get_name() + " \"\": an empty value (give " +
                                   option->get_type_name() + ")");
    }
}

// The canonical name of --lang's language ("fr-ch" is "fr_CH"); "" for C
// and POSIX, which ask for the panes' own language, English.
std::string languageName(const std::string& text) {
    if (text == "C" || text == "POSIX") return "";
    // Both strings follow Core Foundation's rule for Create and Copy: this function owns them and
    // must release them. The first is null if the text is not valid UTF-8, which leaves the name
    // null as well and ends in the same error as an unknown language. It is released before the
    // throw, so the error path leaks nothing.
    CFStringRef given =
        CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
    CFStringRef name = given ? PXCopyCanonicalLanguageName(given) : nullptr;
    if (given) CFRelease(given);
    if (!name) throw BadArguments("--lang " + text + ": not a language such as fr, fr_CA or ja");
    // The text is copied into a std::string before the CFString it comes from is released.
    std::string canonical = PXStringGetUTF8(name);
    CFRelease(name);
    return canonical;
}

// Stricter than splitChoice: both sides must have text. For "Tray=" the "=" is at 4 and the size
// is 5, so equals + 1 == size catches the missing option.
std::pair<std::string, std::string> parseInstalled(const std::string& text) {
    size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        throw BadArguments("--installed " + text + ": expected KEY=OPTION");
    return {text.substr(0, equals), text.substr(equals + 1)};
}

} // namespace

// Works in stages whose order matters: declare the options, rewrite the raw arguments, parse them,
// refuse empty values, then move the values into the setup and check which options go together. On
// success the invocation comes back with status 0; otherwise there is no invocation and the status
// is the one to exit with, which is 2 for errors and the parser's own for --help and --version.
Parsed parseCommandLine(int argc, char** argv) {
    CLI::App app{"pdehost: the print dialog for the R4400 panes", "pdehost"};
    app.set_version_flag("--version", std::string("pdehost ") + PXPlatformVersion(),
                         "print the version and exit");
    app.footer(kFooter);

    // Options that need no further work are bound straight to fields of this object. The others go
    // to local strings first, as they are checked or converted after the parse.
    Invocation run;
    std::string ppd;
    std::string plugins;
    std::string settings;
    std::vector<std::string> installed;
    std::string paper, scaleToPaper, duplex, collate, feed, osVersion, language;
    std::vector<std::string> words;

    // Looked up before the options are declared because the help text quotes them. Either may be
    // empty, which becomes an error only in orDefault, once the value is really needed.
    const std::string builtInPPD = defaultPPD();
    const std::string builtInPlugins = defaultPluginDir();
    app.add_option("--ppd", ppd, "the printer's PPD (default: " + builtInPPD + ")")
        ->type_name("FILE");
    std::string printer;
    app.add_option("-d,--printer", printer,
                   "the queue of the print server to print to, instead of --ppd (default: "
                   "$LPDEST, $PRINTER, the lpoptions default)")
        ->type_name("QUEUE[/INSTANCE]");
    // Takes one or more words, up to the next option, so the actions have to be written before it:
    // in "print --submit a.pdf b.pdf" both files belong to --submit.
    app.add_option("--submit", run.submit,
                   "with print: send these documents (- for standard input) to the queue")
        ->type_name("FILE...")
        ->expected(1, 1 << 20);
    app.add_option("-n", run.copies, "with print --submit: the number of copies")
        ->type_name("COPIES")
        ->check(CLI::Range(1, 9999));
    app.add_option("-t", run.title, "with print --submit: the job's title")->type_name("TITLE");
    app.add_option("--plugins", plugins,
                   "the folder of pane plug-ins (default: " + builtInPlugins + ")")
        ->type_name("DIR");
    app.add_option("--settings", settings,
                   "print settings to load at start (and to write with --save)")
        ->type_name("FILE");
    app.add_flag("--save", run.save, "write the print settings to the --settings file after print");
    // One value per occurrence, so that the actions after it stay actions.
    app.add_option("--installed", installed, "installed equipment (repeatable)")
        ->type_name("KEY=OPTION")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--paper", paper,
                   "the page format's paper (PageSize option or its name; default: the one the "
                   "settings saved)")
        ->type_name("NAME");
    app.add_option("--scale-to-paper", scaleToPaper,
                   "scale the pages to this paper; off: print them as they are")
        ->type_name("NAME|off");
    // The check accepts any case but leaves the value as typed, so the code that reads it later
    // has to lower it first. The three names must stay the same as the keys of duplexModes below.
    app.add_option("--duplex", duplex, "two-sided printing")
        ->type_name("MODE")
        ->check(CLI::IsMember({"none", "long-edge", "short-edge"}, CLI::ignore_case));
    app.add_option("--collate", collate, "collation")
        ->type_name("STATE")
        ->check(CLI::IsMember({"on", "off"}, CLI::ignore_case));
    app.add_option("--feed", feed, "the paper feed: an InputSlot option, or manual")
        ->type_name("SLOT");
    app.add_option("--os-version", osVersion,
                   "the system version the panes see, as 10.4.11 (default 10.4.9)")
        ->type_name("VERSION");
    app.add_option("--lang", language,
                   "the language of the panes and of pdehost's sentences, over the environment's "
                   "(fr, de_CH, ja; C: English)")
        ->type_name("LL[_CC]");
    app.add_flag("--json", run.json, "write each view as one line of JSON");
    app.add_flag("--check-leaks", run.checkLeaks, "after closing, report any object left alive");
    app.add_flag("--items", run.listItems, "show lists the items of every popup");
    app.add_flag("--why", run.why,
                 "show writes the first reason under each disabled control and item");
    app.add_flag("--strict", run.strict,
                 "exit 4, saving nothing, when loading, the equipment or the rules change a saved "
                 "choice (exit 1 when a pane of the press is missing)");
    app.add_flag("--lp", run.lp, "with print: write the job as lp options, every choice");
    app.add_flag("--lp-changed", run.lpChanged,
                 "with print: the lp options of only the choices that differ from the PPD's "
                 "defaults (another job on a queue whose defaults were changed)");
    app.add_flag("--allow-equipment", run.allowEquipment,
                 "resolve and why may change the installed equipment too");
    app.add_option("--emit", run.emitFile,
                   "with print: write the job's printer code to FILE, as a print server would")
        ->type_name("FILE");
    std::string preset, savePreset, listen;
    app.add_option("--preset", preset, "load the print settings saved as this preset")
        ->type_name("NAME");
    app.add_option("--save-preset", savePreset, "with print: save the print settings as a preset")
        ->type_name("NAME");
    app.add_option("--listen", listen,
                   "with serve: the address to serve on (default 127.0.0.1, a free port)")
        ->type_name("HOST:PORT");
    app.add_option("--max-dialogs", run.maxDialogs,
                   "with serve: how many browser sessions may have a dialog at once (default 32)")
        ->type_name("N")
        ->check(CLI::Range(1, 1000));
    // The upper limit is one week: 7 * 24 * 3600 = 604800 seconds.
    app.add_option("--idle-timeout", run.idleTimeout,
                   "with serve: close a dialog unused for this long (default 900)")
        ->type_name("SECONDS")
        ->check(CLI::Range(1, 7 * 24 * 3600));
    // Read before the rest (markChoices); declared for the help text only.
    std::vector<std::string> shownOnly;
    app.add_option("-o", shownOnly,
                   "choose OPTION of KEYWORD in the pane that shows it (repeatable, anywhere)")
        ->type_name("KEYWORD=OPTION")
        ->expected(1)
        ->allow_extra_args(false);
    // Gathers the words that belong to no option, in the order of the command line, with the marks
    // and choices that markChoices put among them. What they mean is left to parseActions.
    app.add_option("ACTION", words, "actions, run in order")->type_name("")->take_all();

    try {
        // Built from the options declared above, so a new long option with a value is covered
        // without a second list to maintain. The parser keeps long names without their dashes,
        // hence the "--" put back. Flags are left out: the word after a flag is not its value and
        // may well be a -o.
        std::vector<std::string> takesValue;
        for (const CLI::Option* option : app.get_options())
            if (!option->get_positional() && option->get_items_expected_min() > 0)
                for (const std::string& name : option->get_lnames())
                    takesValue.push_back("--" + name);
        std::vector<std::string> args = markChoices(argc, argv, takesValue);
        run.complete = takeCompletion(args);
        // These pointers lead into the strings of args, so they are collected only after
        // takeCompletion has removed its words, and args must not change until the parse is over.
        std::vector<char*> marked;
        for (std::string& arg : args)
            marked.push_back(arg.data());
        app.parse(static_cast<int>(marked.size()), marked.data());
        // Has to come before the checks below, which read an empty string as "option not given".
        // Without it, --paper "" would quietly fall back to the default.
        refuseEmptyValues(app);
        DialogSetup& setup = run.setup;
        if (!printer.empty() && !ppd.empty())
            throw BadArguments("--printer and --ppd both name the printer: give one");
        // The queue comes from --printer, or from the environment if neither --printer nor --ppd
        // was given; an explicit --ppd thus keeps the environment's queue out.
        if (!printer.empty())
            run.printer = printer;
        else if (ppd.empty())
            if (std::optional<QueueName> queue = queueFromEnvironment())
                run.printer = queue->text();
        if (run.printer) parseQueueName(*run.printer);
        // With a queue the path stays empty and the built-in PPD is not asked for, so such a run
        // works even where that PPD could not be found.
        setup.ppdPath = run.printer ? std::string() : orDefault(ppd, builtInPPD, "--ppd");
        setup.pluginDir = orDefault(plugins, builtInPlugins, "--plugins");
        // Repeating the same pair is harmless: "A=1" twice passes, while "A=1" and then "A=2" is
        // refused. Keys are compared exactly as they were typed.
        for (const std::string& entry : installed) {
            auto [key, option] = parseInstalled(entry);
            // The same keyword in another case is caught once the PPD says
            // how it spells it.
            if (setup.installed.count(key) != 0 && setup.installed[key] != option)
                throw BadArguments("--installed " + key + " given twice");
            setup.installed[key] = option;
        }
        if (run.save && settings.empty()) throw BadArguments("--save needs --settings FILE");
        // With --save the file may be missing at the start, since this run is the one that will
        // write it.
        if (!settings.empty()) {
            setup.settingsFile = settings;
            setup.settingsFileMayBeMissing = run.save;
        }
        if (!paper.empty()) setup.paper = paper;
        // "off" is recognised in any case and is therefore never looked up as a paper. If the
        // option was not given, neither field is touched.
        if (lowered(scaleToPaper) == "off")
            setup.scalingOff = true;
        else if (!scaleToPaper.empty())
            setup.scaleToPaper = scaleToPaper;
        static const std::map<std::string, SInt32> duplexModes{{"none", kPMDuplexNone},
                                                               {"long-edge", kPMDuplexNoTumble},
                                                               {"short-edge", kPMDuplexTumble}};
        // at() cannot throw here: the option's check has let only the three names through, and
        // lowering brings "Long-Edge" to the key "long-edge".
        if (!duplex.empty()) setup.duplex = duplexModes.at(lowered(duplex));
        if (!collate.empty()) setup.collate = lowered(collate) == "on";
        if (!feed.empty()) setup.feed = feed;
        if (!osVersion.empty()) {
            // A negative result marks text that could not be read as a version, so it must be
            // caught before it is stored.
            SInt32 bcd = PXParseSystemVersion(osVersion.c_str());
            if (bcd < 0)
                throw BadArguments("--os-version " + osVersion + ": not a version such as 10.4.11");
            setup.systemVersion = bcd;
        }
        if (!language.empty()) setup.language = languageName(language);
        // Comes after the dialog options above have been stored, so takeDialogWords meets a setup
        // that already holds --paper, --duplex and the like. The checks below use the list as it
        // stands once lp's words have been taken out.
        run.actions = parseActions(words, run.lp || run.lpChanged, run.emitFile);
        takeDialogWords(run.actions, setup);
        // Looking at the last action is enough, as parseActions has made sure that serve stands
        // alone; the same holds for print below, which can only be last.
        const bool serving = !run.actions.empty() && run.actions.back().kind == ActionKind::Serve;
        // Counts occurrences instead of comparing values, because two of these options have
        // defaults: "--max-dialogs 32" without serve is refused although it changes nothing.
        for (const char* option : {"--listen", "--max-dialogs", "--idle-timeout"})
            if (app.count(option) > 0 && !serving)
                throw BadArguments(std::string(option) + " goes with serve");
        if (!listen.empty()) run.listen = listen;
        const bool printing = !run.actions.empty() && run.actions.back().kind == ActionKind::Print;
        for (const char* option : {"--submit", "-n", "-t"})
            if (app.count(option) > 0 && !printing)
                throw BadArguments(std::string(option) + " goes with print");
        // The queue may also have come from the environment, in which case --submit works without
        // --printer on the command line.
        if (!run.submit.empty() && !run.printer)
            throw BadArguments("--submit sends the job to a queue: give --printer QUEUE");
        if ((app.count("-n") > 0 || app.count("-t") > 0) && run.submit.empty())
            throw BadArguments("-n and -t go with --submit");
        if (!run.submit.empty() && run.lp)
            throw BadArguments("--lp writes the job, --submit sends it: give one");
        if (!savePreset.empty() || app.count("--save-preset") > 0) {
            if (run.actions.empty() || run.actions.back().kind != ActionKind::Print)
                throw BadArguments("--save-preset goes with print");
            if (std::string problem = presetNameProblem(savePreset); !problem.empty())
                throw BadArguments("--save-preset \"" + presetNameShown(savePreset) +
                                   "\": " + problem);
            run.savePreset = savePreset;
        }
        if (app.count("--preset") > 0) {
            // Both would fill setup.settingsFile. As --save needs --settings, this also keeps
            // --preset and --save from being used together.
            if (!settings.empty())
                throw BadArguments("--preset and --settings both load saved settings: give one");
            if (std::string problem = presetNameProblem(preset); !problem.empty())
                throw BadArguments("--preset \"" + presetNameShown(preset) + "\": " + problem);
            // A saved preset wins over a queue's instance of the same name; only when there is no
            // such preset, and the run has a queue, is the name kept for the server. With neither,
            // the error lists the presets that do exist.
            if (!presetExists(preset) && run.printer) {
                // Not a preset file: an instance of the queue, which the
                // server is asked for once the dialog starts.
                run.queuePreset = preset;
            } else if (!presetExists(preset)) {
                std::string names;
                for (const std::string& name : listPresets())
                    names += (names.empty() ? "" : ", ") + name;
                throw BadArguments("--preset \"" + preset + "\": no such preset in " +
                                   presetsFolder() + " (" + (names.empty() ? "none" : names) + ")");
            } else {
                setup.settingsFile = presetPath(preset);
            }
        }
    } catch (const CLI::Success& e) {
        // --help or --version: written, and done.
        return {std::nullopt, app.exit(e)};
    } catch (const CLI::ParseError& e) {
        // CLI::Success is derived from CLI::ParseError, so its handler has to stand before this
        // one; the other way round, --help would be reported as an error with status 2.
        std::cerr << "pdehost: " << e.what() << " (see --help)\n";
        return {std::nullopt, 2};
    } catch (const BadArguments& e) {
        std::cerr << "pdehost: " << e.what() << "\n";
        return {std::nullopt, 2};
    } catch (const HarnessError& e) {
        // The presets folder, when no variable says where it is.
        std::cerr << "pdehost: " << e.what() << "\n";
        return {std::nullopt, 2};
    }
    return {std::move(run), 0};
}

} // namespace pane_harness::pdehost
