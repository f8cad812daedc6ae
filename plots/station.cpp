// One station's analysis: the series, then each report made of it.
#include "plots/station.h"

#include <algorithm>
#include <cmath>

#include "analysis/indices_report.h"
#include "plots/figures.h"
#include "stations/stations.h"

namespace meteotab::plots {

AnalysisData analyseStation(const ObservationData& data, const analysis::ReportOptions& options, Tables tables) {
  AnalysisData result(analysis::buildDailySeries(data));
  result.options = options;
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
    result.indices = result.options.thresholds
                         ? analysis::computeAllIndicesAgainst(result.series, result.completeness,
                                                              {result.options.rnnmm},
                                                              analysis::givenThresholds(*result.options.thresholds))
                         : analysis::computeAllIndices(result.series, result.completeness, {result.options.rnnmm},
                                                       {result.options.base.first, result.options.base.last});
    for (int i = 0; i < analysis::kAnnualIndexCount; ++i) {
      result.trends[static_cast<std::size_t>(i)] =
          analysis::computeTrend(result.indices.firstYear, result.indices.annual[static_cast<std::size_t>(i)]);
    }
  }
  // The sector report likewise: its thresholds once, for its files and plots.
  analysis::CalendarThresholdTable sectorThresholds;
  if (!result.series.empty()) {
    const analysis::BasePeriod base{result.options.base.first, result.options.base.last};
    sectorThresholds = result.options.thresholds
                           ? *result.options.thresholds
                           : analysis::computeCalendarThresholdTable(result.series, result.completeness, base);
    result.sector = analysis::computeSectorIndices(result.series, result.completeness, result.options.sector,
                                                   sectorThresholds, result.options.thresholds ? nullptr : &base);
    result.heatwaves = analysis::computeHeatwaves(result.series, result.completeness, sectorThresholds,
                                                  result.options.sector.latitude);
    for (int i = 0; i < analysis::kSectorAnnualCount; ++i) {
      result.sectorTrends[static_cast<std::size_t>(i)] =
          analysis::computeTrend(result.sector.firstYear, result.sector.annual[static_cast<std::size_t>(i)]);
    }
  }
  const analysis::StationAnalysis shared{result.series, result.completeness, result.options};
  for (const analysis::ReportKind& kind : analysis::reportKinds()) {
    if (tables == Tables::None) break;
    analysis::ReportResult report;
    std::string error;
    if (result.series.empty() && (kind.name == "indices" || kind.name == "trends" || kind.name == "sector")) {
      error = "no valid date in the records";
    } else if (kind.name == "sector") {
      report.csv = {analysis::sectorAnnualCsv(result.sector), analysis::sectorMonthlyCsv(result.sector),
                    analysis::heatwavesCsv(result.heatwaves), analysis::thresholdsCsv(sectorThresholds)};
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

int anomalyYear(const AnalysisData& analysis) {
  const int last = analysis.series.empty() ? 0 : analysis.series.lastDate().year;
  if (!analysis.anomalies) return last;
  const analysis::AnomaliesReport& anomalies = *analysis.anomalies;
  for (int y = anomalies.lastYear; y >= anomalies.firstYear; --y) {
    if (!std::isnan(anomalies.at(y, 13, analysis::kTg).value)) return y;
  }
  return last;
}

std::vector<Figure> stationFigures(const AnalysisData& analysis, const std::vector<std::string_view>& reports) {
  auto chosen = [&reports](std::string_view a, std::string_view b = {}) {
    return std::find_if(reports.begin(), reports.end(), [&](std::string_view name) {
             return name == a || (!b.empty() && name == b);
           }) != reports.end();
  };
  // The whole record: from the first to the last day of the series.
  const analysis::CivilDate first = analysis.series.empty() ? analysis::CivilDate{1, 1, 1} : analysis.series.firstDate();
  const analysis::CivilDate last = analysis.series.empty() ? analysis::CivilDate{1, 1, 1} : analysis.series.lastDate();

  std::vector<Figure> figures;
  figures.push_back(dailyFigure(analysis.series, first, last));
  if (chosen("missing")) {
    for (int v = 0; v < analysis::kSeriesVariableCount; ++v) figures.push_back(missingFigure(analysis.completeness, v));
  }
  if (chosen("qc")) figures.push_back(qcFigure(analysis.series, analysis.qc, first, last));
  if (chosen("normals", "anomalies")) {
    const analysis::AnomaliesReport* anomalies = analysis.anomalies ? &*analysis.anomalies : nullptr;
    const int year = anomalyYear(analysis);
    for (int v = 0; v < analysis::kSeriesVariableCount; ++v)
      figures.push_back(normalsFigure(analysis.normals, anomalies, v, year));
  }
  if (chosen("indices", "trends")) {
    for (int i = 0; i < analysis::kAnnualIndexCount; ++i) {
      figures.push_back(indexFigure(analysis.indices, i, analysis.trends[static_cast<std::size_t>(i)],
                                    analysis.options.rnnmm));
    }
  }
  if (chosen("sector")) {
    for (int i = 0; i < analysis::kSectorAnnualCount; ++i) {
      figures.push_back(sectorIndexFigure(analysis.sector, i, analysis.sectorTrends[static_cast<std::size_t>(i)],
                                          analysis.options.sector));
    }
    for (int d = 0; d < analysis::kHeatwaveDefinitionCount; ++d) figures.push_back(heatwaveFigure(analysis.heatwaves, d));
  }
  for (Figure& figure : figures) figure.title = analysis.stationText + ". " + figure.title;
  return figures;
}

}  // namespace meteotab::plots
