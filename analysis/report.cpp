// SPDX-License-Identifier: GPL-3.0-or-later
// The report runner and the table of reports: each entry computes its data
// structure from the shared series and turns it into text.
#include "analysis/report.h"

#include <algorithm>
#include <cstdio>

#include "analysis/homogeneity.h"
#include "analysis/drought.h"
#include "analysis/indices_report.h"
#include "analysis/missing.h"
#include "analysis/normals.h"
#include "analysis/qc.h"
#include "analysis/sector.h"
#include "platform/error.h"

namespace meteotab::analysis {
namespace {

// The note's start for the indices: the columns it concerns.
std::string percentileIndicesNa() {
  std::string names;
  for (int i = 0; i < kAnnualIndexCount; ++i) {
    if (!percentileIndex(i)) continue;
    if (!names.empty()) names += ", ";
    names += kAnnualIndexName[static_cast<std::size_t>(i)];
  }
  return names + " NA, ";
}

ReportResult runMissing(StationAnalysis& a) {
  a.requireSeries();
  ReportResult result;
  result.csv.push_back(missingCsv(a.completeness()));
  result.summary = "missing " + percentText(missingPercent(a.series(), a.completeness()));
  return result;
}

ReportResult runQc(StationAnalysis& a) {
  if (a.series().tooLong()) throw ReportError(seriesProblem(a.series()));
  const QcReport& report = a.qc();
  ReportResult result;
  result.csv.push_back(qcCsv(report));
  result.summary = "qc " + std::to_string(report.findings.size());
  return result;
}

std::string yearsText(int first, int last) { return std::to_string(first) + "-" + std::to_string(last); }

// A period outside the series leaves its normals NA (valid_years 0): the
// rows stay, and the note says why when no period overlaps.
ReportResult runNormals(StationAnalysis& a) {
  a.requireSeries();
  const Completeness& c = a.completeness();
  const std::vector<YearPeriod>& periods = a.options().normals;
  ReportResult result;
  result.csv.push_back(normalsCsv(a.normals()));
  if (std::none_of(periods.begin(), periods.end(), [&](YearPeriod p) { return overlaps(p, c); }))
    result.note = "NA, no normal period overlaps the series (" + yearsText(c.firstYear(), c.lastYear()) + ")";
  return result;
}

// A base period outside the series gives every year's values with NA
// normals and anomalies.
ReportResult runAnomalies(StationAnalysis& a) {
  a.requireSeries();
  ReportResult result;
  if (const AnomaliesReport* anomalies = a.anomalies()) {
    result.csv.push_back(anomaliesCsv(*anomalies));
    return result;
  }
  const Completeness& c = a.completeness();
  const YearPeriod base = a.options().base;
  result.csv.push_back(anomaliesCsv(computeAnomalies(a.monthlyValues(), base)));
  result.note = "NA, the base period " + yearsText(base.first, base.last) + " lies outside the series (" +
                yearsText(c.firstYear(), c.lastYear()) + ")";
  return result;
}

ReportResult runIndices(StationAnalysis& a) {
  a.requireSeries();
  ReportResult result;
  result.csv.push_back(indicesAnnualCsv(a.indices()));
  result.csv.push_back(indicesMonthlyCsv(a.indices()));
  if (std::string note = a.percentileNote(); !note.empty()) result.note = percentileIndicesNa() + note;
  return result;
}

ReportResult runTrends(StationAnalysis& a) {
  a.requireSeries();
  ReportResult result;
  result.csv.push_back(trendsCsv(a.trends()));
  return result;
}

// A variable too short to test stays in the file with NA and says so in the
// summary, so that `--report all` still succeeds on a short record.
ReportResult runHomogeneity(StationAnalysis& a) {
  a.requireSeries();
  const HomogeneityReport& report = a.homogeneity();
  ReportResult result;
  result.csv.push_back(homogeneityCsv(report));
  result.summary = homogeneitySummary(report);
  return result;
}

ReportResult runDrought(StationAnalysis& a) {
  ReportResult result;
  const DroughtReport& report = a.drought();
  result.csv.push_back(droughtCsv(report));
  if (!report.note.empty()) result.note = "spi and spei NA, " + report.note;
  return result;
}

// The sector indices, the heatwaves and the thresholds behind every
// percentile index, against the base period of the anomalies or the
// thresholds given.
ReportResult runSector(StationAnalysis& a) {
  a.requireSeries();
  ReportResult result;
  result.csv.push_back(sectorAnnualCsv(a.sector()));
  result.csv.push_back(sectorMonthlyCsv(a.sector()));
  result.csv.push_back(heatwavesCsv(a.heatwaves()));
  result.csv.push_back(thresholdsCsv(a.calendarThresholds()));
  if (std::string note = a.percentileNote(); !note.empty()) result.note = "values against percentile thresholds NA, " + note;
  return result;
}

const std::vector<ReportKind>& kinds() {
  static const std::vector<ReportKind> table = {
      {"missing", {{"missing", kMissingHeader}}, runMissing, "completeness of every month"},
      {"qc", {{"qc", kQcHeader}}, runQc, "quality control findings"},
      {"normals", {{"normals", kNormalsHeader}}, runNormals, "monthly and annual normals"},
      {"anomalies", {{"anomalies", kAnomaliesHeader}}, runAnomalies, "departures from the base period's normals"},
      {"indices",
       {{"indices_annual", kIndicesAnnualHeader}, {"indices_monthly", kIndicesMonthlyHeader}},
       runIndices,
       "the 27 ETCCDI climate indices, annual and monthly"},
      {"trends", {{"trends", kTrendsHeader}}, runTrends, "Sen slope and Mann-Kendall test of each annual index"},
      {"homogeneity",
       {{"homogeneity", kHomogeneityHeader}},
       runHomogeneity,
       "break tests of the annual series (SNHT, Pettitt, Buishand, von Neumann)"},
      {"drought", {{"drought", kDroughtHeader}}, runDrought, "SPI and SPEI drought indices at 3, 6, 12 months and --scale"},
      {"sector",
       {{"sector_annual", kSectorAnnualHeader},
        {"sector_monthly", kSectorMonthlyHeader},
        {"heatwaves", kHeatwavesHeader},
        {"thresholds", kThresholdsHeader}},
       runSector,
       "sector indices, heatwaves and cold waves, and the percentile thresholds"},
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

StationReports runReports(StationAnalysis& analysis, std::span<const ReportKind* const> kinds) {
  StationReports reports;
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
    if (!result.note.empty()) reports.notes.push_back(std::string(kind->name) + ": " + result.note);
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
  try {
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      const ReportResult& result = reports.results[k];
      for (std::size_t f = 0; f < result.csv.size(); ++f) {
        files.add(reportFileName(folder, code, kinds[k]->files[f].name), result.csv[f]);
      }
    }
    files.commit();
  } catch (const Error& e) {
    // The file's name without the folder text, which is its prefix; a
    // folder's flush names no file.
    if (files.failedTarget().empty()) throw;
    throw inContext(files.failedName(folder.size()), e);
  }
}

}  // namespace meteotab::analysis
