// pdehost at a queue of the print server: the queue opened before the
// dialog, its PPD checked to be the press's, its saved options loaded as
// saved settings are.
#include "queue_run.h"

#include <pane_facts/press.h>
#include <ppdlib/ppd_view.h>

#include <iostream>

namespace pane_harness::pdehost {

// Turns the queue an invocation names into the setup the dialog starts from, and formats the line
// reporting a sent job. With no printer named, the result is empty with status 0 and the
// invocation is untouched. Otherwise the PPD is checked before the setup is changed, so a queue
// for another model never redirects the dialog. A HarnessError from any step is told on stderr and
// becomes the exit status; other exceptions pass to the caller.
OpenedQueue openQueue(Invocation& invocation) {
    OpenedQueue opened;
    if (!invocation.printer) return opened;
    try {
        QueueName name = parseQueueName(*invocation.printer);
        if (invocation.queuePreset) {
            // A preset given separately fills the instance only when the printer name carries
            // none, so neither silently overrides the other.
            if (!name.instance.empty())
                throw HarnessError(Outcome::BadInput, "--preset " + *invocation.queuePreset +
                                                          " and --printer " + name.text() +
                                                          " both name an instance: give one");
            name.instance = *invocation.queuePreset;
        }
        opened.queue = std::make_unique<PrintQueue>(name);
        PrintQueue& queue = *opened.queue;
        const ppdlib::PpdViewOutcome view = ppdlib::openPpdView(queue.ppdPath());
        const std::string where = "print server " + queue.server() + ", queue " + name.text();
        if (!view.ppd)
            throw HarnessError(Outcome::BadInput,
                               where + ": its PPD cannot be read: " + view.error);
        if (view.ppd->manufacturer != pane_facts::kPressMaker ||
            view.ppd->modelName != pane_facts::kPressModel)
            throw HarnessError(Outcome::BadInput,
                               where + ": its PPD is for \"" + view.ppd->manufacturer + " " +
                                   view.ppd->modelName + "\", not the " + pane_facts::kPressModel);
        invocation.setup.ppdPath = queue.ppdPath();
        // A settings file already chosen wins: the queue's saved options are then not read, and
        // changed stays false.
        if (!invocation.setup.settingsFile) {
            std::vector<std::string> keywords, installable;
            // Installable options are kept apart from the rest because savedSettingsFile takes the
            // two lists separately.
            for (const ppdlib::PpdKeyword& keyword : view.ppd->keywords)
                (keyword.installable ? installable : keywords).push_back(keyword.keyword);
            std::vector<QueueOptionNote> notes;
            invocation.setup.settingsFile = queue.savedSettingsFile(keywords, installable, notes);
            for (const QueueOptionNote& note : notes)
                std::cerr << "pdehost: the saved options of " << name.text() << ": " << note.name
                          << "=" << note.value << " ignored: " << note.why << "\n";
            opened.changed = !notes.empty();
        }
    } catch (const HarnessError& e) {
        std::cerr << "pdehost: " << e.what() << "\n";
        // The queue may already be open when a later check fails; dropping it keeps a failed
        // result from carrying a queue.
        opened.queue.reset();
        opened.exitStatus = static_cast<int>(e.outcome());
    }
    return opened;
}

std::string requestLine(const PrintQueue& queue, int jobId, size_t documents) {
    // The instance is left out: job 42 with 1 document on queue press, instance draft, gives
    // "request id is press-42 (1 file(s))".
    return "request id is " + queue.name().queue + "-" + std::to_string(jobId) + " (" +
           std::to_string(documents) + " file(s))\n";
}

} // namespace pane_harness::pdehost
