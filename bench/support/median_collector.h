// A Google Benchmark reporter that keeps each run's time per iteration, so that a benchmark can
// compare the helper's code with its floor at the end by their medians over the repetitions (other
// work on the machine weighs on single runs). Prints what the console reporter prints.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace bench {

class MedianCollector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const bool single = r.run_type == Run::RT_Iteration;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if ((single || median) && r.iterations > 0)
        times[r.run_name.function_name].push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Seconds per iteration, the median over the repetitions, per benchmark function.
  std::map<std::string, double> medians() {
    std::map<std::string, double> out;
    for (auto& [name, t] : times) {
      std::sort(t.begin(), t.end());
      out[name] = t[t.size() / 2];
    }
    return out;
  }

  std::map<std::string, std::vector<double>> times;  // seconds per iteration, per repetition
};

}  // namespace bench
