// SPDX-License-Identifier: GPL-3.0-or-later
// The percentile indices of one generated station of 50000 days (1900 to
// 2036), with the in-base bootstrap over 1961-1990: 29 replicate threshold
// sets for each of the 30 base years, for both temperatures.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "analysis/completeness.h"
#include "analysis/series.h"
#include "analysis/thresholds.h"
#include "bench/generator.h"
#include "observations/import.h"

namespace meteotab::bench {
namespace {

// The base period of the thresholds (a default YearPeriod is no period).
constexpr analysis::YearPeriod kBase{1961, 1990};

// The series of a generated station, imported once from a scratch folder.
analysis::DailySeries generatedSeries(int records) {
  std::string pattern = (std::filesystem::temp_directory_path() / "meteotab-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  const std::filesystem::path folder = pattern;
  {
    std::ofstream out(folder / "F20674V4.m02", std::ios::binary);
    out << generateObservations(records, 7);
  }
  ObservationData data;
  importObservations(data, 1, folder.string() + "/", systemFileSystem());
  std::filesystem::remove_all(folder);
  return analysis::buildDailySeries(data);
}

void BM_ThresholdIndices(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const analysis::DailySeries series = generatedSeries(records);
  if (series.dayCount() != records) {
    state.SkipWithError("the generated station did not import");
    return;
  }
  const analysis::Completeness completeness(series);
  if (!analysis::computePercentileDays(series, completeness, kBase, kTx, 0.1, 0.9).available) {
    state.SkipWithError("no thresholds over the base period");
    return;
  }
  for (auto _ : state) {
    const analysis::ThresholdIndices r = analysis::computeThresholdIndices(series, completeness, kBase);
    benchmark::DoNotOptimize(r.tn10p.data());
  }
  state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_ThresholdIndices)->Arg(50000)->Unit(benchmark::kMillisecond);

// The bootstrap of one variable alone (tx), at the 10th and 90th percentiles
// (/10, as TX10p and TX90p) and at the median asked for on both sides (/50,
// as the sector indices' tx50): 365 calendar days, 30 base years, 29
// replicates each.
void BM_Bootstrap(benchmark::State& state) {
  const analysis::DailySeries series = generatedSeries(50000);
  const analysis::Completeness completeness(series);
  const double low = static_cast<double>(state.range(0)) / 100;
  const double high = 1 - low;
  if (!analysis::computePercentileDays(series, completeness, kBase, kTx, low, high).available) {
    state.SkipWithError("no thresholds over the base period");
    return;
  }
  for (auto _ : state) {
    const analysis::PercentileDays r =
        analysis::computePercentileDays(series, completeness, kBase, kTx, low, high);
    benchmark::DoNotOptimize(r.below.data());
  }
  state.SetItemsProcessed(state.iterations() * 365 * 30 * 29);
}
BENCHMARK(BM_Bootstrap)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace meteotab::bench
