// Timing the library beside the reference parser on one machine at one
// moment: the two take turns, iteration by iteration, and which goes first
// alternates, so that load, caches and frequency changes fall on both alike.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ppdbench {

struct Pair {
    double oursUs = 0;
    double libcupsUs = 0;
    double ratio() const { return libcupsUs > 0 ? oursUs / libcupsUs : 0; }
};

inline double elapsedUs(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// `iterations` turns of each; `prepareOurs` runs before each of ours, untimed
// (to empty the cache for a cold open, say). The medians of both.
inline Pair alternate(int iterations, const std::function<void()>& prepareOurs,
                      const std::function<void()>& ours, const std::function<void()>& libcups) {
    std::vector<double> a, b;
    a.reserve(static_cast<size_t>(iterations));
    b.reserve(static_cast<size_t>(iterations));
    for (int i = 0; i < iterations; ++i) {
        if (i % 2 == 0) {
            if (prepareOurs) prepareOurs();
            a.push_back(elapsedUs(ours));
            b.push_back(elapsedUs(libcups));
        } else {
            b.push_back(elapsedUs(libcups));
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

// One figure as a JSON line, for tables that gather the benchmarks' output.
inline void printJsonLine(const std::string& figure, const Pair& p) {
    std::printf("{\"figure\": \"%s\", \"ours_us\": %.2f, \"libcups_us\": %.2f, \"ratio\": %.3f}\n",
                figure.c_str(), p.oursUs, p.libcupsUs, p.ratio());
}

} // namespace ppdbench
