// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the homogeneity report: one station's tests once its series
// exists (the null distributions already drawn), the annual testing series,
// the drawing of one length's null distribution, and a whole network of 223
// stations of different lengths on two threads from a cold start (every
// length's null distribution drawn in the run).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "analysis/completeness.h"
#include "analysis/homogeneity.h"
#include "analysis/series.h"
#include "bench/generator.h"
#include "observations/import.h"

namespace meteotab::bench {
namespace {

constexpr int kStationRecords = 50000;  // 137 years
constexpr int kNetworkStations = 223;

// A generated station imported from a scratch folder.
analysis::DailySeries generatedSeries(int records, std::uint64_t seed) {
  std::string pattern = (std::filesystem::temp_directory_path() / "meteotab-homogeneity-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  const std::filesystem::path root = pattern;
  std::ofstream(root / "F20674V4.m02", std::ios::binary) << generateObservations(records, seed);
  ObservationData data;
  importObservations(data, 1, root.string() + "/");
  std::filesystem::remove_all(root);
  return analysis::buildDailySeries(data);
}

// The annual series of the network: 20000 to 50000 records a station (55 to
// 137 years), as uneven as a real archive's.
const std::vector<analysis::AnnualTestingSeries>& network() {
  static const std::vector<analysis::AnnualTestingSeries> stations = [] {
    std::vector<analysis::AnnualTestingSeries> all;
    for (int s = 0; s < kNetworkStations; ++s) {
      const int records = 20000 + (s * 7919) % 30001;
      const analysis::DailySeries series = generatedSeries(records, static_cast<std::uint64_t>(s + 1));
      all.push_back(analysis::annualTestingSeries(series, analysis::Completeness(series)));
    }
    return all;
  }();
  return stations;
}

void BM_HomogeneityStation(benchmark::State& state) {
  const analysis::DailySeries series = generatedSeries(kStationRecords, 7);
  const analysis::Completeness completeness(series);
  benchmark::DoNotOptimize(analysis::computeHomogeneity(series, completeness));  // draws the nulls
  for (auto _ : state) {
    const analysis::HomogeneityReport report = analysis::computeHomogeneity(series, completeness);
    benchmark::DoNotOptimize(report.variables[0].rows[0].result.p);
  }
}
BENCHMARK(BM_HomogeneityStation)->Unit(benchmark::kMillisecond);

void BM_AnnualTestingSeries(benchmark::State& state) {
  const analysis::DailySeries series = generatedSeries(kStationRecords, 7);
  const analysis::Completeness completeness(series);
  for (auto _ : state) {
    benchmark::DoNotOptimize(analysis::annualTestingSeries(series, completeness).values[0].data());
  }
}
BENCHMARK(BM_AnnualTestingSeries)->Unit(benchmark::kMillisecond);

void BM_NullDistribution(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    analysis::NullDistributions nulls;
    benchmark::DoNotOptimize(nulls.p(analysis::kSnht, n, 8.0));
  }
}
BENCHMARK(BM_NullDistribution)->Arg(30)->Arg(60)->Arg(120)->Unit(benchmark::kMillisecond);

// The CPU time of the whole process (all threads), in seconds.
double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The network's tests on two threads taking stations in turn, with null
// distributions drawn afresh in each run. On a loaded machine the wall time
// says little; the counter cpu_s is the CPU time of both threads a run, whose
// half is the wall time two idle cores would need.
void BM_HomogeneityNetworkCold(benchmark::State& state) {
  const auto& stations = network();
  double cpu = 0;
  for (auto _ : state) {
    const double start = processCpuSeconds();
    analysis::NullDistributions nulls;
    std::atomic<int> next{0};
    auto work = [&] {
      for (int s = next++; s < kNetworkStations; s = next++) {
        const analysis::HomogeneityReport report =
            analysis::testAnnualSeries(stations[static_cast<std::size_t>(s)], std::nullopt, nulls);
        benchmark::DoNotOptimize(report.variables[0].rows[0].result.p);
      }
    };
    std::thread other(work);
    work();
    other.join();
    cpu += processCpuSeconds() - start;
  }
  state.counters["cpu_s"] = benchmark::Counter(cpu / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_HomogeneityNetworkCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace meteotab::bench

BENCHMARK_MAIN();
