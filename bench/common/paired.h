// Figures that mean something on a shared, noisy machine: ours and the
// peer's run in one process, taking turns round by round, and which goes
// first alternates, so that load, caches and clock changes fall on both
// alike. Each round times a batch sized to about a millisecond, so that the
// clock's own cost stays out of short operations.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Pair {
    double oursUs = 0;
    double peerUs = 0;
    double ratio() const { return peerUs > 0 ? oursUs / peerUs : 0; }
};

inline double nowUs() {
    return std::chrono::duration<double, std::micro>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline double elapsedUs(const std::function<void()>& run) {
    const double start = nowUs();
    run();
    return nowUs() - start;
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// How many runs of `op` take about `targetUs`; at least one.
inline int batchFor(const std::function<void()>& op, double targetUs) {
    int count = 1;
    for (;;) {
        const double start = nowUs();
        for (int i = 0; i < count; i++)
            op();
        const double spent = nowUs() - start;
        if (spent >= targetUs / 4 || count >= (1 << 20))
            return std::max(1, static_cast<int>(count * targetUs / std::max(spent, 0.001)));
        count *= 4;
    }
}

// The median time of one run of each, over `rounds` rounds (at least) or
// until `budgetUs` is spent.
inline Pair alternate(const std::function<void()>& ours, const std::function<void()>& peer,
                      int rounds = 21, double budgetUs = 400000, double batchUs = 1000) {
    const int oursBatch = batchFor(ours, batchUs);
    const int peerBatch = batchFor(peer, batchUs);
    std::vector<double> a, b;
    auto time = [](const std::function<void()>& op, int count) {
        const double start = nowUs();
        for (int i = 0; i < count; i++)
            op();
        return (nowUs() - start) / count;
    };
    const double start = nowUs();
    for (int i = 0;; i++) {
        if (i % 2 == 0) {
            a.push_back(time(ours, oursBatch));
            b.push_back(time(peer, peerBatch));
        } else {
            b.push_back(time(peer, peerBatch));
            a.push_back(time(ours, oursBatch));
        }
        if (i + 1 >= rounds && (nowUs() - start >= budgetUs || i + 1 >= 2000)) break;
    }
    return {median(a), median(b)};
}

// For operations too long to batch, or that need a fresh state each time:
// `iterations` single runs of each, in turns; `prepareOurs` runs untimed
// before each of ours (to empty the cache for a cold open, say).
inline Pair alternateSingly(int iterations, const std::function<void()>& prepareOurs,
                            const std::function<void()>& ours, const std::function<void()>& peer) {
    std::vector<double> a, b;
    a.reserve(static_cast<size_t>(iterations));
    b.reserve(static_cast<size_t>(iterations));
    for (int i = 0; i < iterations; ++i) {
        if (i % 2 == 0) {
            if (prepareOurs) prepareOurs();
            a.push_back(elapsedUs(ours));
            b.push_back(elapsedUs(peer));
        } else {
            b.push_back(elapsedUs(peer));
            if (prepareOurs) prepareOurs();
            a.push_back(elapsedUs(ours));
        }
    }
    return {median(a), median(b)};
}

// "1.23 0.98 0.75" from /proc/loadavg: the load over 1, 5 and 15 minutes.
inline std::string machineLoad() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(in >> one >> five >> fifteen)) return "unknown";
    return one + " " + five + " " + fifteen;
}

// One figure as a JSON line, for the table that gathers the benchmarks'
// output. The peer is libcups unless named.
inline void printFigure(const std::string& figure, const Pair& p, const char* peer = nullptr) {
    if (peer)
        std::printf("{\"figure\": \"%s\", \"ours_us\": %.3f, \"peer_us\": %.3f, \"peer\": \"%s\", "
                    "\"ratio\": %.4g}\n",
                    figure.c_str(), p.oursUs, p.peerUs, peer, p.ratio());
    else
        std::printf(
            "{\"figure\": \"%s\", \"ours_us\": %.3f, \"libcups_us\": %.3f, \"ratio\": %.4g}\n",
            figure.c_str(), p.oursUs, p.peerUs, p.ratio());
    std::fflush(stdout);
}

// The main of a bench over a table of subjects, each with a name and a PPD:
// the machine's load on stderr, then run(subject) for every subject whose
// name holds `only` (every one when null) and whose PPD is there. Exit 1
// when a run failed.
template <typename Subjects, typename Run>
int runSubjects(const char* only, const Subjects& subjects, Run run) {
    std::fprintf(stderr, "load %s\n", machineLoad().c_str());
    bool all = true;
    for (const auto& subject : subjects) {
        if (only && !std::strstr(subject.name, only)) continue;
        if (!std::ifstream(subject.ppd)) {
            std::fprintf(stderr, "%s: %s is missing\n", subject.name, subject.ppd.c_str());
            continue;
        }
        all = run(subject) && all;
    }
    return all ? 0 : 1;
}

} // namespace bench
