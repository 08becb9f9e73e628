// ppdtool: looks at PPD files the way the print panes' library sees them.
//   ppdtool dump FILE      the JSON view of the compiled PPD
//   ppdtool check FILE     every problem, file:line each; exit 1 when there is one
//   ppdtool compile FILE   compiles the PPD into the cache
//   ppdtool emit FILE [KEYWORD=OPTION]... [--section S]   the job's printer code
//   ppdtool --version      the version of the tools and their library
#include "job_rules.h"
#include "ppd_check.h"
#include "ppd_dump.h"

#include <platform/core_objects.h>
#include <platform/types.h>

#include <ppdlib/ppd_view.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kExitProblem = 1;
constexpr int kExitUsage = 2;
constexpr int kExitRuledOut = 4;

// What a path names when it is not a file to read, in words; "" for a
// regular file. stat follows links: what it cannot reach is told apart
// from what is not there at all.
std::string notAFile(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        const int error = errno;
        struct stat link {};
        if (error == ENOENT && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return "a symbolic link to a file that does not exist";
        if (error == ENOENT) return "no such file";
        if (error == ELOOP) return "a loop of symbolic links";
        if (error == ENOTDIR) return "no such file (a part of the path is not a folder)";
        return std::strerror(error);
    }
    if (S_ISREG(st.st_mode)) return "";
    if (S_ISDIR(st.st_mode)) return "a folder, not a PPD file";
    if (S_ISFIFO(st.st_mode)) return "a named pipe (FIFO), not a PPD file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device, not a PPD file";
    if (S_ISSOCK(st.st_mode)) return "a socket, not a PPD file";
    return "not a regular file";
}

bool readable(const std::string& path) {
    const std::string problem = notAFile(path);
    if (problem.empty()) return true;
    std::cerr << "ppdtool: " << path << ": " << problem << "\n";
    return false;
}

// The canonical name of a language ("fr-ca" is "fr_CA"); false when it is none.
bool canonicalLanguage(const std::string& text, std::string& canonical) {
    CFStringRef given =
        CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8);
    CFStringRef name = given ? PXCopyCanonicalLanguageName(given) : nullptr;
    if (given) CFRelease(given);
    if (!name) return false;
    canonical = PXStringGetUTF8(name);
    CFRelease(name);
    return true;
}

int dump(const std::string& path, const std::string& language) {
    if (!readable(path)) return kExitUsage;
    ppdlib::PpdViewOutcome out = ppdlib::openPpdView(path, language);
    if (!out.ppd) {
        std::cerr << "ppdtool: " << out.error << "\n";
        return kExitProblem;
    }
    // dumpJson gives UTF-8 text; should any byte still not be, it is
    // replaced rather than refused.
    std::cout << ppdlib::dumpJson(*out.ppd).dump(2, ' ', false,
                                                 nlohmann::ordered_json::error_handler_t::replace)
              << "\n";
    return 0;
}

// With json, the same list as an array of {"file", "line", "severity", "message"}.
int check(const std::string& path, bool json) {
    if (!readable(path)) return kExitUsage;
    auto problems = ppdlib::checkPpd(path);
    if (json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& d : problems)
            list.push_back(
                {{"file", d.file},
                 {"line", d.line},
                 {"severity",
                  d.severity == ppdlib::PpdProblem::Severity::Error ? "error" : "warning"},
                 {"message", d.message}});
        // Messages quote the file's own bytes, which need not be UTF-8.
        std::cout << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << "\n";
        return problems.empty() ? 0 : kExitProblem;
    }
    for (const auto& d : problems)
        std::cout << d.file << (d.line > 0 ? ":" + std::to_string(d.line) : std::string()) << ": "
                  << (d.severity == ppdlib::PpdProblem::Severity::Error ? "error: " : "warning: ")
                  << d.message << "\n";
    return problems.empty() ? 0 : kExitProblem;
}

int compile(const std::string& path) {
    if (!readable(path)) return kExitUsage;
    ppdlib::CacheOutcome out = ppdlib::compileIntoCache(path);
    if (!out.opened) {
        std::cerr << "ppdtool: " << out.error << "\n";
        return kExitProblem;
    }
    const std::string& file = out.cacheFile;
    if (out.rebuilt && !out.cacheWritten) {
        std::cerr << "ppdtool: " << path << ": compiled, but the cache "
                  << (file.empty() ? std::string("folder is unknown") : file + " cannot be written")
                  << "\n";
        return kExitProblem;
    }
    std::cout << (out.rebuilt ? "compiled " : "up to date ") << file << "\n";
    return 0;
}

// The choices of the job, then its code on standard output, byte for byte.
// Each rule the job breaks is a warning; strict, it fails the run and
// nothing is written.
int emit(const std::string& path, const std::vector<std::string>& words, const std::string& section,
         bool strict) {
    std::vector<std::pair<std::string, std::string>> choices;
    for (const std::string& word : words) {
        size_t equals = word.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == word.size()) {
            std::cerr << "ppdtool: " << word << ": expected KEYWORD=OPTION\n";
            return kExitUsage;
        }
        choices.emplace_back(word.substr(0, equals), word.substr(equals + 1));
    }
    if (!readable(path)) return kExitUsage;
    static const std::map<std::string, ppdlib::JobPart> kSections{
        {"", ppdlib::JobPart::Whole},         {"exit", ppdlib::JobPart::ExitServer},
        {"prolog", ppdlib::JobPart::Prolog},  {"document", ppdlib::JobPart::DocumentSetup},
        {"page", ppdlib::JobPart::PageSetup}, {"jcl", ppdlib::JobPart::JCLSetup},
        {"any", ppdlib::JobPart::AnySetup}};
    ppdlib::JobCodeOutcome out = ppdlib::jobCode(path, choices, kSections.at(section));
    switch (out.failure) {
    case ppdlib::JobCodeOutcome::Failure::Open:
        std::cerr << "ppdtool: " << out.error << "\n";
        return kExitProblem;
    case ppdlib::JobCodeOutcome::Failure::Choice:
        std::cerr << "ppdtool: " << path << ": " << out.error << "\n";
        return kExitUsage;
    case ppdlib::JobCodeOutcome::Failure::None:
        break;
    }
    // The code was written, so the PPD opens: its rules come from the same image.
    ppdlib::PpdViewOutcome view = ppdlib::openPpdView(path);
    const std::vector<std::string> broken =
        view.ppd ? ppdlib::brokenRules(*view.ppd, choices) : std::vector<std::string>{};
    for (const std::string& line : broken)
        std::cerr << "ppdtool: " << line << "\n";
    if (strict && !broken.empty()) {
        std::cerr << "ppdtool: nothing written\n";
        return kExitRuledOut;
    }
    std::cout.write(out.code.data(), static_cast<std::streamsize>(out.code.size()));
    return 0;
}

// Writes all of text to standard output; false with the reason when any of
// it cannot be written.
bool writeOut(const std::string& text, std::string& reason) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            reason = std::strerror(wrote < 0 ? errno : EIO);
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

int run(int argc, char** argv) {
    CLI::App app{"Reads, checks and compiles PPD files", "ppdtool"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("ppdtool ") + PXPlatformVersion(),
                         "Print the version and exit");
    app.footer("Compiled PPDs are cached in $PPDLIB_CACHE_DIR, else $XDG_CACHE_HOME/r4400-ppd,\n"
               "else ~/.cache/r4400-ppd.\n"
               "\n"
               "Exit status: 0 done; 1 the PPD has a problem (check), cannot be read or\n"
               "compiled, or its cache cannot be written; 2 bad arguments, no such file (or\n"
               "one that is not a file), or a standard output that cannot be written; 4 a\n"
               "strict emit whose choices the rules or the default equipment rule out.\n");
    std::string file;
    auto* dumpCmd = app.add_subcommand("dump", "Print the compiled PPD as JSON");
    auto* checkCmd = app.add_subcommand("check", "Report every problem of the PPD");
    auto* compileCmd = app.add_subcommand("compile", "Compile the PPD into the cache");
    auto* emitCmd = app.add_subcommand(
        "emit", "Print the printer code of a job: the defaults, then each KEYWORD=OPTION");
    for (auto* cmd : {dumpCmd, checkCmd, compileCmd, emitCmd})
        cmd->add_option("FILE", file, "PPD file")->required()->type_name("");
    std::string language;
    dumpCmd->add_option("--lang", language, "the texts in this language, where the PPD gives them")
        ->type_name("LL[_CC]");
    bool checkJson = false;
    checkCmd->add_flag("--json", checkJson, "Print the problems as a JSON array");
    std::vector<std::string> choices;
    std::string section;
    emitCmd->add_option("CHOICE", choices, "the job's choices, in order")
        ->type_name("KEYWORD=OPTION");
    bool strict = false;
    emitCmd->add_flag("--strict", strict,
                      "exit 4, writing nothing, when the rules or the default equipment rule out "
                      "a choice (each is a warning in any case)");
    emitCmd
        ->add_option("--section", section,
                     "only this section (jcl: *JCLBegin, the JCL choices, *JCLToPSInterpreter)")
        ->type_name("SECTION")
        ->check(CLI::IsMember({"exit", "prolog", "document", "page", "jcl", "any"}));
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // --help and --version
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "ppdtool: " << e.what() << " (see ppdtool --help)\n";
        return kExitUsage;
    }
    try {
        if (*dumpCmd) {
            std::string canonical;
            if (dumpCmd->count("--lang") > 0 && !canonicalLanguage(language, canonical)) {
                std::cerr << "ppdtool: --lang " << language
                          << ": not a language such as fr, fr_CA or ja\n";
                return kExitUsage;
            }
            return dump(file, canonical);
        }
        if (*checkCmd) return check(file, checkJson);
        if (*emitCmd) return emit(file, choices, section, strict);
        return compile(file);
    } catch (const std::bad_alloc&) {
        std::cerr << "ppdtool: " << file << ": out of memory\n";
        return kExitProblem;
    } catch (...) {
        // What a library throws speaks of its own workings, not of the PPD.
        std::cerr << "ppdtool: " << file << ": cannot be shown (an unexpected failure)\n";
        return kExitProblem;
    }
}

} // namespace

// What a command writes is gathered and written at the end in one checked
// write: a full disk or a closed standard output fails the run (status 2)
// instead of passing for done, whatever the command and however much it
// wrote before the failure.
int main(int argc, char** argv) {
    std::ostringstream gathered;
    std::streambuf* const terminal = std::cout.rdbuf(gathered.rdbuf());
    const int status = run(argc, argv);
    std::cout.rdbuf(terminal);
    std::string reason;
    if (!writeOut(gathered.str(), reason)) {
        std::cerr << "ppdtool: standard output: " << reason << "\n";
        return kExitUsage;
    }
    return status;
}
