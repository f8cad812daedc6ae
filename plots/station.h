// What the plots of one station are drawn from: the daily series of the last
// import and the reports made of it, computed once and then only read.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <array>

#include "analysis/completeness.h"
#include "analysis/indices.h"
#include "analysis/normals.h"
#include "analysis/qc.h"
#include "analysis/report.h"
#include "analysis/series.h"
#include "analysis/trends.h"
#include "observations/import.h"

namespace meteotab::plots {

// One file of a report as the CSV writer gives it, or why it is missing.
struct ReportTable {
  std::string name;   // "missing", "qc", ...: the file's name in CODE_name.csv
  std::string csv;    // the whole text, header line included; empty on failure
  std::string error;  // the report's error, for the user; empty on success
};

struct AnalysisData {
  explicit AnalysisData(analysis::DailySeries daily)
      : series(std::move(daily)), completeness(series) {}

  std::string fileCode;
  std::string stationText;  // "2 Хатанга"; the file code when no station has it
  analysis::ReportOptions options;
  analysis::DailySeries series;
  analysis::Completeness completeness;
  analysis::QcReport qc;
  analysis::NormalsReport normals;  // no periods when the series is empty
  std::optional<analysis::AnomaliesReport> anomalies;  // none when the base period is outside the series
  analysis::Indices indices;  // no years when the series is empty
  std::array<analysis::Trend, analysis::kAnnualIndexCount> trends{};
  std::vector<ReportTable> tables;  // every file of every report, in the runner's order
};

// Builds everything from records 0 to recordCount - 1 of `data` without
// changing them, with the reports' default options. Never throws but for
// std::bad_alloc.
AnalysisData analyseStation(const ObservationData& data);

}  // namespace meteotab::plots
