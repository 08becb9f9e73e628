// A queue of the print server, through libcups: its PPD as the server keeps
// it (with the installed equipment the administrator set), the options the
// user saved for it or one of its instances, jobs sent to it, and settings
// saved as its instances. The server is the one libcups is told of
// ($CUPS_SERVER, client.conf), as for lp.
#ifndef PANE_HARNESS_PRINT_SERVER_H
#define PANE_HARNESS_PRINT_SERVER_H

#include <pane_harness/print_dialog.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pane_harness {

// A destination as lp names it: QUEUE or QUEUE/INSTANCE.
struct QueueName {
    std::string queue;
    std::string instance; // "" for the queue itself
    // "QUEUE" or "QUEUE/INSTANCE".
    std::string text() const { return instance.empty() ? queue : queue + "/" + instance; }
};

// Reads QUEUE[/INSTANCE]; throws HarnessError(BadInput) for an empty queue
// or instance, or a name with more than one "/".
QueueName parseQueueName(const std::string& written);

// The queue lp prints to without -d: $LPDEST, else $PRINTER (but "lp",
// as lp reads it), else the default the user chose (lpoptions -d, in
// ~/.cups/lpoptions); none when nothing names one. Asks no server. Throws
// HarnessError(BadInput) for a name that cannot name a queue.
std::optional<QueueName> queueFromEnvironment();

// Where libcups sends its requests: a host:port or a socket's path.
std::string printServerName();

// A document to print: the name the job shows, and its bytes.
struct QueueDocument {
    std::string name;
    std::string bytes;
};

// The documents at the paths ("-": standard input), each read whole.
// Throws HarnessError(BadInput) naming one that cannot be read.
std::vector<QueueDocument> readDocuments(const std::vector<std::string>& paths);

// The printed job's options for the server ("NAME=VALUE"): its PPD choices
// but the dialog's own keywords, then its lp options. Cannot fail.
std::vector<std::string> queueJobOptions(const PrintResult& printed);

// An option of the user's saved options that the dialog cannot take.
struct QueueOptionNote {
    std::string name, value;
    std::string why;
};

// One queue of the server, opened: its PPD copied into a private folder
// under the queue's own name, and the user's saved options for it. The
// folder goes with the object.
class PrintQueue {
  public:
    // Asks the server for the destination and its PPD. Throws
    // HarnessError(ServerRefused) naming the server and the queue when the
    // server cannot be reached, has no such queue or instance, or does not
    // give its PPD; HarnessError(BadInput) when no private folder can be
    // made.
    explicit PrintQueue(const QueueName& name);
    ~PrintQueue();
    PrintQueue(const PrintQueue&) = delete;
    PrintQueue& operator=(const PrintQueue&) = delete;

    const QueueName& name() const { return name_; }
    const std::string& server() const { return server_; }
    // The PPD the server holds for the queue, as a file named QUEUE.ppd.
    const std::string& ppdPath() const { return ppdPath_; }
    // The destination's options as libcups gives them: the queue's
    // defaults and, over them, what the user saved (lpoptions).
    const std::map<std::string, std::string>& options() const { return options_; }

    // A print-settings file holding the saved options in the dialog's
    // terms: PPD choices (keywords of `ppdKeywords`, not installable),
    // paper, two-sided printing, collation and feed. Written once, in the
    // private folder; each option it cannot hold is noted in `notes`.
    // Throws HarnessError(BadInput) when it cannot be written.
    std::string savedSettingsFile(const std::vector<std::string>& ppdKeywords,
                                  const std::vector<std::string>& installable,
                                  std::vector<QueueOptionNote>& notes);

    // Sends the documents (a path, or "-" for standard input, read whole
    // first) as one job with the options ("NAME=VALUE"), copies and title;
    // the job's id. Throws HarnessError(BadInput) for a document that
    // cannot be read and HarnessError(ServerRefused) for a job the server
    // refuses, having cancelled what it had taken.
    int submit(const std::vector<std::string>& documents, const std::vector<std::string>& options,
               int copies, const std::string& title) const;
    // The same for documents already read; the title "" names the job
    // after the first. Throws HarnessError(ServerRefused).
    int submit(const std::vector<QueueDocument>& documents, const std::vector<std::string>& options,
               int copies, const std::string& title) const;

    // Saves the options ("NAME=VALUE") as the instance QUEUE/instance of
    // the user's saved destinations, replacing one of that name. Throws
    // HarnessError(ServerRefused) or HarnessError(BadInput) when they
    // cannot be saved.
    void saveInstance(const std::string& instance, const std::vector<std::string>& options) const;

    // The instances of the queue the user has saved, sorted.
    std::vector<std::string> instances() const;

  private:
    QueueName name_;
    std::string server_;
    std::string folder_;
    std::string ppdPath_;
    std::string settingsPath_;
    std::map<std::string, std::string> options_;
};

} // namespace pane_harness

#endif
