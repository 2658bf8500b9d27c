// What the benchmarks that end on a table of ratios share: a console
// reporter that keeps one CPU figure per benchmark (the median with
// --benchmark_repetitions, else the single run) for the table its subclass
// prints in Finalize, and the main that runs them all through it.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace benchload {

class figureReporter : public benchmark::ConsoleReporter {
 public:
  figureReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !ns_.count(r.run_name.str())) {
        ns_[r.run_name.str()] = r.GetAdjustedCPUTime();
      } else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        ns_[r.run_name.str()] = r.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 protected:
  // The benchmark's figure; 0 when it did not run.
  double figure(const std::string& name) { return ns_[name]; }

 private:
  std::map<std::string, double> ns_;
};

// Runs the registered benchmarks through `reporter`; main's exit code.
inline int runBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace benchload
