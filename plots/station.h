// What the plots of one station are drawn from: the daily series of the last
// import and the reports made of it, computed once and then only read.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/completeness.h"
#include "analysis/indices.h"
#include "analysis/normals.h"
#include "analysis/qc.h"
#include "analysis/report.h"
#include "analysis/sector.h"
#include "analysis/series.h"
#include "analysis/trends.h"
#include "observations/import.h"
#include "plots/figure.h"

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
  analysis::SectorIndices sector;  // no years when the series is empty
  std::array<analysis::Trend, analysis::kSectorAnnualCount> sectorTrends{};
  analysis::Heatwaves heatwaves;
  std::vector<ReportTable> tables;  // every file of every report, in the runner's order
};

// What analyseStation computes besides the series and its reports' data.
enum class Tables {
  None,  // the plots alone
  All,   // also the CSV text of every report file, for the window's tables
};

// Builds everything from records 0 to recordCount - 1 of `data` without
// changing them; only reads `data`, so threads may share it while no import
// writes it. Never throws but for std::bad_alloc.
AnalysisData analyseStation(const ObservationData& data, const analysis::ReportOptions& options = {},
                            Tables tables = Tables::All);

// The year whose monthly values and anomalies a normals plot shows first: the
// last one with an annual anomaly of tg, else the series' last year (0 for an
// empty series).
int anomalyYear(const AnalysisData& analysis);

// The plots the command line writes for the reports named in `reports`
// ("missing", "qc", "normals", "anomalies", "indices", "trends", "sector"), each title
// led by the station's text: always the daily series of the whole record
// ("daily"); missing: one a variable ("missing_tn", ...); qc: the findings over
// the whole record ("qc"); normals or anomalies: one a variable for
// anomalyYear ("normals_tn", ...); indices or trends: one an annual index
// ("indices_fd", ...); sector: one a sector index ("sector_tnlt2", ...), then
// one a heatwave definition ("heatwaves_tx90", ...). In that order; unknown
// names are ignored.
std::vector<Figure> stationFigures(const AnalysisData& analysis, const std::vector<std::string_view>& reports);

}  // namespace meteotab::plots
