// presets, --complete and serve, each run on its own.
#include "standalone_commands.h"

#include "install_layout.h"

#include <pane_harness/presets.h>
#include <pane_harness/print_server.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>

#include <dlfcn.h>

namespace pane_harness::pdehost {

namespace {

// Runs a command; its exit status: 0, or the outcome of the failure it
// threw, which is told on standard error.
template <typename Command> int exitStatusOf(Command command) {
    try {
        command();
    } catch (const HarnessError& e) {
        std::cerr << "pdehost: " << e.what() << "\n";
        return static_cast<int>(e.outcome());
    }
    return 0;
}

} // namespace

int completeCommand(const Invocation& invocation) {
    return exitStatusOf([&] {
        for (const std::string& word : ppdWords(invocation.setup.ppdPath, *invocation.complete))
            std::cout << word << "\n";
    });
}

int presetsCommand(const Invocation& invocation) {
    return exitStatusOf([&] {
        const std::vector<std::string> names = listPresets();
        // At a queue, its instances are presets too, written QUEUE/NAME.
        std::vector<std::string> instances;
        if (invocation.printer) {
            const QueueName queue = parseQueueName(*invocation.printer);
            for (const std::string& instance : PrintQueue(queue).instances())
                instances.push_back(queue.queue + "/" + instance);
        }
        if (invocation.json) {
            nlohmann::json view{{"presets", names}, {"folder", presetsFolder()}};
            if (invocation.printer) view["instances"] = instances;
            std::cout << view.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                      << "\n";
        } else {
            for (const std::string& name : names)
                std::cout << name << "\n";
            for (const std::string& name : instances)
                std::cout << name << "\n";
        }
    });
}

int serveCommand(const Invocation& invocation) {
    // The web server and the libraries it needs (TLS, compression) are
    // loaded only here: every other run of pdehost starts without them.
    const std::string prefix = installPrefix();
    const std::string module = prefix.empty()
                                   ? std::string()
                                   : (std::filesystem::path(prefix) / R4400_SERVE_MODULE).string();
    void* handle = module.empty() ? nullptr : dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        std::cerr << "pdehost: serve: cannot load the web server"
                  << (module.empty() ? "" : " " + module) << ": "
                  << (why != nullptr ? why : "pdehost cannot tell where it is installed") << "\n";
        return 2;
    }
    using Serve = int (*)(const Invocation*);
    auto serve = reinterpret_cast<Serve>(dlsym(handle, "PXHostServe"));
    if (serve == nullptr) {
        std::cerr << "pdehost: serve: " << module << " has no web server in it\n";
        dlclose(handle);
        return 2;
    }
    const int status = serve(&invocation);
    // The module stays loaded: objects it made may still be released at exit.
    return status;
}

} // namespace pane_harness::pdehost
