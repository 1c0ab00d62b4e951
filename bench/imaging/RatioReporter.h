#pragma once
// A console reporter that also keeps the time of every run and aggregate, so
// a benchmark program can print its ratios against other codecs at the end.
// Work that runs in the benchmark's own thread compares best by processor
// time, which a busy machine disturbs least; wall-clock times are kept beside.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace vindral {

class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& run : Runs)
      if (!run.error_occurred) {
        CpuMilliseconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
        RealMilliseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
  }

  // The time of the benchmark whose name starts with Name: the median of its
  // repetitions, or its single run without them; 0 when it did not run.
  static double Find(const std::map<std::string, double>& Times, const std::string& Name) {
    double single = 0.0;
    for (const auto& [name, ms] : Times)
      if (name.rfind(Name, 0) == 0) {
        if (name.size() > 7 && name.compare(name.size() - 7, 7, "_median") == 0) return ms;
        if (single == 0.0) single = ms;
      }
    return single;
  }

  std::map<std::string, double> CpuMilliseconds, RealMilliseconds;
};

}  // namespace vindral
