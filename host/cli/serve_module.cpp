// `pdehost serve` as a module of its own, loaded by pdehost only for that
// action, so that the server's libraries cost the other actions nothing.
#include "command_line.h"
#include "install_layout.h"

#include <dialog_server/serve.h>

#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace pane_harness::pdehost {
namespace {

// Copies the parsed command line into the web server's options and runs the server, whose return
// value becomes the exit status. A bad listen address or an unknown install folder ends with 2
// before the server starts. PXHostServe is the way in from pdehost and turns whatever exception
// escapes into status 1.
int serveCommand(const Invocation& invocation) {
    serve::ServeOptions options;
    try {
        serve::ListenAddress address = serve::parseListenAddress(invocation.listen);
        options.host = address.host;
        options.port = address.port;
    } catch (const std::invalid_argument& e) {
        std::cerr << "pdehost: --listen " << invocation.listen << ": " << e.what() << "\n";
        return 2;
    }
    const std::string prefix = installPrefix();
    if (prefix.empty()) {
        std::cerr << "pdehost: serve: cannot tell where pdehost is installed, nor find its page\n";
        return 2;
    }
    options.webFolder = (std::filesystem::path(prefix) / R4400_WEB_SUBDIR).string();
    options.setup = invocation.setup;
    options.maxDialogs = invocation.maxDialogs;
    options.idleTimeout = std::chrono::seconds(invocation.idleTimeout);
    // Without --save, saveTo keeps its default and the settings file serves only as part of the
    // setup.
    if (invocation.save) options.saveTo = invocation.setup.settingsFile;
    options.strict = invocation.strict;
    options.checkLeaks = invocation.checkLeaks;
    options.queue = invocation.queue;
    return serve::serveDialog(options);
}

} // namespace
} // namespace pane_harness::pdehost

// C linkage keeps the name unmangled, so pdehost's dlsym finds it. The loader casts the symbol to
// its own function type, so a changed signature must be changed there too; the compiler cannot
// check it.
extern "C" __attribute__((visibility("default"))) int
PXHostServe(const pane_harness::pdehost::Invocation* invocation) {
    try {
        return pane_harness::pdehost::serveCommand(*invocation);
    } catch (const std::exception& e) {
        std::cerr << "pdehost: serve: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "pdehost: serve: stopped by an unknown fault\n";
    }
    return 1;
}
