// One station's analysis: the series, then each report made of it.
#include "plots/station.h"

#include "analysis/indices_report.h"
#include "stations/stations.h"

namespace meteotab::plots {

AnalysisData analyseStation(const ObservationData& data) {
  AnalysisData result(analysis::buildDailySeries(data));
  result.fileCode = data.fileCode;
  result.stationText = data.fileCode;
  for (int n = 1; n <= kStationCount; ++n) {
    if (kStations[static_cast<std::size_t>(n - 1)].fileCode == data.fileCode) {
      result.stationText = std::to_string(n) + ' ' + std::string(kStations[static_cast<std::size_t>(n - 1)].name);
      break;
    }
  }

  // The indices, the slowest report, are computed once, for their two files,
  // the trends and the plots.
  if (!result.series.empty()) {
    result.indices = analysis::computeAllIndices(result.series, result.completeness, {result.options.rnnmm},
                                                 {result.options.base.first, result.options.base.last});
    for (int i = 0; i < analysis::kAnnualIndexCount; ++i) {
      result.trends[static_cast<std::size_t>(i)] =
          analysis::computeTrend(result.indices.firstYear, result.indices.annual[static_cast<std::size_t>(i)]);
    }
  }
  const analysis::StationAnalysis shared{result.series, result.completeness, result.options};
  for (const analysis::ReportKind& kind : analysis::reportKinds()) {
    analysis::ReportResult report;
    std::string error;
    if (result.series.empty() && (kind.name == "indices" || kind.name == "trends")) {
      error = "no valid date in the records";
    } else if (kind.name == "indices") {
      report.csv = {analysis::indicesAnnualCsv(result.indices), analysis::indicesMonthlyCsv(result.indices)};
    } else if (kind.name == "trends") {
      report.csv = {analysis::trendsCsv(result.indices)};
    } else {
      try {
        report = kind.run(shared);
      } catch (const analysis::ReportError& e) {
        error = e.what();
      }
    }
    for (std::size_t f = 0; f < kind.files.size(); ++f) {
      result.tables.push_back({std::string(kind.files[f].name), f < report.csv.size() ? report.csv[f] : std::string(),
                               error});
    }
  }

  result.qc = analysis::runQualityControl(result.series, result.options.qc);
  if (!result.series.empty()) {
    const analysis::MonthlyValues values(result.series, result.completeness);
    for (analysis::YearPeriod period : result.options.normals)
      result.normals.periods.push_back(analysis::computeNormals(values, period));
    const analysis::YearPeriod base = result.options.base;
    if (base.first <= result.completeness.lastYear() && base.last >= result.completeness.firstYear())
      result.anomalies = analysis::computeAnomalies(values, base);
  }
  return result;
}

}  // namespace meteotab::plots
