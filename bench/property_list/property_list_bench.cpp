// Reading property lists: settings files of 10,000 to 300,000 entries and
// the panes' nibs, beside the libplist reading they had before (the peer).
// Ours and the peer run alternately in every iteration; the counters give
// each one's time, the peer's time over ours, and our time per entry, which
// stays flat when loading grows linearly.
#include "libplist_peer.h"

#include <platform/core_objects.h>
#include <platform/print_session.h>
#include <platform/toolbox.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Measures property-list parsing, settings loading into a ticket, and nib reading and window
// building, timing each step by hand and passing our own time to the benchmark library. A
// constant's initialiser registers the cases before main starts. The parse and nib-read cases add
// up our seconds and the peer's in separate totals, which report turns into averages, while the
// ticket and window cases run without a peer. A refused input marks the case as failed and leaves
// its loop at once.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A settings file of entries items beside a small PPD dictionary.
std::string settingsText(int64_t entries) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (int64_t i = 0; i < entries; ++i) {
        xml += "\t<key>com.r4400.bench.Item" + std::to_string(i) + "</key>\n";
        // Odd entries are integers and even ones strings, so entry 3 holds the integer 3 and entry
        // 4 the text "Value 4".
        xml += i % 2 ? "\t<integer>" + std::to_string(i) + "</integer>\n"
                     : "\t<string>Value " + std::to_string(i) + "</string>\n";
    }
    // This nested dictionary comes on top of the requested entries and is not counted in the
    // per-entry figures.
    xml += "\t<key>com.r4400.PrintSettings.PPDDict</key>\n\t<dict>\n"
           "\t\t<key>QZStaple</key>\n\t\t<string>TopLeft</string>\n\t</dict>\n</dict>\n</plist>\n";
    return xml;
}

// A file that cannot be opened gives an empty string rather than an error, so it is up to the
// reader of the text to refuse it.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Both times are totals in seconds over all iterations. With ours at 0.06 s, 3 iterations and
// 10,000 entries, ours_ms is 20 and ours_ns_per_entry is 2000.
void report(benchmark::State& state, double ours, double peer, double entries) {
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / iterations * 1e3;
    state.counters["peer_ms"] = peer / iterations * 1e3;
    state.counters["peer_over_ours"] = ours > 0 ? peer / ours : 0;
    // Nib reads pass 0 entries, which leaves this counter out and avoids a division by zero.
    if (entries > 0) state.counters["ours_ns_per_entry"] = ours / iterations / entries * 1e9;
}

// The text parsed into objects, in memory.
void SettingsParse(benchmark::State& state) {
    const std::string xml = settingsText(state.range(0));
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        CFPropertyListRef plist = PXPropertyListCreateFromXML(xml.data(), xml.size(), nullptr);
        const double took = secondsSince(start);
        ours += took;
        // Only our reader's time counts as the iteration time; the peer's shows up in the counters
        // alone.
        state.SetIterationTime(took);
        if (!plist) {
            // SkipWithError does not leave the loop by itself, so the break has to follow it.
            state.SkipWithError("our reader refused the settings");
            break;
        }
        // The release happens after the clock was read, so freeing the objects is not part of the
        // parse time.
        CFRelease(plist);
        start = Clock::now();
        CFPropertyListRef peerPlist = PeerPropertyListCreateFromXML(xml);
        peer += secondsSince(start);
        if (!peerPlist) {
            state.SkipWithError("the peer refused the settings");
            break;
        }
        CFRelease(peerPlist);
    }
    report(state, ours, peer, static_cast<double>(state.range(0)));
}

// The whole load of a settings file into a print-settings ticket: reading,
// checking every entry, and laying the entries over the ticket's.
void SettingsTicketLoad(benchmark::State& state) {
    // mkstemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char path[] = "/tmp/r4400-bench-settings-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    const std::string xml = settingsText(state.range(0));
    // A short write is only noted here and reported inside the loop, so that the session release
    // and the unlink below still run.
    const bool written = ::write(fd, xml.data(), xml.size()) == static_cast<ssize_t>(xml.size());
    ::close(fd);
    PMPrintSession session = nullptr;
    PMCreateSession(&session);
    double ours = 0;
    for (auto _ : state) {
        // Each iteration loads into a new ticket, created before the clock starts, so no load
        // meets entries left by an earlier one.
        PMTicketRef ticket = kPMNoTicket;
        PXSessionCreateTicket(session, kPMPrintSettingsTicketType, &ticket);
        auto start = Clock::now();
        const OSStatus status = PXTicketReadFromFile(ticket, path, nullptr);
        const double took = secondsSince(start);
        ours += took;
        state.SetIterationTime(took);
        if (!written || status != kPMNoError) {
            state.SkipWithError("the settings file was refused");
            break;
        }
    }
    PMRelease(session);
    ::unlink(path);
    // Nothing is compared with a peer here, so the two counters are worked out directly instead of
    // through report.
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / iterations * 1e3;
    state.counters["ours_ns_per_entry"] =
        ours / iterations / static_cast<double>(state.range(0)) * 1e9;
}

std::string nibPath(const char* pane) {
    return std::string(R4400_SOURCE_DIR) + "/bundles/" + pane + "/" + pane + "PDE.nib";
}

// A pane's nib file read into objects: ours from the file, the peer reading
// the file and handing it to libplist.
void NibRead(benchmark::State& state, const char* pane) {
    const std::string path = nibPath(pane);
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        CFPropertyListRef plist = PXPropertyListCreateFromFile(path.c_str(), nullptr);
        const double took = secondsSince(start);
        ours += took;
        state.SetIterationTime(took);
        if (!plist) {
            state.SkipWithError("our reader refused the nib");
            break;
        }
        CFRelease(plist);
        start = Clock::now();
        // The file is read again inside the timed region, because our reader's time includes
        // opening and reading it too.
        CFPropertyListRef peerPlist = PeerPropertyListCreateFromXML(fileText(path));
        peer += secondsSince(start);
        if (!peerPlist) {
            state.SkipWithError("the peer refused the nib");
            break;
        }
        CFRelease(peerPlist);
    }
    report(state, ours, peer, 0);
}

// A nib reference and its window built, as a pane does when it is shown.
void NibWindow(benchmark::State& state, const char* pane) {
    const std::string path = nibPath(pane);
    for (auto _ : state) {
        auto start = Clock::now();
        IBNibRef nib = nullptr;
        WindowRef window = nullptr;
        OSStatus status = PXCreateNibReferenceFromFile(path.c_str(), &nib);
        if (status == noErr) status = CreateWindowFromNib(nib, CFSTR("Window"), &window);
        // Both references start as null, so a step that failed or never ran has nothing to dispose
        // of.
        if (window) DisposeWindow(window);
        if (nib) DisposeNibReference(nib);
        // The clock is read after both disposals, so the figure covers tearing the window down as
        // well as building it.
        state.SetIterationTime(secondsSince(start));
        if (status != noErr) {
            state.SkipWithError(PXNibGetLastError());
            break;
        }
    }
}

const char* const kPanes[] = {"Finishing", "Setup", "ImageLayout"};

// The lambda runs while the program's globals are initialised, so the cases exist when the
// benchmark main looks for them. Nothing reads the constant afterwards.
[[maybe_unused]] const bool registered = [] {
    for (int64_t entries : {10000, 30000, 100000, 300000}) {
        // UseManualTime makes the library use the times given to SetIterationTime. The iteration
        // count is fixed: 10 for 10,000 and 30,000 entries, 3 from 100,000 upwards.
        benchmark::RegisterBenchmark("settings/parse", SettingsParse)
            ->Arg(entries)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(entries >= 100000 ? 3 : 10);
        benchmark::RegisterBenchmark("settings/ticket-load", SettingsTicketLoad)
            ->Arg(entries)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(entries >= 100000 ? 3 : 10);
    }
    for (const char* pane : kPanes) {
        // Nib cases set no iteration count, so the library picks one itself.
        benchmark::RegisterBenchmark((std::string("nib/read/") + pane).c_str(), NibRead, pane)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("nib/window/") + pane).c_str(), NibWindow, pane)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
