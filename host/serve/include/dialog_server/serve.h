// `pdehost serve`: the print dialog as a page in a web browser, served on
// this machine. Each browser session gets a dialog of its own, driven
// through the same harness as the command line.
#ifndef DIALOG_SERVER_SERVE_H
#define DIALOG_SERVER_SERVE_H

#include <pane_harness/print_dialog.h>
#include <pane_harness/print_server.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace pane_harness::serve {

struct ServeOptions {
    DialogSetup setup;
    std::string host = "127.0.0.1";
    int port = 0; // 0: one the system picks
    size_t maxDialogs = 32;
    std::chrono::seconds idleTimeout{900};
    // Where Print writes the settings (--settings FILE with --save).
    std::optional<std::string> saveTo;
    // Print saves nothing once a saved choice was changed.
    bool strict = false;
    // At exit, report on stderr whether anything was left alive.
    bool checkLeaks = false;
    // The folder of the page's files.
    std::string webFolder;
    // The queue the dialog started from (--printer): Print may send a
    // document to it. Outlives the server.
    const PrintQueue* queue = nullptr;
};

struct ListenAddress {
    std::string host;
    int port = 0;
};
// "HOST:PORT", "[ADDRESS]:PORT" or "PORT", the host 127.0.0.1 when not
// given. Throws std::invalid_argument saying what is wrong.
ListenAddress parseListenAddress(const std::string& text);

// Prints the page's address (one line on stdout) and serves it until
// SIGINT or SIGTERM. The exit status: 0 when stopped so (every dialog
// closed), else as pdehost ends for the same fault.
int serveDialog(const ServeOptions& options);

// The server without its sockets: each request, given as the bytes a
// client sends, is read within the same bounds and answered by the same
// checks and routes as served, on a dialog thread of its own. The token is
// the one given. For the fuzz target.
class ServedRequests {
  public:
    ServedRequests(const ServeOptions& options, const std::string& token);
    // Closes every dialog and ends the dialog thread.
    ~ServedRequests();
    ServedRequests(const ServedRequests&) = delete;
    ServedRequests& operator=(const ServedRequests&) = delete;

    // The whole answer to the bytes, as sent back; "" while they are not a
    // whole request yet.
    std::string answer(const std::string& bytes);
    // Closes every dialog opened so far.
    void closeDialogs();

  private:
    class Server;
    std::unique_ptr<Server> server_;
};

} // namespace pane_harness::serve

#endif
