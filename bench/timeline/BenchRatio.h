#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

/// The console report, keeping each run's time, so that a benchmark can print the ratio of a long case to a
/// short one after the runs.
class CKvRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    /// "what: 1,000 things a, 10,000 things b, ratio b/a (aim: aim)", for the two runs named; nothing when either
    /// did not run.
    void PrintRatio(const char* what, const char* things, const std::string& small, const std::string& large,
                    const char* aim) const {
        const auto a = m_times.find(small), b = m_times.find(large);
        if (a == m_times.end() || b == m_times.end() || a->second <= 0) return;
        std::printf("%s: 1,000 %s %.3f, 10,000 %s %.3f, ratio %.2f (aim: %s)\n", what, things, a->second, things,
                    b->second, b->second / a->second, aim);
    }

private:
    std::map<std::string, double> m_times;
};
