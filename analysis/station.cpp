// SPDX-License-Identifier: GPL-3.0-or-later
// One station's analysis, each result computed on first use.
#include "analysis/station.h"

#include <utility>

#include "analysis/drought.h"
#include "analysis/indices_report.h"

namespace meteotab::analysis {

// Builds one station's analysis around its daily series and completeness, then hands out each
// result lazily: an accessor checks its optional cache, computes on the first call, keeps the
// result and most bump their count in counts_. Several results rest on others (normals and
// anomalies on monthlyValues(), trends on indices(), sector and heatwaves on calendarThresholds(),
// sector trends on sector()), so asking for a later result fills the earlier caches first. The
// data constructor delegates to the series one, which moves the series into series_ before
// completeness_ is built from it, as series_ is declared first. setDocumentedHistory is the one
// call that drops a kept result.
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
  // seriesProblem gives an empty text only when the series can be analysed; any other text becomes
  // the exception's message for the user.
  if (std::string problem = seriesProblem(series_); !problem.empty()) throw ReportError(problem);
}

bool overlaps(YearPeriod period, const Completeness& completeness) {
  // Both ranges are inclusive years: a base of 1961-1990 against whole years 1985-2020 overlaps,
  // as 1961 <= 2020 and 1990 >= 1985.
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
      // One normals entry per period, in the order of options_.normals; the first period builds
      // monthlyValues() if it is not kept yet.
      for (YearPeriod period : options_.normals) report.periods.push_back(computeNormals(monthlyValues(), period));
    }
    normals_ = std::move(report);
    ++counts_.normals;
  }
  return *normals_;
}

const AnomaliesReport* StationAnalysis::anomalies() {
  // The outer optional says whether the anomalies were tried, the inner one whether they exist, so
  // a base with no shared year is also kept and not tried again.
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
    if (series_.empty()) {
      indices_ = Indices{};
    } else if (options_.thresholds) {
      indices_ = computeAllIndicesAgainst(series_, completeness_, options_.indices, givenThresholds(*options_.thresholds));
    } else {
      indices_ = computeAllIndices(series_, completeness_, options_.indices, options_.base);
    }
    ++counts_.indices;
  }
  return *indices_;
}

std::string StationAnalysis::percentileNote() const {
  if (series_.empty() || options_.thresholds) return {};
  const YearPeriod base = options_.base;
  const int days = seriesDaysInBase(series_, base);
  // Not kept: the days in the base are counted again on every call.
  if (days >= kMinBaseSeriesDays) return {};
  return "the base period " + std::to_string(base.first) + "-" + std::to_string(base.last) + " holds " +
         std::to_string(days) + " days of the series, fewer than the " + std::to_string(kMinBaseSeriesDays) +
         " its thresholds need";
}

const std::array<Trend, kAnnualIndexCount>& StationAnalysis::trends() {
  if (!trends_) {
    const Indices& all = indices();
    // Also the result for an empty series, whose indices have no years to fit.
    std::array<Trend, kAnnualIndexCount> trends{};  // n = 0 and zeros for an empty series
    if (!series_.empty()) {
      for (std::size_t i = 0; i < trends.size(); ++i) trends[i] = computeTrend(all.firstYear, all.annual[i]);
    }
    trends_ = trends;
    ++counts_.trends;
  }
  return *trends_;
}

const HomogeneityReport& StationAnalysis::homogeneity() {
  if (!homogeneity_) {
    std::optional<std::span<const DocumentedEvent>> history;
    if (history_) history = std::span<const DocumentedEvent>(*history_);
    homogeneity_ = computeHomogeneity(series_, completeness_, history);
    ++counts_.homogeneity;
  }
  return *homogeneity_;
}

void StationAnalysis::setDocumentedHistory(std::vector<DocumentedEvent> events) {
  history_ = std::move(events);
  // The next homogeneity() call recomputes with the new events.
  homogeneity_.reset();
}

const DroughtReport& StationAnalysis::drought() {
  // A non-empty droughtError_ marks a failed try: later calls skip the computation and rethrow the
  // kept message, so the count stays at one.
  if (!drought_ && droughtError_.empty()) {
    ++counts_.drought;
    try {
      requireSeries();
      drought_ = computeDrought(droughtInputs(series_, completeness_), options_.base, options_.drought);
    } catch (const ReportError& e) {
      droughtError_ = e.what();
    }
  }
  if (!drought_) throw ReportError(droughtError_);
  return *drought_;
}

const CalendarThresholdTable& StationAnalysis::calendarThresholds() {
  if (!calendarThresholds_) {
    // Thrown before anything is kept, so a later call with the same series throws again.
    requireSeries();
    calendarThresholds_ = options_.thresholds ? *options_.thresholds
                                              : computeCalendarThresholdTable(series_, completeness_,
                                                                              {options_.base.first, options_.base.last});
  }
  return *calendarThresholds_;
}

const SectorIndices& StationAnalysis::sector() {
  if (!sector_) {
    // Thresholds read from a file come from no year of this series: no bootstrap.
    const YearPeriod base = options_.base;
    // calendarThresholds() may throw ReportError here, leaving sector_ unset.
    sector_ = computeSectorIndices(series_, completeness_, options_.sector, calendarThresholds(),
                                   options_.thresholds ? nullptr : &base);
    ++counts_.sector;
  }
  return *sector_;
}

const Heatwaves& StationAnalysis::heatwaves() {
  if (!heatwaves_)
    heatwaves_ = computeHeatwaves(series_, completeness_, calendarThresholds(), options_.sector.latitude);
  return *heatwaves_;
}

const std::array<Trend, kSectorAnnualCount>& StationAnalysis::sectorTrends() {
  if (!sectorTrends_) {
    const SectorIndices& all = sector();
    std::array<Trend, kSectorAnnualCount> trends{};
    for (std::size_t i = 0; i < trends.size(); ++i) trends[i] = computeTrend(all.firstYear, all.annual[i]);
    sectorTrends_ = trends;
  }
  return *sectorTrends_;
}

}  // namespace meteotab::analysis
