// SPDX-License-Identifier: GPL-3.0-or-later
// The sector report of one generated station of 50000 days (1900 to 2036),
// base 1961-1990: the whole report as the runner makes it (indices,
// heatwaves, thresholds and their text), and its parts.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "analysis/completeness.h"
#include "analysis/report.h"
#include "analysis/sector.h"
#include "analysis/series.h"
#include "bench/generator.h"
#include "observations/import.h"

namespace meteotab::bench {
namespace {

constexpr int kRecords = 50000;
constexpr analysis::YearPeriod kBase{1961, 1990};

// Imports the generated station once, on first call. mkdtemp fills in the XXXXXX of the pattern in
// place, so afterwards pattern names the new folder, which is removed right after the import;
// later calls return the same records.
const ObservationData& stationData() {
  static const ObservationData data = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "meteotab-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path folder = pattern;
    {
      // The stream closes at the end of this block, so the whole file is on disk before
      // importObservations reads the folder.
      std::ofstream out(folder / "F20674V4.m02", std::ios::binary);
      out << generateObservations(kRecords, 7);
    }
    ObservationData d;
    importObservations(d, 1, folder.string() + "/", systemFileSystem());
    std::filesystem::remove_all(folder);
    return d;
  }();
  return data;
}

void BM_SectorReport(benchmark::State& state) {
  const analysis::ReportKind* kind = analysis::findReport("sector");
  for (auto _ : state) {
    // Built anew in each iteration, so its construction is timed along with the report.
    analysis::StationAnalysis station(stationData(), {});
    // A span of one pointer asks runReports for the sector report alone, which is why results[0]
    // is its result.
    const analysis::StationReports r = analysis::runReports(station, std::span(&kind, 1));
    benchmark::DoNotOptimize(r.results[0].csv.data());
  }
}
BENCHMARK(BM_SectorReport)->Unit(benchmark::kMillisecond);

// The series and its completeness are built once from the shared records. The series is declared
// first, so it is already built when the completeness member is constructed from it.
struct Station {
  analysis::DailySeries series = analysis::buildDailySeries(stationData());
  analysis::Completeness completeness{series};
};

const Station& station() {
  static const Station s;
  return s;
}

void BM_SectorIndices(benchmark::State& state) {
  for (auto _ : state) {
    // Given the base period and not a table, each call makes its own thresholds, so this times
    // them together with the indices.
    const auto r = analysis::computeSectorIndices(station().series, station().completeness, {}, kBase);
    benchmark::DoNotOptimize(r.annual[0].data());
  }
}
BENCHMARK(BM_SectorIndices)->Unit(benchmark::kMillisecond);

void BM_Heatwaves(benchmark::State& state) {
  for (auto _ : state) {
    const auto r = analysis::computeHeatwaves(station().series, station().completeness, kBase);
    benchmark::DoNotOptimize(r.values[0][0].data());
  }
}
BENCHMARK(BM_Heatwaves)->Unit(benchmark::kMillisecond);

// The sector indices and the heatwaves alone, against thresholds made once.
const analysis::CalendarThresholdTable& table() {
  static const analysis::CalendarThresholdTable t =
      analysis::computeCalendarThresholdTable(station().series, station().completeness, kBase);
  return t;
}

void BM_SectorIndicesGivenTable(benchmark::State& state) {
  for (auto _ : state) {
    // table() in place of kBase reuses the thresholds made once, so only the indices themselves
    // are timed here.
    const auto r = analysis::computeSectorIndices(station().series, station().completeness, {}, table(), nullptr);
    benchmark::DoNotOptimize(r.annual[0].data());
  }
}
BENCHMARK(BM_SectorIndicesGivenTable)->Unit(benchmark::kMillisecond);

void BM_HeatwavesGivenTable(benchmark::State& state) {
  for (auto _ : state) {
    const auto r = analysis::computeHeatwaves(station().series, station().completeness, table());
    benchmark::DoNotOptimize(r.values[0][0].data());
  }
}
BENCHMARK(BM_HeatwavesGivenTable)->Unit(benchmark::kMillisecond);

// Times the thresholds alone, so they can be set against the gap between BM_SectorIndices and
// BM_SectorIndicesGivenTable.
void BM_CalendarThresholdTable(benchmark::State& state) {
  for (auto _ : state) {
    const auto r = analysis::computeCalendarThresholdTable(station().series, station().completeness, kBase);
    benchmark::DoNotOptimize(r.daily[0].data());
  }
}
BENCHMARK(BM_CalendarThresholdTable)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace meteotab::bench
