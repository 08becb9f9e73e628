// presets and serve, each run on its own.
#include "standalone_commands.h"

#include "install_layout.h"

#include "../serve/serve.h"

#include <pane_harness/presets.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>

namespace pane_harness::pdehost {

int presetsCommand(const Invocation& invocation) {
    try {
        const std::vector<std::string> names = listPresets();
        if (invocation.json) {
            std::cout << nlohmann::json{{"presets", names}, {"folder", presetsFolder()}}.dump(
                             -1, ' ', false, nlohmann::json::error_handler_t::replace)
                      << "\n";
        } else {
            for (const std::string& name : names)
                std::cout << name << "\n";
        }
    } catch (const HarnessError& e) {
        std::cerr << "pdehost: " << e.what() << "\n";
        return static_cast<int>(e.outcome());
    }
    return 0;
}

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
    if (invocation.save) options.saveTo = invocation.setup.settingsFile;
    options.strict = invocation.strict;
    options.checkLeaks = invocation.checkLeaks;
    return serve::serveDialog(options);
}

} // namespace pane_harness::pdehost
