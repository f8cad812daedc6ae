// SPDX-License-Identifier: GPL-3.0-or-later
// The climate indices of one generated station of 50000 days (1900 to 2036):
// all 27 (with the in-base bootstrap of the percentile indices over
// 1961-1990), those without percentiles alone, and the trends of the 27;
// the cost of writing the indices' numbers as report text.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/completeness.h"
#include "analysis/csv.h"
#include "analysis/indices.h"
#include "analysis/indices_report.h"
#include "analysis/series.h"
#include "bench/generator.h"
#include "observations/import.h"

namespace meteotab::bench {
namespace {

constexpr int kRecords = 50000;
// The base period of the percentile indices (a default YearPeriod is none).
constexpr analysis::YearPeriod kBase{1961, 1990};

// A generated station imported from a scratch folder, as the command line does.
const analysis::DailySeries& station() {
  static const analysis::DailySeries series = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "meteotab-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path folder = pattern;
    {
      std::ofstream out(folder / "F20674V4.m02", std::ios::binary);
      out << generateObservations(kRecords, 7);
    }
    ObservationData data;
    importObservations(data, 1, folder.string() + "/", systemFileSystem());
    std::filesystem::remove_all(folder);
    return analysis::buildDailySeries(data);
  }();
  return series;
}

void BM_AllIndices(benchmark::State& state) {
  const analysis::Completeness completeness(station());
  for (auto _ : state) {
    const analysis::Indices r = analysis::computeAllIndices(station(), completeness, {}, kBase);
    benchmark::DoNotOptimize(r.annual[0].data());
  }
}
BENCHMARK(BM_AllIndices)->Unit(benchmark::kMillisecond);

void BM_IndicesWithoutPercentiles(benchmark::State& state) {
  const analysis::Completeness completeness(station());
  for (auto _ : state) {
    const analysis::Indices r = analysis::computeIndices(station(), completeness);
    benchmark::DoNotOptimize(r.annual[0].data());
  }
}
BENCHMARK(BM_IndicesWithoutPercentiles)->Unit(benchmark::kMillisecond);

void BM_Trends(benchmark::State& state) {
  const analysis::Completeness completeness(station());
  const analysis::Indices indices = analysis::computeAllIndices(station(), completeness, {}, kBase);
  for (auto _ : state) {
    std::array<analysis::Trend, analysis::kAnnualIndexCount> trends{};
    for (std::size_t i = 0; i < trends.size(); ++i) trends[i] = analysis::computeTrend(indices.firstYear, indices.annual[i]);
    const std::string csv = analysis::trendsCsv(trends);
    benchmark::DoNotOptimize(csv.data());
  }
}
BENCHMARK(BM_Trends)->Unit(benchmark::kMillisecond);

// Every annual and monthly value of the 27 indices (whole counts, tenths,
// sums with binary noise, percentages with no short form) written as CSV
// fields: /0 as the shortest round-trip text (std::to_chars alone, the
// thresholds file's), /1 as the reports' fewest digits within 1e-12.
void BM_IndexNumbersAsText(benchmark::State& state) {
  const analysis::Completeness completeness(station());
  const analysis::Indices indices = analysis::computeAllIndices(station(), completeness, {}, kBase);
  std::vector<double> values;
  for (const auto& column : indices.annual) values.insert(values.end(), column.begin(), column.end());
  for (const auto& column : indices.monthly) values.insert(values.end(), column.begin(), column.end());
  const bool fewest = state.range(0) == 1;
  for (auto _ : state) {
    analysis::CsvWriter csv("value");
    for (double v : values) {
      if (fewest) {
        csv.number(v);
      } else {
        csv.exactNumber(v);
      }
    }
    benchmark::DoNotOptimize(csv.str().data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_IndexNumbersAsText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace meteotab::bench
