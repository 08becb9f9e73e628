// A queue of the print server through libcups: the destination, its PPD,
// the user's saved options in the dialog's terms, jobs and instances.
#include <pane_harness/print_server.h>

#include <pane_harness/ascii_words.h>
#include <pane_harness/print_dialog.h>

#include "cf_text.h"

#include <platform/print_session.h>

// The PPD of a queue is fetched with the one call that gives it whole.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/cups.h>
#include <cups/ppd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>

#include <unistd.h>

namespace pane_harness {
namespace {

namespace fs = std::filesystem;

// A connection to the server, closed with its holder.
struct Connection {
    // If the connection fails the constructor throws, so the destructor does not run and httpClose
    // is not called on a null pointer. A Connection that exists therefore holds an open one.
    explicit Connection(const std::string& server) {
        // A blocking connect that gives up after 30000 milliseconds, to whichever server, port and
        // encryption libcups is set to use; the server argument serves the error text alone.
        http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000,
                            nullptr);
        if (http == nullptr)
            throw HarnessError(Outcome::ServerRefused, "print server " + server +
                                                           ": cannot be reached (" +
                                                           cupsLastErrorString() + ")");
    }
    ~Connection() { httpClose(http); }
    // A copy would close the same http_t twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    http_t* http = nullptr;
};

// Owns a list that libcups allocated. count and dests go together: a call that changes the list
// must store both, or the destructor frees the wrong number of entries.
struct DestsHolder {
    ~DestsHolder() { cupsFreeDests(count, dests); }
    int count = 0;
    cups_dest_t* dests = nullptr;
};

// Owns a single destination, such as namedDest returns, and frees it as a list of one.
struct DestHolder {
    ~DestHolder() {
        if (dest != nullptr) cupsFreeDests(1, dest);
    }
    cups_dest_t* dest = nullptr;
};

// Owns an option array that grows through add. cups calls take count and options from it directly
// and leave the ownership here.
struct OptionsHolder {
    ~OptionsHolder() { cupsFreeOptions(count, options); }
    void add(const std::string& name, const std::string& value) {
        // cupsAddOption may move the array and returns the new count, so both are stored back. A
        // name that is already there has its value replaced: of two words with the same name, the
        // later one counts.
        count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
    }
    int count = 0;
    cups_option_t* options = nullptr;
};

// "NAME=VALUE" words as options; a word without "=" is a Boolean set true,
// as lp reads it.
void addWords(OptionsHolder& into, const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        // The split is at the first "=", so a value may hold more of them: "a=b=c" becomes the
        // name "a" with the value "b=c".
        const size_t equals = word.find('=');
        if (equals == std::string::npos)
            into.add(word, "true");
        else
            into.add(word.substr(0, equals), word.substr(equals + 1));
    }
}

// The common start of the error messages about one queue.
std::string where(const QueueName& name, const std::string& server) {
    return "print server " + server + ", queue " + name.text();
}

// The destination as the user sees it: the queue with its defaults, and
// the user's saved options for it or its instance over them.
cups_dest_t* namedDest(http_t* http, const QueueName& name, const std::string& server) {
    // A null instance asks for the queue itself. The result belongs to the caller, who has to free
    // it with cupsFreeDests, as DestHolder does.
    cups_dest_t* dest = cupsGetNamedDest(http, name.queue.c_str(),
                                         name.instance.empty() ? nullptr : name.instance.c_str());
    if (dest == nullptr) {
        const ipp_status_t status = cupsLastError();
        // A null destination with an OK status means that the request itself went well but found
        // nothing, so it is told to the user as a missing queue, like NOT_FOUND. Other statuses
        // carry the message from libcups.
        if (status == IPP_STATUS_ERROR_NOT_FOUND || status == IPP_STATUS_OK)
            throw HarnessError(Outcome::ServerRefused,
                               where(name, server) + ": no such " +
                                   (name.instance.empty() ? "queue" : "queue or instance"));
        throw HarnessError(Outcome::ServerRefused,
                           where(name, server) + ": " + cupsLastErrorString());
    }
    // libcups makes up an instance the user never saved: only the saved
    // destinations tell whether there is one.
    if (!name.instance.empty()) {
        DestsHolder all;
        all.count = cupsGetDests2(http, &all.dests);
        if (cupsGetDest(name.queue.c_str(), name.instance.c_str(), all.count, all.dests) ==
            nullptr) {
            // No holder owns dest yet, so it has to be freed by hand before the throw; the list in
            // all frees itself.
            cupsFreeDests(1, dest);
            throw HarnessError(Outcome::ServerRefused,
                               where(name, server) + ": the queue has no instance " +
                                   name.instance + " in the user's saved destinations");
        }
    }
    return dest;
}

// Finds the keyword as the list spells it. An exact match wins; otherwise the case is ignored, but
// the match must be the only one. With "Foo" and "FOO" in the list, "FOO" gives "FOO", while "foo"
// fits both and gives an empty string, the same as no match.
std::string keywordIn(const std::vector<std::string>& keywords, const std::string& written) {
    if (std::find(keywords.begin(), keywords.end(), written) != keywords.end()) return written;
    std::string found;
    for (const std::string& keyword : keywords)
        if (lowered(keyword) == lowered(written)) {
            if (!found.empty()) return {};
            found = keyword;
        }
    return found;
}

// Turns a failed print session call into an exception, so that savedSettingsFile can make its
// calls in a row; what names the setting for the message.
void check(OSStatus status, const std::string& what) {
    if (status != noErr)
        throw HarnessError(Outcome::BadInput,
                           "the saved options: cannot set " + what + ": " + describeStatus(status));
}

// A private folder for what is fetched from the server, removed with the queue.
std::string makeFolder() {
    // TMPDIR counts only as an absolute path; unset, empty or relative, it gives way to /tmp.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/pdehost-queue-XXXXXX";
    // mkdtemp replaces the X's in place, which is why it gets the string's own buffer, and creates
    // the folder for this user alone. After it, pattern holds the real name.
    if (mkdtemp(pattern.data()) == nullptr)
        throw HarnessError(Outcome::BadInput, "cannot make a folder for the queue's PPD in " +
                                                  fs::path(pattern).parent_path().string() + ": " +
                                                  std::strerror(errno));
    return pattern;
}

} // namespace

// Builds the words that addWords understands from both halves of the dialog's result. For example,
// ppd choices Duplex=None and Foo=Bar with the lp words "-o", "sides=one-sided" give "Foo=Bar",
// "sides=one-sided".
std::vector<std::string> queueJobOptions(const PrintResult& printed) {
    // The dialog's own keywords (paper, sides, collation, feed) go as its
    // lp options say them, in the print system's names.
    static const std::set<std::string> dialogKeywords{"PageSize",   "PageRegion", "InputSlot",
                                                      "ManualFeed", "Collate",    "Duplex"};
    std::vector<std::string> options;
    for (const auto& [keyword, option] : printed.ppd)
        if (dialogKeywords.count(keyword) == 0) options.push_back(keyword + "=" + option);
    // The "-o" flags are dropped and their arguments kept. These come after the PPD choices, so
    // where both use one name the lp word replaces the choice in OptionsHolder.
    for (const std::string& word : printed.lp)
        if (word != "-o") options.push_back(word);
    return options;
}

// Splits at the first slash: "office/draft" is the queue "office" with the instance "draft", and
// "office" alone has an empty instance. "/draft", "office/" and "a/b/c" are refused, so an empty
// instance in the result means that none was written.
QueueName parseQueueName(const std::string& written) {
    const size_t slash = written.find('/');
    QueueName name{written.substr(0, slash),
                   slash == std::string::npos ? "" : written.substr(slash + 1)};
    if (name.queue.empty() || (slash != std::string::npos && name.instance.empty()) ||
        name.instance.find('/') != std::string::npos)
        throw HarnessError(Outcome::BadInput,
                           "printer \"" + written + "\": expected QUEUE or QUEUE/INSTANCE");
    return name;
}

// LPDEST goes before PRINTER, and both before the user's lpoptions file. Nothing found gives
// nullopt, but a name that is found and malformed throws instead of falling through to the next
// source.
std::optional<QueueName> queueFromEnvironment() {
    for (const char* variable : {"LPDEST", "PRINTER"}) {
        const char* value = std::getenv(variable);
        // A variable set to nothing counts as unset.
        if (value == nullptr || value[0] == '\0') continue;
        // Old systems set PRINTER=lp for "the default printer", and lp
        // reads it so.
        if (std::strcmp(variable, "PRINTER") == 0 && std::strcmp(value, "lp") == 0) continue;
        try {
            return parseQueueName(value);
        } catch (const HarnessError& e) {
            // The parse error is thrown again with the variable's name in front, so the user can
            // see where the bad name came from.
            throw HarnessError(Outcome::BadInput, std::string("$") + variable + ": " + e.what());
        }
    }
    // The user's own default ("Default QUEUE[/INSTANCE] options..."), the
    // last such line counting as it does for lp. Without one, the server
    // is not asked: a run without a printer opens the press's own PPD.
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return std::nullopt;
    // A file that is missing or cannot be opened yields no lines, and so ends as no default.
    std::ifstream lpoptions(fs::path(home) / ".cups" / "lpoptions");
    std::string line, chosen;
    while (std::getline(lpoptions, line))
        if (line.rfind("Default ", 0) == 0) {
            // "Default " is 8 characters long, so the search starts behind it and skips further
            // spaces. In "Default office/draft sides=x" start is 8 and end is 20, which gives
            // "office/draft". Without options end is npos and substr takes the rest of the line; a
            // line with no name after the spaces leaves the earlier choice in place.
            const size_t start = line.find_first_not_of(' ', 8);
            const size_t end = line.find_first_of(" \t", start);
            if (start != std::string::npos) chosen = line.substr(start, end - start);
        }
    if (chosen.empty()) return std::nullopt;
    try {
        return parseQueueName(chosen);
    } catch (const HarnessError& e) {
        throw HarnessError(Outcome::BadInput, "the default destination in " +
                                                  (fs::path(home) / ".cups/lpoptions").string() +
                                                  ": " + e.what());
    }
}

std::string printServerName() {
    const char* server = cupsServer();
    const std::string name = server != nullptr ? server : "localhost";
    // A name that starts with a slash is the path of a local socket, which has no port to show.
    if (name.empty() || name[0] == '/') return name;
    return name + ":" + std::to_string(ippPort());
}

// The queue is looked up before the folder is made, so an unknown queue leaves nothing on disk.
// The saved options are copied into options_ because the destination is freed when the constructor
// ends.
PrintQueue::PrintQueue(const QueueName& name) : name_(name), server_(printServerName()) {
    Connection server(server_);
    DestHolder dest;
    dest.dest = namedDest(server.http, name_, server_);
    for (int i = 0; i < dest.dest->num_options; ++i)
        options_[dest.dest->options[i].name] = dest.dest->options[i].value;
    folder_ = makeFolder();
    ppdPath_ = (fs::path(folder_) / (name_.queue + ".ppd")).string();
    // cupsGetPPD3 wants a writable, null-terminated buffer. With a file name in it, the PPD is
    // written to that file rather than to a temporary one chosen by libcups.
    std::vector<char> path(ppdPath_.begin(), ppdPath_.end());
    path.push_back('\0');
    // A time of zero asks for the PPD unconditionally; with a real time the server could answer
    // that it is unchanged and send nothing.
    time_t modified = 0;
    const http_status_t got =
        cupsGetPPD3(server.http, name_.queue.c_str(), &modified, path.data(), path.size());
    if (got != HTTP_STATUS_OK) {
        std::error_code ignored;
        // The destructor does not run for an object whose constructor throws, so the folder is
        // removed here.
        fs::remove_all(folder_, ignored);
        throw HarnessError(
            Outcome::ServerRefused,
            where(name_, server_) + ": " +
                (got == HTTP_STATUS_NOT_FOUND
                     ? std::string("the queue has no PPD")
                     : "the PPD cannot be fetched (" + std::string(httpStatus(got)) + ")"));
    }
}

// The folder takes the PPD and the saved settings file with it, so paths handed out by this object
// are good only while it lives. Errors are swallowed, as a destructor must not throw.
PrintQueue::~PrintQueue() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

// Translates the queue's saved options into a print settings ticket, writes it to the queue's
// folder and returns the path. Options that cannot be taken over are added to notes with the
// reason and do not stop the rest; a failing print system call does, with an exception.
std::string PrintQueue::savedSettingsFile(const std::vector<std::string>& ppdKeywords,
                                          const std::vector<std::string>& installable,
                                          std::vector<QueueOptionNote>& notes) {
    // The file is made once. Later calls return the same path, add no notes and do not look at the
    // keyword lists they are given.
    if (!settingsPath_.empty()) return settingsPath_;
    PMPrintSession session = nullptr;
    if (PMCreateSession(&session) != noErr)
        throw HarnessError(Outcome::BadInput, "the saved options: no print session");
    // Releases the session on every way out, including the exceptions thrown by check.
    struct SessionEnd {
        ~SessionEnd() { PMRelease(session); }
        PMPrintSession session;
    } end{session};
    PMTicketRef settings = kPMNoTicket;
    check(PXSessionCreateTicket(session, kPMPrintSettingsTicketType, &settings), "the ticket");
    // Choices put into this dictionary below are not handed back to the ticket, so the code relies
    // on it being the ticket's own.
    CFMutableDictionaryRef ppd = nullptr;
    check(PMTicketGetPPDDict(settings, 0, 0, &ppd), "the PPD choices");
    auto setPaper = [&](const std::string& value) {
        // media may name a size and a source ("A4,Tray1"): the size comes first.
        px::CFHolder<CFStringRef> paper(makeString(value.substr(0, value.find(','))));
        check(PMTicketSetCFString(settings, kPMPPDPaperNameKey, paper.get()), "the paper");
    };
    // A feed is an array of two strings, the kind and the choice, such as "InputSlot" and "Tray1".
    // The array's callbacks retain both, so the holders may release theirs. InputSlot and
    // ManualFeed share one ticket key: the one set later replaces the other.
    auto setFeed = [&](const char* kind, const std::string& value) {
        px::CFHolder<CFStringRef> k(makeString(kind));
        px::CFHolder<CFStringRef> v(makeString(value));
        const void* elements[2] = {k.get(), v.get()};
        px::CFHolder<CFArrayRef> feed(
            CFArrayCreate(kCFAllocatorDefault, elements, 2, &kCFTypeArrayCallBacks));
        check(PMTicketSetCFArray(settings, kPMPrimaryPaperFeedKey, feed.get()), "the feed");
    };
    for (const auto& [option, value] : options_) {
        // Names and fixed values are compared in lower case, while the notes, the paper, the slot
        // and the PPD choices keep the value as it was saved.
        const std::string name = lowered(option);
        const std::string lower = lowered(value);
        if (name == "media" || name == "pagesize" || name == "pageregion") {
            setPaper(value);
        } else if (name == "sides" || name == "duplex") {
            // Takes both the IPP and the PPD spelling, with the keys in lower case to fit lower:
            // "DuplexTumble" and "two-sided-short-edge" both end as kPMDuplexTumble.
            static const std::map<std::string, SInt32> modes{
                {"one-sided", kPMDuplexNone},
                {"none", kPMDuplexNone},
                {"two-sided-long-edge", kPMDuplexNoTumble},
                {"duplexnotumble", kPMDuplexNoTumble},
                {"two-sided-short-edge", kPMDuplexTumble},
                {"duplextumble", kPMDuplexTumble}};
            const auto mode = modes.find(lower);
            if (mode == modes.end()) {
                notes.push_back({option, value, "no two-sided mode"});
                continue;
            }
            check(PMTicketSetSInt32(settings, kPMDuplexingKey, mode->second), "two-sided printing");
        } else if (name == "collate") {
            if (lower != "true" && lower != "false") {
                notes.push_back({option, value, "neither true nor false"});
                continue;
            }
            check(PMTicketSetBoolean(settings, kPMCopyCollateKey, lower == "true"), "collation");
        } else if (name == "inputslot") {
            setFeed("InputSlot", value);
        } else if (name == "manualfeed") {
            // Any value but true leaves the feed alone, so it does not wipe out a slot set from
            // InputSlot.
            if (lower == "true") setFeed("ManualFeed", "True");
        } else if (!keywordIn(installable, option).empty()) {
            // Tested before the PPD keywords: an option that is in both lists is noted and does
            // not enter the ticket.
            notes.push_back(
                {option, value, "installed equipment, which the queue's PPD sets (lpadmin -o)"});
        } else if (const std::string keyword = keywordIn(ppdKeywords, option); !keyword.empty()) {
            // The key is the PPD's spelling of the keyword, not the user's, since dictionary keys
            // are compared with their case.
            px::CFHolder<CFStringRef> k(makeString(keyword));
            px::CFHolder<CFStringRef> v(makeString(value));
            CFDictionarySetValue(ppd, k.get(), v.get());
        }
        // Anything else is the queue's own (its state, its IPP defaults),
        // which the panes do not show.
    }
    const std::string path = (fs::path(folder_) / "saved-options.plist").string();
    CFStringRef error = nullptr;
    const OSStatus written = PXTicketWriteToFile(settings, path.c_str(), &error);
    // Takes over the error string, if there is one, so it is released after the message is built
    // too.
    px::CFHolder<CFStringRef> ownError(error);
    if (written != noErr)
        throw HarnessError(Outcome::BadInput,
                           "the saved options of " + name_.text() + ": " +
                               (error != nullptr ? toString(error) : describeStatus(written)));
    // Remembered only after the file is written, so a call after a failure tries again from the
    // start.
    settingsPath_ = path;
    return settingsPath_;
}

// Reads each document whole into memory, in the order given, and throws at the first that cannot
// be opened.
std::vector<QueueDocument> readDocuments(const std::vector<std::string>& paths) {
    std::vector<QueueDocument> contents;
    for (const std::string& document : paths) {
        std::string bytes;
        // "-" stands for standard input, which is read to its end.
        if (document == "-") {
            bytes.assign(std::istreambuf_iterator<char>(std::cin), {});
            if (std::cin.bad())
                throw HarnessError(Outcome::BadInput, "document -: standard input cannot be read");
        } else {
            std::ifstream in(document, std::ios::binary);
            if (!in)
                throw HarnessError(Outcome::BadInput,
                                   "document " + document + ": " + std::strerror(errno));
            bytes.assign(std::istreambuf_iterator<char>(in), {});
            if (in.bad())
                throw HarnessError(Outcome::BadInput, "document " + document + ": cannot be read");
        }
        // The job shows the bare file name: "/tmp/a.pdf" is listed as "a.pdf".
        contents.push_back({document == "-" ? "(stdin)" : fs::path(document).filename().string(),
                            std::move(bytes)});
    }
    return contents;
}

int PrintQueue::submit(const std::vector<std::string>& documents,
                       const std::vector<std::string>& options, int copies,
                       const std::string& title) const {
    // Every document is read before anything is sent: one that cannot be
    // read leaves no job behind.
    return submit(readDocuments(documents), options, copies, title);
}

// Creates one job, sends the documents into it in order and returns its id. The destination is
// looked up anew on its own connection, so the job works with the queue as it is now, not as it
// was when this object was made.
int PrintQueue::submit(const std::vector<QueueDocument>& contents,
                       const std::vector<std::string>& options, int copies,
                       const std::string& title) const {
    Connection server(server_);
    DestHolder dest;
    dest.dest = namedDest(server.http, name_, server_);
    cups_dinfo_t* info = cupsCopyDestInfo(server.http, dest.dest);
    // Declared after the connection and the destination, so it is destroyed before them, also when
    // an exception is thrown.
    struct InfoEnd {
        ~InfoEnd() { cupsFreeDestInfo(info); }
        cups_dinfo_t* info;
    } infoEnd{info};
    OptionsHolder job;
    addWords(job, options);
    // Added after the option words, so a count above 1 replaces a "copies" among them. With 1 or
    // less, the words and the queue's defaults decide.
    if (copies > 1) job.add("copies", std::to_string(copies));
    const std::string jobTitle =
        !title.empty() ? title : (contents.empty() ? "(stdin)" : contents.front().name);
    int id = 0;
    // IPP status codes up to this one mean success, some with remarks such as ignored options;
    // anything above is a refusal.
    if (cupsCreateDestJob(server.http, dest.dest, info, &id, jobTitle.c_str(), job.count,
                          job.options) > IPP_STATUS_OK_EVENTS_COMPLETE)
        throw HarnessError(Outcome::ServerRefused,
                           where(name_, server_) +
                               ": the job is refused: " + cupsLastErrorString());
    // Cancels the job that is already created, so a failure halfway leaves no partial job to
    // print. The reason is copied first, because the cancel request overwrites the last error of
    // libcups. The exception is returned, not thrown, so each caller shows its own throw.
    auto refused = [&](const std::string& what) {
        const std::string reason = cupsLastErrorString();
        cupsCancelDestJob(server.http, dest.dest, id);
        return HarnessError(Outcome::ServerRefused,
                            where(name_, server_) + ": " + what + ": " + reason);
    };
    for (size_t i = 0; i < contents.size(); ++i) {
        const std::string& docName = contents[i].name;
        const std::string& bytes = contents[i].bytes;
        // The last argument marks the final document, which closes the job: three documents are
        // sent with 0, 0 and 1. HTTP_STATUS_CONTINUE means that the server is ready for the data.
        if (cupsStartDestDocument(server.http, dest.dest, info, id, docName.c_str(),
                                  CUPS_FORMAT_AUTO, 0, nullptr,
                                  i + 1 == contents.size() ? 1 : 0) != HTTP_STATUS_CONTINUE)
            throw refused("document " + docName + " is refused");
        // An empty document skips the write but is still started and finished, so the final one
        // closes the job even when it has no bytes.
        if (!bytes.empty() &&
            cupsWriteRequestData(server.http, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE)
            throw refused("document " + docName + " cannot be sent");
        // The server's verdict on the document arrives here, after all its data is sent.
        if (cupsFinishDestDocument(server.http, dest.dest, info) > IPP_STATUS_OK_EVENTS_COMPLETE)
            throw refused("document " + docName + " is refused");
    }
    return id;
}

// Saves the options as an instance of the queue, replacing what an instance of that name held
// before.
void PrintQueue::saveInstance(const std::string& instance,
                              const std::vector<std::string>& options) const {
    Connection server(server_);
    DestsHolder all;
    // cupsSetDests2 writes the list it is given as a whole, so the change is made within the full
    // list; a list of the new instance alone would drop the user's other saved destinations.
    all.count = cupsGetDests2(server.http, &all.dests);
    all.count = cupsAddDest(name_.queue.c_str(), instance.c_str(), all.count, &all.dests);
    // Looked up after the add, which may move the array; dest points into all and must not be
    // freed by itself.
    cups_dest_t* dest = cupsGetDest(name_.queue.c_str(), instance.c_str(), all.count, all.dests);
    if (dest == nullptr)
        throw HarnessError(Outcome::BadInput,
                           "preset " + name_.queue + "/" + instance + ": cannot be added");
    // The instance holds the whole job: it must not take the queue's own
    // saved options where the job differs from them.
    cupsFreeOptions(dest->num_options, dest->options);
    // The count and the pointer must be cleared with the options, or cupsAddOption would go on
    // with the freed array.
    dest->num_options = 0;
    dest->options = nullptr;
    OptionsHolder words;
    addWords(words, options);
    // cupsAddOption copies the strings, so the destination and words each free their own.
    for (int i = 0; i < words.count; ++i)
        dest->num_options = cupsAddOption(words.options[i].name, words.options[i].value,
                                          dest->num_options, &dest->options);
    if (cupsSetDests2(server.http, all.count, all.dests) != 0)
        throw HarnessError(Outcome::BadInput, "preset " + name_.queue + "/" + instance +
                                                  ": the saved destinations cannot be written (" +
                                                  cupsLastErrorString() + ")");
}

std::vector<std::string> PrintQueue::instances() const {
    Connection server(server_);
    DestsHolder all;
    all.count = cupsGetDests2(server.http, &all.dests);
    // The set returns the names sorted and without duplicates; a queue without instances gives an
    // empty list.
    std::set<std::string> names;
    for (int i = 0; i < all.count; ++i)
        if (all.dests[i].instance != nullptr && name_.queue == all.dests[i].name)
            names.insert(all.dests[i].instance);
    return {names.begin(), names.end()};
}

} // namespace pane_harness

#pragma GCC diagnostic pop
