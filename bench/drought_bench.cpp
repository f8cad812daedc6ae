// SPDX-License-Identifier: GPL-3.0-or-later
// The drought report of a synthetic 50000-record station once its daily
// series and completeness exist: the monthly inputs, PET, SPI and SPEI at
// every scale, and the CSV text.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "analysis/completeness.h"
#include "analysis/drought.h"
#include "bench/generator.h"

namespace meteotab::bench {
namespace {

constexpr int kRecords = 50000;

// Turns the generated text into records by reading its numbers straight from the stream, without
// the importer, and builds the daily series once.
struct Station {
  Station() {
    ObservationData data;
    data.records.resize(kRecordCapacity, Record{});
    std::istringstream in(generateObservations(kRecords, 7));
    int count = 0, column = 0;
    double value = 0;
    // Numbers fill the records in reading order, kRecordColumns to a record, until the capacity or
    // the end of the text. A record cut short at the end is not counted.
    while (count < kRecordCapacity && in >> value) {
      data.records[static_cast<std::size_t>(count)][static_cast<std::size_t>(column)] = value;
      if (++column == kRecordColumns) {
        column = 0;
        ++count;
      }
    }
    data.recordCount = count;
    series = analysis::buildDailySeries(data);
  }
  analysis::DailySeries series;
};

const Station& station() {
  // Built on the first call and shared by both PET variants, so its cost falls outside every timed
  // loop.
  static const Station s;
  return s;
}

void droughtReport(benchmark::State& state, analysis::PetMethod pet) {
  const analysis::DailySeries& series = station().series;
  // Completeness is made once outside the loop. Each iteration times only the inputs, the drought
  // computation for the years 1961 and 1990, and the CSV.
  const analysis::Completeness completeness(series);
  const analysis::DroughtOptions options{.pet = pet, .userScale = 24, .latitude = 61.2};
  for (auto _ : state) {
    const analysis::DroughtInputs inputs = analysis::droughtInputs(series, completeness);
    const analysis::DroughtReport report = analysis::computeDrought(inputs, {1961, 1990}, options);
    std::string csv = analysis::droughtCsv(report);
    benchmark::DoNotOptimize(csv);
  }
}

BENCHMARK_CAPTURE(droughtReport, hargreaves, analysis::PetMethod::Hargreaves)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(droughtReport, thornthwaite, analysis::PetMethod::Thornthwaite)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace meteotab::bench

BENCHMARK_MAIN();
