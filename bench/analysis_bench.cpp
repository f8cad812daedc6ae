// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the analysis reports on a synthetic 50000-record station: the
// daily series and its completeness (built once a station), each report
// computed and turned into its text from that shared series, all of them
// together, and the whole of a station's reports written to files.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/report.h"
#include "bench/generator.h"
#include "observations/import.h"

namespace meteotab::bench {
namespace {

constexpr int kRecords = 50000;

// One imported station in a scratch folder on tmpfs where there is one.
class Station {
 public:
  static Station& instance() {
    static Station station;
    return station;
  }
  const ObservationData& data() const { return data_; }
  const std::string& folder() const { return folder_; }

 private:
  Station() {
    const std::filesystem::path base =
        ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "meteotab-analysis-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + base.string());
    root_ = pattern;
    folder_ = root_.string() + "/";
    const std::string text = generateObservations(kRecords, 7);
    std::ofstream(root_ / "F20674V4.m02", std::ios::binary) << text;
    importObservations(data_, 1, folder_);
  }
  ~Station() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  std::filesystem::path root_;
  std::string folder_;
  ObservationData data_;
};

// The reports of this runner; every report the runner knows goes into
// the "all" benchmarks.
std::vector<const analysis::ReportKind*> allKinds() {
  std::vector<const analysis::ReportKind*> kinds;
  for (const analysis::ReportKind& kind : analysis::reportKinds()) kinds.push_back(&kind);
  return kinds;
}

void BM_SeriesAndCompleteness(benchmark::State& state) {
  const ObservationData& data = Station::instance().data();
  for (auto _ : state) {
    const analysis::DailySeries series = analysis::buildDailySeries(data);
    const analysis::Completeness completeness(series);
    benchmark::DoNotOptimize(completeness.firstYear());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// One report (or all with an empty name), computed and written as text from
// the series built once outside the loop.
void runOnSharedSeries(benchmark::State& state, std::string_view name) {
  const analysis::DailySeries series = analysis::buildDailySeries(Station::instance().data());
  std::vector<const analysis::ReportKind*> kinds = allKinds();
  if (!name.empty()) kinds = {analysis::findReport(name)};
  if (kinds[0] == nullptr) {
    state.SkipWithError("no such report");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    // What the reports share (the monthly values, the indices) is made again
    // each time; the copy of the series is a small part of it.
    analysis::StationAnalysis analysis(analysis::DailySeries(series), {});
    for (const analysis::ReportKind* kind : kinds) {
      const analysis::ReportResult result = kind->run(analysis);
      for (const std::string& csv : result.csv) bytes += csv.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// What one station's reports cost in a run: the series and its completeness
// built once, then completeness, quality control, normals and anomalies made
// from them as text, the monthly values shared.
void BM_SeriesAndFourReports(benchmark::State& state) {
  const ObservationData& data = Station::instance().data();
  std::vector<const analysis::ReportKind*> kinds;
  for (std::string_view name : {"missing", "qc", "normals", "anomalies"}) kinds.push_back(analysis::findReport(name));
  for (auto _ : state) {
    analysis::StationAnalysis station(data, {});
    const analysis::StationReports reports = analysis::runReports(station, kinds);
    if (!reports.errors.empty()) state.SkipWithError(reports.errors[0].c_str());
    benchmark::DoNotOptimize(reports.summary.data());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Missing(benchmark::State& state) { runOnSharedSeries(state, "missing"); }
void BM_Qc(benchmark::State& state) { runOnSharedSeries(state, "qc"); }
void BM_Normals(benchmark::State& state) { runOnSharedSeries(state, "normals"); }
void BM_Anomalies(benchmark::State& state) { runOnSharedSeries(state, "anomalies"); }
void BM_AllReports(benchmark::State& state) { runOnSharedSeries(state, ""); }

// A station's whole analysis as the command line makes it: the series built
// once, every report, and each file written and renamed into place.
void BM_AllReportsWritten(benchmark::State& state) {
  const Station& station = Station::instance();
  const std::vector<const analysis::ReportKind*> kinds = allKinds();
  for (auto _ : state) {
    analysis::StationAnalysis analysis(station.data(), {});
    const analysis::StationReports reports = analysis::runReports(analysis, kinds);
    analysis::writeReports(systemFileSystem(), station.folder(), station.data().fileCode, kinds, reports);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_SeriesAndCompleteness)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeriesAndFourReports)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Missing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Qc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Normals)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Anomalies)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllReports)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllReportsWritten)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace meteotab::bench

BENCHMARK_MAIN();
