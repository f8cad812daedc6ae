// One station's analysis, each result computed on first use.
#include "analysis/station.h"

#include <utility>

#include "analysis/indices_report.h"

namespace meteotab::analysis {

StationAnalysis::StationAnalysis(const ObservationData& data, ReportOptions options)
    : StationAnalysis(buildDailySeries(data), std::move(options), data.fileCode) {}

// The completeness refers to the series member, which is why the object is
// neither copied nor moved.
StationAnalysis::StationAnalysis(DailySeries series, ReportOptions options, std::string fileCode)
    : fileCode_(std::move(fileCode)),
      options_(std::move(options)),
      series_(std::move(series)),
      completeness_(series_) {}

void StationAnalysis::requireSeries() const {
  if (series_.empty()) throw ReportError("no valid date in the records");
}

bool overlaps(YearPeriod period, const Completeness& completeness) {
  return period.first <= completeness.lastYear() && period.last >= completeness.firstYear();
}

const QcReport& StationAnalysis::qc() {
  if (!qc_) {
    qc_ = runQualityControl(series_, options_.qc);
    ++counts_.qc;
  }
  return *qc_;
}

const MonthlyValues& StationAnalysis::monthlyValues() {
  if (!monthlyValues_) {
    monthlyValues_.emplace(series_, completeness_);
    ++counts_.monthlyValues;
  }
  return *monthlyValues_;
}

const NormalsReport& StationAnalysis::normals() {
  if (!normals_) {
    NormalsReport report;
    if (!series_.empty()) {
      for (YearPeriod period : options_.normals) report.periods.push_back(computeNormals(monthlyValues(), period));
    }
    normals_ = std::move(report);
    ++counts_.normals;
  }
  return *normals_;
}

const AnomaliesReport* StationAnalysis::anomalies() {
  if (!anomalies_) {
    std::optional<AnomaliesReport> report;
    if (!series_.empty() && overlaps(options_.base, completeness_))
      report = computeAnomalies(monthlyValues(), options_.base);
    anomalies_ = std::move(report);
    ++counts_.anomalies;
  }
  return *anomalies_ ? &**anomalies_ : nullptr;
}

const Indices& StationAnalysis::indices() {
  if (!indices_) {
    indices_ = series_.empty() ? Indices{}
                               : computeAllIndices(series_, completeness_, {options_.rnnmm},
                                                   {options_.base.first, options_.base.last});
    ++counts_.indices;
  }
  return *indices_;
}

const std::array<Trend, kAnnualIndexCount>& StationAnalysis::trends() {
  if (!trends_) {
    const Indices& all = indices();
    std::array<Trend, kAnnualIndexCount> trends{};  // n = 0 and zeros for an empty series
    if (!series_.empty()) {
      for (std::size_t i = 0; i < trends.size(); ++i) trends[i] = computeTrend(all.firstYear, all.annual[i]);
    }
    trends_ = trends;
    ++counts_.trends;
  }
  return *trends_;
}

}  // namespace meteotab::analysis
