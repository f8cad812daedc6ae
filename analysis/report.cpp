// The report runner and the table of reports: each entry computes its data
// structure from the shared series and turns it into text.
#include "analysis/report.h"

#include <algorithm>
#include <cstdio>

#include "analysis/indices_report.h"
#include "analysis/missing.h"
#include "analysis/normals.h"
#include "analysis/qc.h"
#include "platform/error.h"

namespace meteotab::analysis {
namespace {

void requireSeries(const StationAnalysis& a) {
  if (a.series.empty()) throw ReportError("no valid date in the records");
}

ReportResult runMissing(const StationAnalysis& a) {
  requireSeries(a);
  ReportResult result;
  result.csv.push_back(missingCsv(a.completeness));
  char text[32];
  std::snprintf(text, sizeof text, "missing %.1f%%", missingPercent(a.series, a.completeness));
  result.summary = text;
  return result;
}

// Quality control needs no valid date: the records' dates are its first checks.
ReportResult runQc(const StationAnalysis& a) {
  const QcReport report = runQualityControl(a.series, a.options.qc);
  ReportResult result;
  result.csv.push_back(qcCsv(report));
  result.summary = "qc " + std::to_string(report.findings.size());
  return result;
}

std::string yearsText(int first, int last) { return std::to_string(first) + "-" + std::to_string(last); }

// Whether a period shares a year with the series' whole years.
bool overlaps(YearPeriod period, const Completeness& c) {
  return period.first <= c.lastYear() && period.last >= c.firstYear();
}

ReportResult runNormals(const StationAnalysis& a) {
  requireSeries(a);
  const Completeness& c = a.completeness;
  if (std::none_of(a.options.normals.begin(), a.options.normals.end(),
                   [&](YearPeriod p) { return overlaps(p, c); })) {
    throw ReportError("no normal period overlaps the series (" + yearsText(c.firstYear(), c.lastYear()) + ")");
  }
  const MonthlyValues& values = monthlyValues(a);
  NormalsReport report;
  for (YearPeriod period : a.options.normals) report.periods.push_back(computeNormals(values, period));
  ReportResult result;
  result.csv.push_back(normalsCsv(report));
  return result;
}

ReportResult runAnomalies(const StationAnalysis& a) {
  requireSeries(a);
  const Completeness& c = a.completeness;
  const YearPeriod base = a.options.base;
  if (!overlaps(base, c)) {
    throw ReportError("the base period " + yearsText(base.first, base.last) + " lies outside the series (" +
                      yearsText(c.firstYear(), c.lastYear()) + ")");
  }
  ReportResult result;
  result.csv.push_back(anomaliesCsv(computeAnomalies(monthlyValues(a), base)));
  return result;
}

const Indices& stationIndices(const StationAnalysis& a) {
  requireSeries(a);
  if (!a.indices) {
    a.indices = std::make_shared<const Indices>(
        a.options.thresholds ? computeAllIndicesAgainst(a.series, a.completeness, {a.options.rnnmm},
                                                        givenThresholds(*a.options.thresholds))
                             : computeAllIndices(a.series, a.completeness, {a.options.rnnmm},
                                                 {a.options.base.first, a.options.base.last}));
  }
  return *a.indices;
}

ReportResult runIndices(const StationAnalysis& a) {
  const Indices& indices = stationIndices(a);
  ReportResult result;
  result.csv.push_back(indicesAnnualCsv(indices));
  result.csv.push_back(indicesMonthlyCsv(indices));
  return result;
}

ReportResult runTrends(const StationAnalysis& a) {
  ReportResult result;
  result.csv.push_back(trendsCsv(stationIndices(a)));
  return result;
}

// The sector indices, the heatwaves and the thresholds behind every
// percentile index, against the base period of the anomalies or the
// thresholds given.
ReportResult runSector(const StationAnalysis& a) {
  requireSeries(a);
  const BasePeriod base{a.options.base.first, a.options.base.last};
  ReportResult result;
  // Thresholds read from a file come from no year of this series: no bootstrap.
  const CalendarThresholdTable table =
      a.options.thresholds ? *a.options.thresholds : computeCalendarThresholdTable(a.series, a.completeness, base);
  const SectorIndices indices = computeSectorIndices(a.series, a.completeness, a.options.sector, table,
                                                     a.options.thresholds ? nullptr : &base);
  result.csv.push_back(sectorAnnualCsv(indices));
  result.csv.push_back(sectorMonthlyCsv(indices));
  result.csv.push_back(heatwavesCsv(computeHeatwaves(a.series, a.completeness, table, a.options.sector.latitude)));
  result.csv.push_back(thresholdsCsv(table));
  return result;
}

const std::vector<ReportKind>& kinds() {
  static const std::vector<ReportKind> table = {
      {"missing", {{"missing", kMissingHeader}}, runMissing},
      {"qc", {{"qc", kQcHeader}}, runQc},
      {"normals", {{"normals", kNormalsHeader}}, runNormals},
      {"anomalies", {{"anomalies", kAnomaliesHeader}}, runAnomalies},
      {"indices", {{"indices_annual", kIndicesAnnualHeader}, {"indices_monthly", kIndicesMonthlyHeader}}, runIndices},
      {"trends", {{"trends", kTrendsHeader}}, runTrends},
      {"sector",
       {{"sector_annual", kSectorAnnualHeader},
        {"sector_monthly", kSectorMonthlyHeader},
        {"heatwaves", kHeatwavesHeader},
        {"thresholds", kThresholdsHeader}},
       runSector},
  };
  return table;
}

}  // namespace

std::span<const ReportKind> reportKinds() { return kinds(); }

const ReportKind* findReport(std::string_view name) {
  for (const ReportKind& kind : kinds()) {
    if (kind.name == name) return &kind;
  }
  return nullptr;
}

StationReports runReports(const ObservationData& data, std::span<const ReportKind* const> kinds,
                          const ReportOptions& options) {
  StationReports reports;
  const DailySeries series = buildDailySeries(data);
  const Completeness completeness(series);
  const StationAnalysis analysis{series, completeness, options};
  for (const ReportKind* kind : kinds) {
    ReportResult result;
    try {
      result = kind->run(analysis);
    } catch (const ReportError& e) {
      reports.errors.push_back(std::string(kind->name) + ": " + e.what());
      result = {};
    }
    if (!result.summary.empty()) {
      if (!reports.summary.empty()) reports.summary += ", ";
      reports.summary += result.summary;
    }
    reports.results.push_back(std::move(result));
  }
  return reports;
}

std::string reportFileName(std::string_view folder, std::string_view code, std::string_view name) {
  std::string file(folder);
  file += code;
  file += '_';
  file += name;
  file += ".csv";
  return file;
}

void writeReports(FileSystem& fs, std::string_view folder, std::string_view code,
                  std::span<const ReportKind* const> kinds, const StationReports& reports) {
  FileBatch files(fs);
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const ReportResult& result = reports.results[k];
    for (std::size_t f = 0; f < result.csv.size(); ++f) {
      files.add(reportFileName(folder, code, kinds[k]->files[f].name), result.csv[f]);
    }
  }
  files.commit();
}

}  // namespace meteotab::analysis
