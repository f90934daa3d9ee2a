#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

/// One row of the table that scripts/bench prints at the end: a figure of ours beside its peer's from the same run,
/// their ratio and the aim. The row is a line of its own, "table<TAB>figure<TAB>ours<TAB>peer<TAB>ratio<TAB>aim".
inline void KvPrintTableRow(const std::string& figure, const std::string& ours, const std::string& peer, double ratio,
                            const char* aim) {
    std::printf("table\t%s\t%s\t%s\t%.2f\t%s\n", figure.c_str(), ours.c_str(), peer.c_str(), ratio, aim);
    std::fflush(stdout);
}

/// "label 12.34 ms": a figure with its unit, as the table shows it.
inline std::string KvFigureText(const char* label, double value, const char* unit) {
    char text[128];
    std::snprintf(text, sizeof text, "%s %.2f %s", label, value, unit);
    return text;
}

/// The console report, keeping each run's time per iteration, so that a benchmark can set one run beside another
/// after the runs: a case of ours beside its peer's, or a long case beside a short one.
class CKvRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
            m_units[run.benchmark_name()] = benchmark::GetTimeUnitString(run.time_unit);
        }
    }

    /// The time per iteration of the run so named, in its own unit; nothing when it did not run.
    [[nodiscard]] std::optional<double> Time(const std::string& run) const {
        const auto found = m_times.find(run);
        if (found == m_times.end()) return std::nullopt;
        return found->second;
    }

    /// Prints the table row of `ours` beside `peer` (two runs' names), labelled; nothing when either did not run.
    void PrintRatio(const std::string& figure, const char* oursLabel, const std::string& ours, const char* peerLabel,
                    const std::string& peer, const char* aim) const {
        const std::optional<double> a = Time(ours), b = Time(peer);
        if (!a || !b || *b <= 0) {
            // Said aloud: a row that silently goes missing reads as a figure nobody measured.
            std::fprintf(stderr, "no figure for \"%s\": no run named \"%s\"\n", figure.c_str(),
                         (!a ? ours : peer).c_str());
            return;
        }
        const char* unit = m_units.at(ours).c_str();
        KvPrintTableRow(figure, KvFigureText(oursLabel, *a, unit), KvFigureText(peerLabel, *b, unit), *a / *b, aim);
    }

    /// The row of a long case beside a short one: "1,000 things" against "10,000 things".
    void PrintRatio(const char* what, const char* things, const std::string& small, const std::string& large,
                    const char* aim) const {
        const std::string largeLabel = std::string("10,000 ") + things, smallLabel = std::string("1,000 ") + things;
        PrintRatio(what, largeLabel.c_str(), large, smallLabel.c_str(), small, aim);
    }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, std::string> m_units;
};
