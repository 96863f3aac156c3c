// What a benchmark binary prints after Google Benchmark's own table: each case's runs, their
// min and median, its ratio to its baseline (min against min), its goal and a verdict, and
// the binary's exit status: 1 when a check of a benchmark failed or a goal was missed.
//
// Cases run several times each, interleaved with the others in random order, so that a
// machine busy with other work slows every case alike.
#pragma once
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Runs of each case (NAND_BENCH_RUNS, default 5).
inline int runs() {
    const char* e = std::getenv("NAND_BENCH_RUNS");
    const long n = e ? std::strtol(e, nullptr, 10) : 0;
    return n >= 1 && n <= 100 ? static_cast<int>(n) : 5;
}

inline double mib(double bytes) { return bytes / (1024.0 * 1024.0); }

// Peak resident memory of this process, in bytes.
inline double selfPeakBytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) * 1024.0;  // kilobytes on Linux
}

class Summary {
public:
    static Summary& get() {
        static Summary s;
        return s;
    }

    void record(const std::string& name, double seconds) { seconds_[name].push_back(seconds); }
    // A benchmark's own check failed: the binary fails, whatever the times.
    void fail(benchmark::State& state, const std::string& why) {
        failures_.push_back(why);
        state.SkipWithError(why.c_str());
    }
    void fail(const std::string& why) { failures_.push_back(why); }

    // A line of the summary: the case against `baseline` (empty: none), within `goal` times
    // it (0: no goal; the case is only shown).
    struct Row {
        std::string name;
        std::string baseline;
        double goal;
        std::string note;
    };
    void timeTable(const std::string& title, const std::vector<Row>& rows) {
        std::printf("\n%s\n", title.c_str());
        std::printf("  %-40s %5s %11s %11s %10s %8s  %s\n", "case", "runs", "min ms", "median ms", "x baseline", "goal",
                    "verdict");
        for (const Row& r : rows) {
            const auto it = seconds_.find(r.name);
            if (it == seconds_.end() || it->second.empty()) {
                std::printf("  %-40s %5s  (not run)\n", r.name.c_str(), "0");
                if (r.goal > 0) missed_.push_back(r.name + ": not run");
                continue;
            }
            const double lo = minOf(r.name), mid = medianOf(r.name);
            char ratio[32] = "", goal[32] = "";
            std::string verdict = r.note;
            if (!r.baseline.empty() && minOf(r.baseline) > 0) {
                const double x = lo / minOf(r.baseline);
                std::snprintf(ratio, sizeof ratio, "%.2f", x);
                if (r.goal > 0) {
                    std::snprintf(goal, sizeof goal, "<= %g", r.goal);
                    verdict = x <= r.goal ? "met" : "MISSED";
                    if (x > r.goal) missed_.push_back(r.name + ": " + ratio + " x, goal " + goal);
                }
            }
            std::printf("  %-40s %5zu %11.1f %11.1f %10s %8s  %s\n", r.name.c_str(), it->second.size(), lo * 1e3,
                        mid * 1e3, ratio, goal, verdict.c_str());
        }
    }

    // A figure against its limit, both in the same unit.
    void limitLine(const std::string& what, double value, double limit, const std::string& unit,
                   const std::string& limitText) {
        const bool met = value <= limit;
        std::printf("  %-52s %10.1f %s  goal <= %.1f %s (%s)  %s\n", what.c_str(), value, unit.c_str(), limit,
                    unit.c_str(), limitText.c_str(), met ? "met" : "MISSED");
        if (!met) missed_.push_back(what);
    }

    double minOf(const std::string& name) const {
        const auto it = seconds_.find(name);
        return it == seconds_.end() || it->second.empty() ? 0 : *std::min_element(it->second.begin(), it->second.end());
    }
    double medianOf(const std::string& name) const {
        const auto it = seconds_.find(name);
        if (it == seconds_.end() || it->second.empty()) return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }

    // The closing lines and the exit status.
    int finish() const {
        std::printf("\n");
        for (const auto& f : failures_) std::printf("CHECK FAILED: %s\n", f.c_str());
        for (const auto& m : missed_) std::printf("GOAL MISSED: %s\n", m.c_str());
        const bool ok = failures_.empty() && missed_.empty();
        std::printf("%s\n", ok ? "all checks passed, all goals met" : "benchmark FAILED");
        std::fflush(stdout);
        return ok ? 0 : 1;
    }

private:
    std::map<std::string, std::vector<double>> seconds_;
    std::vector<std::string> failures_;
    std::vector<std::string> missed_;
};

// Google Benchmark's start with the cases interleaved; false when the arguments are bad.
inline bool initialize(int& argc, char** argv) {
    static std::vector<char*> args;
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.assign(argv, argv + argc);
    args.insert(args.begin() + 1, interleave);
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    return !benchmark::ReportUnrecognizedArguments(n, args.data());
}

}  // namespace bench
